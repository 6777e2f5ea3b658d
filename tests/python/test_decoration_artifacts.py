"""What a tagged file marks as an artifact, read back with pikepdf and
poppler: the decoration the layout paints (backgrounds, borders, table
rules, painted bullets, rules, shadows, outlines), and nothing else; the
same documents untagged carry no marks at all."""

import re
import subprocess

import pytest

import _quirevane as q

pikepdf = pytest.importorskip("pikepdf")

FONT_DIRS = ["/usr/share/fonts/truetype/dejavu", "/usr/share/fonts/truetype/liberation2"]
BODY_FONT = "body{font-family:'DejaVu Sans'}"
SRGB = "/usr/share/color/icc/sRGB.icc"
PAINTING = {"f", "F", "f*", "S", "s", "B", "B*", "b", "b*", "sh"}
SHOWING = {"Tj", "TJ", "'", '"'}
PIXEL = ("data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQ"
         "AAAABJRU5ErkJggg==")


def render(tmp_path, html, profile, css=""):
    options = {"font_dirs": FONT_DIRS, "document_lang": "en", "document_title": "Decoration"}
    if profile.startswith("pdfa"):
        options.update(output_intent_icc=SRGB, output_intent_identifier="sRGB IEC61966-2.1")
    if profile != "none":
        options["pdf_profile"] = profile
    path = str(tmp_path / ("%s.pdf" % profile))
    q.PdfEngine(**options).render_pdf_to_file(html, BODY_FONT + css, path)
    return path


def walk(stream, resources, open_, out, depth=0):
    """(operator, tags open, has an MCID open) for every painting and showing
    operator and every MCID, through forms."""
    for operands, op in pikepdf.parse_content_stream(stream):
        op = str(op)
        if op in ("BMC", "BDC"):
            props = operands[1] if op == "BDC" else None
            if isinstance(props, pikepdf.Name):
                props = resources.get("/Properties", {}).get(props)
            mcid = isinstance(props, pikepdf.Dictionary) and "/MCID" in props
            if mcid:
                out.append(("MCID", list(t for t, _ in open_)))
            open_.append((str(operands[0]), mcid))
        elif op == "EMC":
            open_.pop()
        elif op == "Do" and depth < 8:
            x = resources.XObject[operands[0]]
            if x.get("/Subtype") == "/Form":
                walk(x, x.get("/Resources", resources), open_, out, depth + 1)
            else:
                out.append(("Do", list(t for t, _ in open_), any(m for _, m in open_)))
        elif op in PAINTING or op in SHOWING:
            out.append((op, list(t for t, _ in open_), any(m for _, m in open_)))
    return out


def page_marks(path):
    with pikepdf.open(path) as pdf:
        out = []
        for page in pdf.pages:
            walk(page, page.Resources, [], out)
        return out


# (label, html, css, the words the page reads): each document paints one kind
# of decoration around or beside its text.
DECORATION = [
    ("box background", "<div style='background:#fc0;padding:4pt'><p>boxed words</p></div>", "", "boxed words"),
    ("border", "<div style='border:2pt solid #c00'><p>bordered words</p></div>", "", "bordered words"),
    ("rounded border", "<div style='border:2pt dashed #00c;border-radius:6pt'><p>round words</p></div>", "",
     "round words"),
    ("table rule", "<table style='border-collapse:collapse'><tr><th>head</th></tr><tr><td>cell</td></tr></table>",
     "td,th{border:1pt solid #000;background:#eee}", "head cell"),
    ("painted bullet", "<ul><li>listed words</li></ul>",
     "ul{list-style-image:linear-gradient(#f00,#00f)}", "listed words"),
    ("rule", "<p>above</p><hr><p>below</p>", "", "above below"),
    ("shadow", "<div style='box-shadow:3pt 3pt 0 #888'><p>shadowed words</p></div>", "", "shadowed words"),
    ("blurred shadow", "<div style='box-shadow:2pt 2pt 4pt #888'><p>soft words</p></div>", "", "soft words"),
    ("inset shadow", "<div style='box-shadow:inset 2pt 2pt 0 #888'><p>inset words</p></div>", "", "inset words"),
    ("outline", "<div style='outline:2pt solid #0a0'><p>outlined words</p></div>", "", "outlined words"),
    ("decorative picture", "<p>pictured words</p><img src='%s' alt='' style='width:20pt'>" % PIXEL, "",
     "pictured words"),
    ("decorative drawing", "<p>drawn words</p><svg role='presentation' width='20' height='20'>"
     "<rect width='20' height='20' fill='#c00'/></svg>", "", "drawn words"),
    ("squeezed decorative drawing", "<p>drawn words</p><div style='width:10pt'><svg role='presentation' "
     "width='20' height='20' style='max-width:100%'><rect width='20' height='20' fill='#c00'/></svg></div>", "",
     "drawn words"),
]


