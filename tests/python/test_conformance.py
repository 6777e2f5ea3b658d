"""Conformance claims checked by readers that are not ours: Apache PDFBox
Preflight for PDF/A-1b, pikepdf for the XMP packet and for a walk of the
tagged content streams."""

import base64
import os
import shutil
import struct
import subprocess
import zlib

import pytest

import _quirevane as q

pikepdf = pytest.importorskip("pikepdf")

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
EXAMPLES = os.path.join(ROOT, "examples")
FONT_DIRS = ["/usr/share/fonts/truetype/dejavu", "/usr/share/fonts/truetype/liberation2"]
SRGB = "/usr/share/color/icc/sRGB.icc"
BODY_FONT = "body{font-family:'DejaVu Sans'}"

# The jars of libpdfbox2-java, libactivation-java and libjaxb-api-java.
PREFLIGHT_JARS = ["preflight", "pdfbox2", "fontbox2", "xmpbox", "commons-logging", "javax.activation", "jaxb-api"]
needs_java = pytest.mark.skipif(shutil.which("java") is None, reason="Java is not installed")

PDFA = ["pdfa1a", "pdfa1b", "pdfa2a", "pdfa2b", "pdfa2u", "pdfa3a", "pdfa3b", "pdfa3u", "pdfa4", "pdfa4e", "pdfa4f"]
NS_PDFAID = "{http://www.aiim.org/pdfa/ns/id/}"
NS_PDFUAID = "{http://www.aiim.org/pdfua/ns/id/}"


def engine(profile, **options):
    if profile.startswith("pdfa"):
        options.setdefault("output_intent_icc", SRGB)
        options.setdefault("output_intent_identifier", "sRGB IEC61966-2.1")
    if profile != "none":
        options["pdf_profile"] = profile
    return q.PdfEngine(font_dirs=FONT_DIRS, document_lang="en", document_title="Conformance", **options)


def render(tmp_path, name, html, css=BODY_FONT, profile="pdfa1b", **options):
    path = str(tmp_path / name)
    engine(profile, **options).render_pdf_to_file(html, css, path)
    return path


def preflight(path):
    """Preflight's verdict line for PDF/A-1b, and its whole output."""
    jars = ":".join("/usr/share/java/%s.jar" % j for j in PREFLIGHT_JARS)
    r = subprocess.run(["java", "-cp", jars, "org.apache.pdfbox.preflight.Validator_A1b", path],
                       capture_output=True, text=True, timeout=300)
    return r.stdout + r.stderr


def assert_valid_pdfa1b(path):
    out = preflight(path)
    assert "is a valid PDF/A-1b file" in out, out


def png(alpha):
    """A 4 x 4 RGBA PNG of one colour with the given alpha."""
    raw = b"".join(b"\x00" + bytes((200, 30, 30, alpha)) * 4 for _ in range(4))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    return "data:image/png;base64," + base64.b64encode(
        b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 4, 4, 8, 6, 0, 0, 0))
        + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b"")).decode()


def example(name):
    with open(os.path.join(EXAMPLES, name + ".html"), encoding="utf-8") as f:
        html = f.read()
    css_path = os.path.join(EXAMPLES, name + ".css")
    css = open(css_path, encoding="utf-8").read() if os.path.exists(css_path) else ""
    return html, css


# --- PDF/A-1 and transparency ------------------------------------------------------


@needs_java
@pytest.mark.parametrize("name", ["article", "badge", "invoice", "report"])
def test_examples_are_valid_pdfa1b(tmp_path, name):
    html, css = example(name)
    assert_valid_pdfa1b(render(tmp_path, name + ".pdf", html, css))


def test_the_translucent_example_is_refused_under_pdfa1(tmp_path):
    # Its soft shadow and translucent circles cannot be drawn without transparency.
    html, css = example("styled")
    with pytest.raises(ValueError, match="pdfa1b forbids transparency; opacity "):
        render(tmp_path, "styled.pdf", html, css)
    render(tmp_path, "styled2b.pdf", html, css, profile="pdfa2b")


