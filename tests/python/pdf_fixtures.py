"""Small PDF fixtures for the PDF-file function tests: hand-written raw
PDFs (for shapes our writer never makes) and PDFs rendered by our engine."""

import re
import shutil
import subprocess
import zlib

import pytest

import _quirevane as q

DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"


def stream(entries, data):
    """A stream object body: the dictionary entries and the raw data."""
    return b"<< " + entries + b" /Length %d >>\nstream\n" % len(data) + data + b"\nendstream"


def raw_pdf(objects, root=1, trailer_extra=b"", version=b"1.7"):
    """A PDF whose object i+1 is objects[i] (the body between obj and
    endobj), with a classic xref table and /Root `root`."""
    out = bytearray(b"%PDF-" + version + b"\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for i, body in enumerate(objects, start=1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % i + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for off in offsets:
        out += b"%010d 00000 n \n" % off
    out += b"trailer\n<< /Size %d /Root %d 0 R " % (len(objects) + 1, root) + trailer_extra
    out += b">>\nstartxref\n%d\n%%%%EOF\n" % xref
    return bytes(out)


def write(tmp_path, name, data):
    path = tmp_path / name
    path.write_bytes(data)
    return str(path)


HELVETICA = b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"


def text_content(*lines, x=72, y=700):
    """A content stream showing each line in /F1 12 pt, one per baseline."""
    ops = [b"BT /F1 12 Tf"]
    for i, line in enumerate(lines):
        ops.append(b"1 0 0 1 %d %d Tm (%s) Tj" % (x, y - 20 * i, line.encode("latin-1")))
    ops.append(b"ET")
    return b"\n".join(ops)


def pageless_pdf(tmp_path, name="empty.pdf"):
    return write(
        tmp_path, name, raw_pdf([b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [] /Count 0 >>"])
    )


def render(tmp_path, name, html, css="", **options):
    path = tmp_path / name
    q.PdfEngine(**options).render_pdf_to_file(html, css, str(path))
    return str(path)


PAGE_BREAK = "<div style='break-after:page'>{}</div>"


def pages_pdf(tmp_path, name, texts, css="", **options):
    """One page per text, rendered by our engine."""
    html = "".join(PAGE_BREAK.format(t) for t in texts[:-1]) + "<div>{}</div>".format(texts[-1])
    return render(tmp_path, name, html, css, **options)


def tagged_pdf(tmp_path, name="tagged.pdf", lang="en", text="Tagged text"):
    return render(
        tmp_path,
        name,
        "<h1>{}</h1>".format(text),
        "body{font-family:'DejaVu Sans'}",
        # A PDF/UA claim needs a language: without one, a tagged file.
        pdf_profile="pdfua1" if lang else "tagged",
        document_lang=lang,
        document_title="Seed",
        font_files=[DEJAVU],
    )


def need(tool):
    if shutil.which(tool) is None:
        pytest.skip(tool + " is not installed")


def encrypt(src, dst, extra=()):
    """An AES-256 copy with an empty user password."""
    need("qpdf")
    subprocess.run(["qpdf", "--encrypt", "", "owner", "256", *extra, "--", src, str(dst)], check=True)
    return str(dst)


def qpdf_check(path):
    need("qpdf")
    r = subprocess.run(["qpdf", "--check", path], capture_output=True, text=True)
    assert r.returncode == 0, r.stdout + r.stderr


def pdftotext(path, page=None):
    need("pdftotext")
    args = ["pdftotext", "-q"]
    if page is not None:
        args += ["-f", str(page), "-l", str(page)]
    return subprocess.run(args + [path, "-"], capture_output=True, text=True, check=True).stdout


def words(text):
    return re.findall(r"\S+", text)


def words_bbox(path):
    """(page, x_min, y_min, x_max, y_max, word) of every word, pages from 1."""
    need("pdftotext")
    out = subprocess.run(["pdftotext", "-q", "-bbox", str(path), "-"], capture_output=True, text=True,
                         check=True).stdout
    found = []
    page = 0
    for line in out.splitlines():
        if "<page " in line:
            page += 1
        m = re.search(r'xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">(.*)</word>', line)
        if m:
            found.append((page, float(m[1]), float(m[2]), float(m[3]), float(m[4]), m[5]))
    return found


def inflate(data):
    try:
        return zlib.decompress(data)
    except zlib.error:
        return data