@pytest.mark.parametrize("label,html,css,words", DECORATION, ids=[d[0] for d in DECORATION])
def test_decoration_is_an_artifact_and_text_is_tagged(tmp_path, label, html, css, words):
    for profile in ["pdfua1", "pdfa2a", "wtpdf1a"]:
        path = render(tmp_path, html, profile, css)
        found = page_marks(path)
        painted = [(op, tags) for op, tags, mcid in (f for f in found if f[0] != "MCID") if op not in SHOWING]
        assert painted, (label, profile)
        for op, tags, mcid in (f for f in found if f[0] != "MCID"):
            if op in SHOWING:
                assert mcid and "/Artifact" not in tags, (label, profile, op, tags)
            else:
                # Painted decoration belongs to no element.
                assert "/Artifact" in tags and not mcid, (label, profile, op, tags)
        for _, tags in (f for f in found if f[0] == "MCID"):
            assert "/Artifact" not in tags, (label, profile, tags)
        seed = q.verify_pdf_ua_seed(path)
        assert seed["ok"] is True, (label, profile, [c for c in seed["checks"] if c["verdict"] != "pass"])
        # The tree's text is the page's words, each once, with no empty
        # pieces left where decoration was drawn.
        struct = subprocess.run(["pdfinfo", "-struct-text", path], capture_output=True, text=True).stdout
        pieces = re.findall(r'^\s*"(.*)"$', struct, re.M)
        assert "" not in pieces and " ".join(" ".join(pieces).split()) == words, (label, profile, struct)
    # Untagged, the same page carries no marked content at all.
    with pikepdf.open(render(tmp_path, html, "none", css)) as pdf:
        data = b"".join(p.Contents.read_bytes() for p in pdf.pages)
        assert b"BMC" not in data and b"BDC" not in data, label


# Content that is not decoration stays out of artifacts: pictures are
# figures, text and its underline belong to their paragraph, and a box with
# an effect keeps its decoration an artifact inside the group while the
# text inside stays tagged.
def test_content_beside_decoration_is_not_an_artifact(tmp_path):
    html = ("<div style='background:#eee;opacity:.8'><div style='border:1pt solid #000;filter:blur(0.3px)'>"
            "<p><u>underlined</u> words</p></div></div><img src='%s' alt='a dot' style='width:20pt'>" % PIXEL)
    path = render(tmp_path, html, "pdfua1")
    found = page_marks(path)
    kinds = {(f[0], "/Artifact" in f[1], f[2]) for f in found if f[0] != "MCID"}
    assert ("Do", False, True) in kinds, kinds  # the picture is tagged content
    assert ("f", True, False) in kinds, kinds  # the background is decoration
    for what, tags, *rest in found:
        if what == "MCID" or what in SHOWING or what == "Do":
            assert "/Artifact" not in tags, (what, tags)
    text = subprocess.run(["pdftotext", path, "-"], capture_output=True, text=True).stdout
    assert text.split() == ["underlined", "words"]
    assert q.verify_pdf_ua_seed(path)["ok"] is True