REFUSED = [
    ("opacity", "<div style='opacity:.5'>half</div>", "opacity 0.5"),
    ("rgba shadow", "<div style='box-shadow:2pt 2pt 0 rgba(0,0,0,.25)'>shadowed</div>", "opacity 0.25"),
    ("translucent png", "<img src='%s' alt='A red square' style='width:20pt;height:20pt'>" % png(128),
     "an image with transparent pixels"),
    ("blend mode", "<div style='mix-blend-mode:multiply;background:#f00'>x</div>", "blend mode Multiply"),
]


@pytest.mark.parametrize("label,html,what", REFUSED, ids=[r[0] for r in REFUSED])
def test_transparency_is_refused_under_pdfa1_only(tmp_path, label, html, what):
    for profile in ["pdfa1b", "pdfa1a"]:
        with pytest.raises(ValueError) as e:
            render(tmp_path, "refused.pdf", html, profile=profile)
        assert "%s forbids transparency; %s on page 1." % (profile, what) in str(e.value)
    for profile in ["pdfa2b", "pdfa4", "pdfua1", "none"]:
        pikepdf.open(render(tmp_path, profile + ".pdf", html, profile=profile)).close()


@needs_java
def test_what_draws_the_same_without_transparency_passes_pdfa1b(tmp_path):
    html = ("<div style='opacity:1;color:rgba(20,40,60,1);box-shadow:2pt 2pt 0 rgba(0,0,0,1)'>opaque</div>"
            "<img src='%s' style='width:20pt;height:20pt'>" % png(255))
    assert_valid_pdfa1b(render(tmp_path, "opaque.pdf", html))


@needs_java
def test_the_translucent_document_is_rejected_by_preflight_when_written_as_pdfa2b(tmp_path):
    # What the refusal protects against: the same bytes claimed as PDF/A-1b fail.
    path = render(tmp_path, "half.pdf", "<div style='opacity:.5'>half</div>", profile="pdfa2b")
    with pikepdf.open(path, allow_overwriting_input=True) as pdf:
        with pdf.open_metadata(set_pikepdf_as_editor=False) as meta:
            meta[NS_PDFAID + "part"] = "1"
        pdf.save(path)
    assert "Transparency error" in preflight(path)


# --- XMP read by pikepdf -------------------------------------------------------------


@pytest.mark.parametrize("profile", PDFA + ["pdfua1", "pdfua2"])
def test_pikepdf_reads_the_profile_claims(tmp_path, profile):
    path = render(tmp_path, profile + ".pdf", "<p>claims</p>", profile=profile)
    with pikepdf.open(path) as pdf:
        meta = pdf.open_metadata()
        if profile.startswith("pdfa"):
            assert meta.get(NS_PDFAID + "part") == profile[4]
            conformance = profile[5:].upper()
            assert meta.get(NS_PDFAID + "conformance") == (conformance or None)
        else:
            assert meta.get(NS_PDFUAID + "part") == profile[-1]
            assert meta.get(NS_PDFAID + "part") is None
        assert meta.get("dc:title") == "Conformance" and meta.get("pdf:Producer") == "QuireVane"
    claims = q.inspect_pdf(path)["profile"]["claims"]
    assert profile in claims


# --- PDF/UA: every mark tagged or an artifact ----------------------------------------

UA_HTML = """<h1>Quarterly report</h1><p>A paragraph of body text.</p>
<blockquote>Quoted words of wisdom.</blockquote>
<div style="border:1pt solid #333;background:#eef;padding:4pt">Boxed text in a div.</div>
<ul><li>First item</li><li>Second item</li></ul>
<table style="border-collapse:collapse"><tr><th style="border:1pt solid #000">Name</th>
<th style="border:1pt solid #000">Value</th></tr>
<tr><td style="border:1pt solid #000">alpha</td><td style="border:1pt solid #000">1</td></tr></table>
<img src="%s" alt="A red square" style="width:20pt;height:20pt">""" % png(255)
BANDS = dict(header_first="Header band", header_each="Header band", header_last="Header band",
             header_font_name="DejaVu Sans", footer_each="Page {page}", footer_font_name="DejaVu Sans")
PAINTING = {"S", "s", "f", "F", "f*", "B", "B*", "b", "b*", "sh", "Do"}
SHOWING = {"Tj", "TJ", "'", '"'}


def structure(pdf):
    """The roles of the structure tree and the (page, mcid) pairs it names."""
    roles, marked = [], set()
    work = [pdf.Root.StructTreeRoot.K]
    while work:
        e = work.pop()
        if isinstance(e, pikepdf.Array):
            work.extend(e)
            continue
        if not isinstance(e, pikepdf.Dictionary):
            continue
        roles.append(str(e.get("/S", "")))
        kids = e.get("/K")
        for k in (list(kids) if isinstance(kids, pikepdf.Array) else [kids] if kids is not None else []):
            if isinstance(k, int):
                marked.add((e.Pg.objgen, int(k)))
            else:
                work.append(k)
    return roles, marked


def walk(page):
    """Each painting or showing operator with the marked-content sequences
    open around it: (operator, [(tag, properties)])."""
    open_, out = [], []
    for operands, op in pikepdf.parse_content_stream(page):
        op = str(op)
        if op == "BMC":
            open_.append((str(operands[0]), None))
        elif op == "BDC":
            open_.append((str(operands[0]), operands[1]))
        elif op == "EMC":
            open_.pop()
        elif op in PAINTING or op in SHOWING:
            out.append((op, list(open_)))
    assert open_ == []
    return out


@pytest.mark.parametrize("profile", ["pdfua1", "pdfua2", "wtpdf1a"])
def test_every_mark_of_a_tagged_document_is_tagged_or_an_artifact(tmp_path, profile):
    path = render(tmp_path, "ua.pdf", UA_HTML, profile=profile, **BANDS)
    with pikepdf.open(path) as pdf:
        roles, marked = structure(pdf)
        for role in ["/H1", "/P", "/BlockQuote", "/L", "/LI", "/Table", "/TH", "/TD", "/Figure"]:
            assert role in roles, role
        pagination = set()
        for page in pdf.pages:
            for op, open_ in walk(page):
                artifacts = [props for tag, props in open_ if tag == "/Artifact"]
                mcids = [props.MCID for tag, props in open_ if isinstance(props, pikepdf.Dictionary)
                         and "/MCID" in props]
                assert artifacts or mcids, "%s outside marked content" % op
                if artifacts:
                    assert not mcids, "tagged content inside an artifact"
                    if isinstance(artifacts[-1], pikepdf.Dictionary):
                        pagination.add(str(artifacts[-1].get("/Subtype")))
                elif op in SHOWING:
                    assert (page.objgen, int(mcids[-1])) in marked, "text of mcid %d has no element" % mcids[-1]
        assert pagination == {"/Header", "/Footer"}
        assert pdf.pages[0].Contents.read_bytes().count(b"/Artifact <</Type /Pagination /Subtype /Header>> BDC") == 1
    # Every body text is tagged content; the bands are not.
    text = subprocess.run(["pdftotext", path, "-"], capture_output=True, text=True).stdout
    for words in ["Quoted words of wisdom.", "Boxed text in a div.", "Header band", "Page 1"]:
        assert words in text
    seed = q.verify_pdf_ua_seed(path)
    assert [c["verdict"] for c in seed["checks"]] == ["pass"] * 11, seed["checks"]


def test_untagged_output_carries_no_marks(tmp_path):
    path = render(tmp_path, "plain.pdf", UA_HTML, profile="none", **BANDS)
    with pikepdf.open(path) as pdf:
        for page in pdf.pages:
            assert all(open_ == [] for _, open_ in walk(page))
