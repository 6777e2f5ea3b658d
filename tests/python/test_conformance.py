"""Conformance claims checked by readers that are not ours: Apache PDFBox
Preflight for PDF/A-1b, pikepdf for the XMP packet and for a walk of the
tagged content streams."""

import base64
import re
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
    assert [c["verdict"] for c in seed["checks"]] == ["pass"] * len(seed["checks"]), seed["checks"]


def test_untagged_output_carries_no_marks(tmp_path):
    path = render(tmp_path, "plain.pdf", UA_HTML, profile="none", **BANDS)
    with pikepdf.open(path) as pdf:
        for page in pdf.pages:
            assert all(open_ == [] for _, open_ in walk(page))


# --- forms under PDF/A-1 -------------------------------------------------------------

FORM_KINDS = [
    ("isolation", "<div style='isolation:isolate'><p>Isolated words.</p></div>", {}),
    ("filter", "<div style='filter:blur(1px)'><p>Filtered words.</p></div>", {}),
    ("svg forms", "<svg width='20' height='20' aria-label='Box'><rect width='10' height='10' fill='red'/></svg>",
     {"svg_form_xobjects": True}),
    ("html band", "<p>Body.</p>", {"header_html_first": "<b style=\"font-family:'DejaVu Sans'\">Band</b>"}),
    ("html watermark", "<p>Body.</p>",
     {"watermark": q.WatermarkSpec("html", "<b style=\"font-family:'DejaVu Sans'\">Mark</b>", opacity=1.0)}),
]


@needs_java
@pytest.mark.parametrize("label,html,options", FORM_KINDS, ids=[k[0] for k in FORM_KINDS])
def test_every_form_kind_is_valid_pdfa1b(tmp_path, label, html, options):
    path = render(tmp_path, "form.pdf", html, **options)
    with pikepdf.open(path) as pdf:
        xobjects = pdf.pages[0].Resources.XObject
        forms = [xobjects[k] for k in xobjects.keys() if xobjects[k].get("/Subtype") == "/Form"]
        assert forms, "no form drawn"
        for form in forms:
            # A form's resources never lead back to the form itself.
            assert form.Resources.objgen != pdf.pages[0].Resources.objgen
            inner = form.Resources.get("/XObject", pikepdf.Dictionary())
            assert all(inner[k].objgen != form.objgen for k in inner.keys())
    assert_valid_pdfa1b(path)


# --- optional content ----------------------------------------------------------------

OCG_MARK = dict(watermark=q.WatermarkSpec("text", "Draft", semantics="ocg", opacity=1.0, font_name="DejaVu Sans"))


def test_optional_content_is_refused_under_pdfa1(tmp_path):
    for profile in ["pdfa1b", "pdfa1a"]:
        with pytest.raises(ValueError, match="%s forbids optional content; optional content group 'QVWM' on page 1"
                           % profile):
            render(tmp_path, "oc.pdf", "<p>x</p>", profile=profile, **OCG_MARK)


@pytest.mark.parametrize("profile,usage", [("none", True), ("tagged", True), ("pdfa2b", False), ("pdfua1", False),
                                           ("pdfua2", False), ("pdfx4", False)])
def test_the_default_configuration_is_named_and_has_usage_only_without_a_claim(tmp_path, profile, usage):
    options = dict(OCG_MARK)
    if profile == "pdfx4":
        options.update(output_intent_icc=SRGB, output_intent_identifier="sRGB IEC61966-2.1")
    path = render(tmp_path, "oc.pdf", "<p>x</p>", profile=profile, **options)
    with pikepdf.open(path) as pdf:
        d = pdf.Root.OCProperties.D
        assert str(d.Name) == "Default"
        assert ("/AS" in d) is usage
    if profile.startswith("pdfua"):
        seed = q.verify_pdf_ua_seed(path)
        assert seed["ok"] is True, seed["checks"]


# --- tagged content inside forms -----------------------------------------------------

EFFECTS = {
    "opacity": "<div style='opacity:.5'><h2>Hidden</h2><p>Lost words.</p></div>",
    "blend": "<div style='mix-blend-mode:multiply'><h2>Blended</h2><p>Blend words here.</p></div>",
    "isolation": "<div style='isolation:isolate'><h2>Isolated</h2><p>Isolated words here.</p></div>",
    "filter": "<div style='filter:blur(1px) opacity(.5)'><h2>Filtered</h2><p>Filtered words here.</p></div>",
    "nested": "<div style='opacity:.5'><p>Outer words.</p><div style='filter:blur(1px)'><p>Inner words.</p></div></div>",
}


def walk_with_forms(stream, resources, open_, out):
    """walk() that follows form XObjects, with the sequences open at their Do:
    (operator, open sequences, the stream's object) for every mark."""
    for operands, op in pikepdf.parse_content_stream(stream):
        op = str(op)
        if op == "BMC":
            open_.append((str(operands[0]), None))
        elif op == "BDC":
            open_.append((str(operands[0]), operands[1]))
        elif op == "EMC":
            open_.pop()
        elif op == "Do":
            x = resources.XObject[operands[0]]
            if x.get("/Subtype") == "/Form":
                depth = len(open_)
                walk_with_forms(x, x.get("/Resources", resources), open_, out)
                assert len(open_) == depth, "a form leaves marked content open"
            else:
                out.append((op, list(open_), stream))
        elif op in PAINTING or op in SHOWING:
            out.append((op, list(open_), stream))


def parent_tree(pdf):
    nums, tree = {}, pdf.Root.StructTreeRoot.ParentTree
    entries = list(tree.Nums)
    for i in range(0, len(entries), 2):
        nums[int(entries[i])] = list(entries[i + 1])
    return nums


@pytest.mark.parametrize("name", sorted(EFFECTS))
def test_content_drawn_through_forms_is_tagged(tmp_path, name):
    path = render(tmp_path, name + ".pdf", "<h1>Effects</h1>" + EFFECTS[name], profile="pdfua1")
    with pikepdf.open(path) as pdf:
        nums = parent_tree(pdf)
        seen = set()
        for page in pdf.pages:
            marks = []
            walk_with_forms(page, page.Resources, [], marks)
            for op, open_, stream in marks:
                artifacts = [props for tag, props in open_ if tag == "/Artifact"]
                mcids = [props.MCID for tag, props in open_ if isinstance(props, pikepdf.Dictionary)
                         and "/MCID" in props]
                assert artifacts or mcids, "%s outside marked content" % op
                if artifacts:
                    assert not mcids, "tagged content inside an artifact"
                    continue
                # The innermost content id names its element through the
                # parent tree of the stream that holds it.
                key = int(stream.StructParents)
                mcid = int(mcids[-1])
                element = nums[key][mcid]
                kids = element.K if isinstance(element.K, pikepdf.Array) else [element.K]
                refs = [(int(k), None) if isinstance(k, int) else (int(k.MCID), k.get("/Stm")) for k in kids
                        if isinstance(k, int) or "/MCID" in k]
                expected_stm = None if stream.objgen == page.objgen else stream.objgen
                assert any(m == mcid and (s.objgen if s is not None else None) == expected_stm for m, s in refs)
                seen.add((key, mcid))
        # Every slot of the parent tree names content that exists, once.
        slots = {(k, i) for k, arr in nums.items() for i, e in enumerate(arr) if not isinstance(e, type(None))
                 and e is not None and not (hasattr(e, "is_null") and e.is_null)}
        assert seen <= slots
    text = subprocess.run(["pdftotext", path, "-"], capture_output=True, text=True).stdout.split()
    tree = subprocess.run(["pdfinfo", "-struct-text", path], capture_output=True, text=True).stdout
    assert text and all(word in tree for word in text), (text, tree)
    assert q.verify_pdf_ua_seed(path)["ok"] is True


def test_every_tagged_profile_keeps_the_words_of_forms(tmp_path):
    for profile in ["pdfa1a", "pdfa2a", "pdfua2", "wtpdf1a", "tagged"]:
        if profile == "pdfa1a":
            html = EFFECTS["isolation"]  # PDF/A-1 has no transparency
        else:
            html = EFFECTS["opacity"]
        path = render(tmp_path, profile + ".pdf", html, profile=profile)
        tree = subprocess.run(["pdfinfo", "-struct-text", path], capture_output=True, text=True).stdout
        for word in subprocess.run(["pdftotext", path, "-"], capture_output=True, text=True).stdout.split():
            assert word in tree, (profile, word)


# --- title, language and figures under the accessibility claims ----------------------

TITLED = '<html lang="en-GB"><head><title>  Has\n title </title></head><body><p>Words.</p></body></html>'


def bare_engine(profile, **options):
    return q.PdfEngine(font_dirs=FONT_DIRS, pdf_profile=profile, **options)


@pytest.mark.parametrize("profile", ["pdfua1", "pdfua2", "wtpdf1a", "tagged"])
def test_title_and_language_come_from_the_document(tmp_path, profile):
    path = str(tmp_path / "titled.pdf")
    bare_engine(profile).render_pdf_to_file(TITLED, BODY_FONT, path)
    with pikepdf.open(path) as pdf:
        assert pdf.open_metadata().get("dc:title") == "Has title"
        assert str(pdf.Root.Lang) == "en-GB"
        assert bool(pdf.Root.ViewerPreferences.DisplayDocTitle) is True
    # The options win over the document.
    bare_engine(profile, document_title="Given", document_lang="de").render_pdf_to_file(TITLED, BODY_FONT, path)
    with pikepdf.open(path) as pdf:
        assert pdf.open_metadata().get("dc:title") == "Given" and str(pdf.Root.Lang) == "de"
    if profile != "tagged":
        seed = q.verify_pdf_ua_seed(path)
        assert seed["ok"] is True and q.inspect_pdf(path)["profile"]["seed_blockers"] == []


@pytest.mark.parametrize("profile", ["pdfua1", "pdfua2", "wtpdf1r", "wtpdf1a"])
def test_accessibility_claims_refuse_a_missing_title_or_language(profile):
    title = "requires a document title; set document_title or give the document a <title>."
    lang = "requires a document language; set document_lang or give the document's <html> element a lang attribute."
    cases = [("<p>x</p>", {}, title),
             ("<title>T</title><p>x</p>", {}, lang),
             ("<html lang=''><title> </title><p>x</p>", {"document_title": "T"}, lang),
             ("<svg><title>Not the document's</title></svg><p>x</p>", {"document_lang": "en"}, title)]
    for html, options, message in cases:
        with pytest.raises(ValueError, match=re.escape("%s %s" % (profile, message))):
            bare_engine(profile, **options).render_pdf(html, BODY_FONT)
    for profile_ok in ["tagged", "none", "pdfa2b"]:
        options = dict(output_intent_icc=SRGB, output_intent_identifier="sRGB") if profile_ok == "pdfa2b" else {}
        bare_engine(profile_ok, **options).render_pdf("<p>x</p>", BODY_FONT)


PICTURE = "<img src='%s' %s style='width:20pt;height:20pt'>" % (png(255), "{}")
FIGURES = [
    ("img without alt", PICTURE.format(""), True),
    ("svg without label", "<svg width='20' height='20'><rect width='9' height='9'/></svg>", True),
    ("img with alt", PICTURE.format("alt='A red square'"), False),
    ("svg with label", "<svg aria-label='Box' width='20' height='20'><rect width='9' height='9'/></svg>", False),
    ("svg with title", "<svg width='20' height='20'><title>Box</title><rect width='9' height='9'/></svg>", False),
    ("decorative img", PICTURE.format("alt=''"), False),
    ("decorative img by role", PICTURE.format("role='presentation'"), False),
    ("decorative svg by role", "<svg role='none' width='20' height='20'><rect width='9' height='9'/></svg>", False),
]


@pytest.mark.parametrize("label,html,refused", FIGURES, ids=[f[0] for f in FIGURES])
def test_figures_need_alternative_text_under_the_accessibility_claims(tmp_path, label, html, refused):
    for profile in ["pdfua1", "pdfua2", "wtpdf1a"]:
        if refused:
            with pytest.raises(ValueError, match="%s requires alternative text for every figure; a figure on page 1"
                               % profile):
                render(tmp_path, "fig.pdf", "<p>x</p>" + html, profile=profile)
            continue
        path = render(tmp_path, "fig.pdf", "<p>x</p>" + html, profile=profile)
        with pikepdf.open(path) as pdf:
            roles, _ = structure(pdf)
            assert ("/Figure" in roles) is (not label.startswith("decorative")), roles
        assert q.verify_pdf_ua_seed(path)["ok"] is True
    # The other tagged profiles do not require alternative text: they keep
    # writing, and the seed check judges figures as the render does.
    path = render(tmp_path, "tagged.pdf", "<p>x</p>" + html, profile="tagged")
    figure = q.verify_pdf_ua_seed(path)["checks"][8]
    assert figure["id"] == "pdf.structure.figure_alt" and figure["verdict"] == "pass"


# --- word breaks in tagged text ------------------------------------------------------

def test_tagged_lines_keep_their_word_breaks(tmp_path):
    html = ("<p>Alpha<br>Beta</p><p style='width:80pt'>Gammadelta epsilonzeta etaiota</p>"
            "<p style='width:60pt'>Hyphen\u00adated wordsmithing</p>")
    tagged = render(tmp_path, "breaks.pdf", html, profile="pdfua1")
    tree = subprocess.run(["pdfinfo", "-struct-text", tagged], capture_output=True, text=True).stdout
    assert '"Alpha Beta"' in tree
    assert '"Gammadelta epsilonzeta etaiota"' in tree
    assert "AlphaBeta" not in tree and "deltaepsilon" not in tree
    # Untagged text is drawn as before: no added space.
    plain = render(tmp_path, "plain.pdf", html, profile="none")
    with pikepdf.open(plain) as pdf:
        shown = [operands for operands, op in pikepdf.parse_content_stream(pdf.pages[0]) if str(op) in SHOWING]
        assert shown and all(not bytes(o[0]).endswith(b" ") for o in shown if isinstance(o[0], pikepdf.String))


# --- the seed check's blockers on hand-made files ------------------------------------

def edited(tmp_path, name, edit, profile="pdfua1", html="<p>Body words.</p>", **options):
    path = render(tmp_path, name, html, profile=profile, **options)
    with pikepdf.open(path, allow_overwriting_input=True) as pdf:
        edit(pdf)
        pdf.save(path)
    return path


def drop_title(pdf):
    with pdf.open_metadata(set_pikepdf_as_editor=False) as meta:
        del meta["dc:title"]


def display_false(pdf):
    pdf.Root.ViewerPreferences.DisplayDocTitle = False


def unname_figure(pdf):
    work = [pdf.Root.StructTreeRoot]
    while work:
        e = work.pop()
        if isinstance(e, pikepdf.Array):
            work.extend(e)
        elif isinstance(e, pikepdf.Dictionary):
            if e.get("/S") == "/Figure":
                del e["/Alt"]
            if "/K" in e:
                work.append(e.K)


def add_usage(pdf):
    d = pdf.Root.OCProperties.D
    d.AS = pikepdf.Array([pikepdf.Dictionary(Event=pikepdf.Name.View, Category=pikepdf.Array([pikepdf.Name.View]),
                                             OCGs=pdf.Root.OCProperties.OCGs)])


def drop_name(pdf):
    del pdf.Root.OCProperties.D["/Name"]


def add_content(pdf, data):
    pdf.pages[0].contents_add(pikepdf.Stream(pdf, data))


def add_element(pdf, role, kids, parent=None):
    """A structure element under `parent` (the root when none)."""
    parent = parent if parent is not None else pdf.Root.StructTreeRoot
    e = pdf.make_indirect(pikepdf.Dictionary(Type=pikepdf.Name.StructElem, S=pikepdf.Name(role), P=parent,
                                             Pg=pdf.pages[0].obj, K=pikepdf.Array(kids)))
    k = parent.get("/K")
    parent.K = pikepdf.Array((list(k) if isinstance(k, pikepdf.Array) else [k] if k is not None else []) + [e])
    return e


def nest_mcids(pdf):
    # Both sequences belong to elements: only their nesting is at fault.
    add_content(pdf, b"/P <</MCID 90>> BDC /Span <</MCID 91>> BDC EMC EMC")
    add_element(pdf, "/Span", [91], add_element(pdf, "/P", [90]))


def tag_inside_an_artifact(pdf):
    # MCID 0 is the first paragraph's: referred to, but drawn as decoration.
    add_content(pdf, b"/Artifact BMC /P <</MCID 0>> BDC EMC EMC")


def mark_content_no_element_names(pdf):
    add_content(pdf, b"/P <</MCID 77>> BDC EMC")


def blank_lang(pdf):
    pdf.Root.Lang = pikepdf.String("")


def drop_lang(pdf):
    del pdf.Root["/Lang"]


def list_holding_a_paragraph(pdf):
    add_element(pdf, "/P", [], add_element(pdf, "/L", []))


def cell_outside_a_row(pdf):
    add_element(pdf, "/TD", [], add_element(pdf, "/Table", []))


def drop_to_unicode(pdf):
    fonts = pdf.pages[0].Resources.Font
    for name in fonts.keys():
        if "/ToUnicode" in fonts[name]:
            del fonts[name]["/ToUnicode"]


def show_glyph_zero(pdf):
    font = next(iter(pdf.pages[0].Resources.Font.keys()))
    add_content(pdf, b"/Artifact BMC BT " + font.encode() + b" 12 Tf 10 10 Td <0000> Tj ET EMC")


def add_row_with_a_paragraph(pdf):
    root = pdf.Root.StructTreeRoot
    p = pdf.make_indirect(pikepdf.Dictionary(Type=pikepdf.Name.StructElem, S=pikepdf.Name.P))
    tr = pdf.make_indirect(pikepdf.Dictionary(Type=pikepdf.Name.StructElem, S=pikepdf.Name.TR,
                                              K=pikepdf.Array([p])))
    table = pdf.make_indirect(pikepdf.Dictionary(Type=pikepdf.Name.StructElem, S=pikepdf.Name.Table, P=root,
                                                 K=pikepdf.Array([tr])))
    p.P, tr.P = tr, table
    root.K = pikepdf.Array(list(root.K) + [table]) if isinstance(root.K, pikepdf.Array) else pikepdf.Array(
        [root.K, table])


def empty_title(pdf):
    xmp = pdf.Root.Metadata.read_bytes()
    pdf.Root.Metadata.write(re.sub(rb"(<dc:title><rdf:Alt><rdf:li[^>]*>)[^<]*", rb"\1 ", xmp))


def title_only_in_keywords(pdf):
    drop_title(pdf)
    pdf.trailer.Info.Keywords = "<dc:title>Words</dc:title>"


BLOCKERS = [
    ("no dc:title", drop_title, {}, "pdf.metadata.ua_title", "pdfua_missing_title"),
    ("empty dc:title", empty_title, {}, "pdf.metadata.ua_title", "pdfua_missing_title"),
    ("dc:title only in /Keywords", title_only_in_keywords, {}, "pdf.metadata.ua_title", "pdfua_missing_title"),
    ("nested MCIDs", nest_mcids, {}, "pdf.content.mcid_not_nested", None),
    ("glyph 0 shown", show_glyph_zero, {}, "pdf.content.no_notdef_glyph", None),
    ("TR holding a P", add_row_with_a_paragraph, {}, "pdf.structure.table_rows", None),
    ("MCID inside an artifact", tag_inside_an_artifact, {}, "pdf.content.mcid_outside_artifact", None),
    ("MCID of no element", mark_content_no_element_names, {}, "pdf.structure.mcid_referenced", None),
    ("blank /Lang", blank_lang, {}, "pdf.catalog.lang.valid", "pdfua_missing_lang"),
    ("no language", drop_lang, {}, "pdf.catalog.lang.valid", "pdfua_missing_lang"),
    ("L holding a P", list_holding_a_paragraph, {}, "pdf.structure.list_shapes", None),
    ("TD outside a TR", cell_outside_a_row, {}, "pdf.structure.table_shapes", None),
    ("no ToUnicode", drop_to_unicode, {}, "pdf.content.unicode_mapping", None),
    ("DisplayDocTitle false", display_false, {}, "pdf.metadata.ua_title", None),
    ("figure without alt", unname_figure, {"html": UA_HTML}, "pdf.structure.figure_alt", None),
    ("usage application", add_usage, OCG_MARK, "pdf.optional_content.ua_config", None),
    ("unnamed configuration", drop_name, OCG_MARK, "pdf.optional_content.ua_config", None),
]


@pytest.mark.parametrize("label,edit,options,check,blocker", BLOCKERS, ids=[b[0] for b in BLOCKERS])
def test_the_seed_check_reports_what_a_claim_lacks(tmp_path, label, edit, options, check, blocker):
    good = render(tmp_path, "good.pdf", options.get("html", "<p>Body words.</p>"), profile="pdfua1",
                  **{k: v for k, v in options.items() if k != "html"})
    assert q.verify_pdf_ua_seed(good)["ok"] is True
    path = edited(tmp_path, "bad.pdf", edit, **options)
    seed = q.verify_pdf_ua_seed(path)
    failed = [c["id"] for c in seed["checks"] if c["verdict"] == "fail"]
    assert failed == [check] and seed["ok"] is False and seed["gate"]["critical_fail_count"] == 1
    blockers = q.inspect_pdf(path)["profile"]["seed_blockers"]
    assert blockers == ([blocker] if blocker else [])


def test_the_band_font_refusal_names_the_option(tmp_path):
    cases = [({"header_first": "Head", "header_font_name": "Nope Sans"},
              "the header font 'Nope Sans' is not registered. set header_font_name"),
             ({"footer_each": "Foot", "footer_font_name": "Nope Sans"},
              "the footer font 'Nope Sans' is not registered. set footer_font_name"),
             ({"watermark": q.WatermarkSpec("text", "Draft", opacity=1.0, font_name="Nope Sans")},
              "the watermark font 'Nope Sans' is not registered. set watermark_font_name")]
    for options, message in cases:
        with pytest.raises(ValueError, match="pdfa2b requires embedded fonts; " + re.escape(message)):
            render(tmp_path, "band.pdf", "<p>x</p>", profile="pdfa2b", **options)
    render(tmp_path, "band.pdf", "<p>x</p>", profile="pdfa2b", header_first="Head", header_font_name="DejaVu Sans")
    # The default Helvetica is drawn with a registered sans face.
    render(tmp_path, "band.pdf", "<p>x</p>", profile="pdfa2b", header_first="Head")


# --- claims a configuration cannot keep are refused ----------------------------------

PDF1_ONLY = ["pdfa1a", "pdfa1b", "pdfa2a", "pdfa2b", "pdfa2u", "pdfa3a", "pdfa3b", "pdfa3u", "pdfua1", "pdfx4",
             "pdfvt1"]


def test_pdf_2_0_is_refused_with_the_profiles_defined_on_pdf_1(tmp_path):
    for profile in PDF1_ONLY:
        with pytest.raises(ValueError, match="^invalid configuration: pdf_version=2.0 cannot be combined with "
                                             "pdf_profile=%s," % profile):
            engine(profile, pdf_version="2.0", output_intent_icc=SRGB, output_intent_identifier="sRGB")
    # 1.7 stays accepted, and so do 2.0 with the profiles of PDF 2.0 and without a profile.
    engine("pdfa2b", pdf_version="1.7")
    for profile in ["none", "tagged", "pdfua2", "pdfa4"]:
        path = render(tmp_path, "v2.pdf", "<p>x</p>", profile=profile, pdf_version="2.0")
        with pikepdf.open(path) as pdf:
            assert pdf.pdf_version == "2.0"


def test_level_a_pdfa_refuses_a_missing_or_blank_language(tmp_path):
    lang = "requires a document language; set document_lang or give the document's <html> element a lang attribute."
    for profile in ["pdfa1a", "pdfa2a", "pdfa3a"]:
        for options in [{}, {"document_lang": ""}, {"document_lang": " \t"}]:
            with pytest.raises(ValueError, match="^invalid configuration: " + re.escape("%s %s" % (profile, lang))):
                bare_engine(profile, output_intent_icc=SRGB, output_intent_identifier="sRGB",
                            **options).render_pdf("<p>x</p>", BODY_FONT)
        # <html lang> serves, and no title is needed.
        path = str(tmp_path / "a.pdf")
        bare_engine(profile, output_intent_icc=SRGB, output_intent_identifier="sRGB").render_pdf_to_file(
            "<html lang='fr'><p>x</p></html>", BODY_FONT, path)
        with pikepdf.open(path) as pdf:
            assert str(pdf.Root.Lang) == "fr"
        assert "pdfa_missing_lang" not in q.inspect_pdf(path)["profile"]["seed_blockers"]
    # Level B does not ask for one.
    bare_engine("pdfa2b", output_intent_icc=SRGB, output_intent_identifier="sRGB").render_pdf("<p>x</p>", BODY_FONT)


def test_blank_title_or_language_is_refused_like_a_missing_one():
    title = "pdfua1 requires a document title; set document_title"
    lang = "pdfua1 requires a document language; set document_lang"
    cases = [({"document_title": "", "document_lang": "en"}, title),
             ({"document_title": "   ", "document_lang": "en"}, title),
             ({"document_title": "\u00a0\u2003\u200b\u3000", "document_lang": "en"}, title),
             ({"document_title": "T", "document_lang": "\u00a0\ufeff"}, lang),
             ({"document_title": "T", "document_lang": "   "}, lang),
             ({"document_title": "T", "document_lang": ""}, lang)]
    for options, message in cases:
        with pytest.raises(ValueError, match="^invalid configuration: " + re.escape(message)):
            bare_engine("pdfua1", **options).render_pdf("<p>x</p>", BODY_FONT)
    # The document's own title and language count as unset when blank too.
    for html, message in [("<html lang='en'><title>&nbsp;&#x2003;&#x200b;&#x3000;</title><p>x</p></html>", title),
                          ("<html lang='&nbsp;'><title>Doc</title><p>x</p></html>", lang)]:
        with pytest.raises(ValueError, match="^invalid configuration: " + re.escape(message)):
            bare_engine("pdfua1").render_pdf(html, BODY_FONT)
    with pytest.raises(ValueError, match="^invalid configuration: pdfa2a requires a document language"):
        bare_engine("pdfa2a", output_intent_icc=SRGB, output_intent_identifier="sRGB").render_pdf(
            "<html lang='&#x200b;'><p>x</p></html>", BODY_FONT)
    # A blank option leaves the document's own title and language to serve.
    bare_engine("pdfua1", document_title=" ", document_lang="").render_pdf(
        "<html lang='en'><title>Doc</title><p>x</p></html>", BODY_FONT)


def test_profile_refusals_are_configuration_errors(tmp_path):
    picture = "<img src='%s' style='width:20pt;height:20pt'>" % png(255)
    cases = [
        (lambda: bare_engine("pdfua1", document_lang="en").render_pdf("<p>x</p>", BODY_FONT),
         "pdfua1 requires a document title"),
        (lambda: bare_engine("pdfua1", document_title="T").render_pdf("<p>x</p>", BODY_FONT),
         "pdfua1 requires a document language"),
        (lambda: render(tmp_path, "b.pdf", "<p>x</p>", profile="pdfa2b", header_first="Head",
                        header_font_name="Nope Sans"),
         "pdfa2b requires embedded fonts; the header font"),
        (lambda: render(tmp_path, "f.pdf", "<p>x</p>" + picture, profile="pdfua1"),
         "pdfua1 requires alternative text for every figure"),
        (lambda: render(tmp_path, "t.pdf", "<p style='opacity:.5'>x</p>", profile="pdfa1b"),
         "pdfa1b forbids transparency"),
    ]
    for call, message in cases:
        with pytest.raises(ValueError, match="^invalid configuration: " + re.escape(message)):
            call()
    # The same refusal through a file and a batch.
    with pytest.raises(ValueError, match="^invalid configuration: pdfua1 requires alternative text"):
        engine("pdfua1").render_pdf_to_file("<p>x</p>" + picture, BODY_FONT, str(tmp_path / "g.pdf"))
    with pytest.raises(ValueError, match="^invalid configuration: pdfua1 requires alternative text"):
        engine("pdfua1").render_pdf_batch_with_css([("<p>x</p>" + picture, BODY_FONT)])


def test_the_first_recognised_role_token_counts(tmp_path):
    picture = "<img src='%s' role='%s' style='width:20pt;height:20pt'>"
    for role in ["none presentation", "presentation none", "bogus none", "  NONE  img"]:
        path = render(tmp_path, "r.pdf", "<p>x</p>" + picture % (png(255), role), profile="pdfua1")
        with pikepdf.open(path) as pdf:
            assert "/Figure" not in structure(pdf)[0], role
    # A first recognised token that is not decorative keeps the figure, which
    # then needs alternative text.
    for role in ["img none", "bogus img presentation"]:
        with pytest.raises(ValueError, match="requires alternative text for every figure"):
            render(tmp_path, "r.pdf", "<p>x</p>" + picture % (png(255), role), profile="pdfua1")


# --- stamping a profiled file ----------------------------------------------------------

def stamped(tmp_path, template_profile, overlay_html, overlay_profile=None, **template_options):
    tpl = render(tmp_path, "tpl.pdf", "<p>Template body</p><p style='page-break-before:always'>Two</p>",
                 profile=template_profile, **template_options)
    ovl = str(tmp_path / "ovl.pdf")
    if overlay_profile:
        engine(overlay_profile).render_pdf_to_file(overlay_html, BODY_FONT, ovl)
    else:
        q.PdfEngine(font_dirs=FONT_DIRS).render_pdf_to_file(overlay_html, BODY_FONT, ovl)
    out = str(tmp_path / "out.pdf")
    return out, q.finalize_stamp_pdf(tpl, ovl, out, [(0, 0), (1, 0)])


@needs_java
def test_a_stamped_pdfa1b_file_stays_valid(tmp_path):
    out, result = stamped(tmp_path, "pdfa1b", "<p style='margin-top:500pt'>Approved</p>", overlay_profile="pdfa1b")
    assert result == {"ok": True, "pages_written": 2}
    assert_valid_pdfa1b(out)
    assert q.inspect_pdf(out)["profile"]["claims"] == ["pdfa1b"]
    # Every stream ends with an end of line before endstream, the XMP too.
    data = open(out, "rb").read()
    assert data.count(b"endstream") == len(re.findall(rb"(\r\n|\r|\n)endstream", data))
    # One form serves both pages.
    with pikepdf.open(out) as pdf:
        forms = {p.Resources.XObject[n].objgen for p in pdf.pages for n in p.Resources.XObject.keys()
                 if n.startswith("/QV_OVL_")}
        assert len(forms) == 1


@needs_java
def test_a_stamp_that_breaks_pdfa1_removes_the_claim(tmp_path):
    out, result = stamped(tmp_path, "pdfa1b", "<p style='opacity:.5'>Draft</p>")
    assert result["claims_removed"] == [
        {"claim": "pdfa1b", "reason": "the overlay uses transparency, which pdfa1b forbids"}]
    assert list(result) == ["ok", "pages_written", "claims_removed"]
    assert q.inspect_pdf(out)["profile"]["claims"] == []
    with pikepdf.open(out) as pdf:
        xmp = pdf.Root.Metadata.read_bytes()
        # The rest of the packet stays.
        assert b"pdfaid:" not in xmp and b"dc:title" in xmp and xmp.startswith(b"<?xpacket")
    assert "is a valid PDF/A-1b file" not in preflight(out)


def test_a_stamp_with_a_font_that_is_not_embedded_removes_the_ua_claim(tmp_path):
    # Helvetica of the plain overlay is not embedded.
    ovl = str(tmp_path / "ovl.pdf")
    q.PdfEngine().render_pdf_to_file("<p>Draft</p>", "", ovl)
    tpl = render(tmp_path, "tpl.pdf", "<p>Body</p>", profile="pdfua1")
    out = str(tmp_path / "out.pdf")
    result = q.finalize_stamp_pdf(tpl, ovl, out)
    assert [c["claim"] for c in result["claims_removed"]] == ["pdfua1"]
    assert "not embedded" in result["claims_removed"][0]["reason"]
    assert q.inspect_pdf(out)["profile"]["claims"] == ["tagged"]


def test_stamped_content_is_an_artifact_in_a_tagged_file(tmp_path):
    out, result = stamped(tmp_path, "pdfua1", "<p>Stamp words</p>", overlay_profile="pdfua1")
    assert "claims_removed" not in result
    with pikepdf.open(out) as pdf:
        for page in pdf.pages:
            for op, marks in walk(page):
                assert marks, "%s outside marked content" % op
            ops = [(str(op), [str(x) if isinstance(x, pikepdf.Name) else None for x in operands])
                   for operands, op in pikepdf.parse_content_stream(page)]
            do = [i for i, (op, operands) in enumerate(ops) if op == "Do" and (operands[0] or "").startswith("/QV_OVL_")]
            assert len(do) == 1
            assert ("BMC", ["/Artifact"]) in ops[:do[0]] and ops[-1] == ("EMC", [])
    assert q.inspect_pdf(out)["profile"]["claims"] == ["pdfua1"]
    seed = q.verify_pdf_ua_seed(out)
    # The overlay's own tagged sequences stay inside the stamp's artifact,
    # named by no element of the template's tree: the seed check counts
    # both, and nothing else, until stamping strips the overlay's marks.
    failed = {c["id"] for c in seed["checks"] if c["verdict"] != "pass"}
    assert failed <= {"pdf.content.mcid_outside_artifact", "pdf.structure.mcid_referenced"}, seed["checks"]
    # The words of the stamp are not read as the document's structure text.
    text = subprocess.run(["pdftotext", out, "-"], capture_output=True, text=True).stdout
    assert "Stamp words" in text


def lists_and_tables_out_of_shape(pdf):
    # Each element out of place counts once: LI outside an L, an LI holding
    # a P, an LBody in a Div; a TR in a Div, a Caption between two rows.
    add_element(pdf, "/P", [], add_element(pdf, "/LI", []))
    add_element(pdf, "/LBody", [], add_element(pdf, "/Div", []))
    add_element(pdf, "/TR", [], add_element(pdf, "/Div", []))
    table = add_element(pdf, "/Table", [])
    for role in ["/TR", "/Caption", "/TR"]:
        add_element(pdf, role, [], table)


def many_unreferenced(pdf):
    add_content(pdf, b"/P <</MCID 70>> BDC EMC /P <</MCID 71>> BDC EMC /Artifact BMC /P <</MCID 72>> BDC EMC EMC")


def test_the_seed_check_counts_the_faults_it_finds(tmp_path):
    cases = [(nest_mcids, "pdf.content.mcid_not_nested", "nested_mcid_count", 1),
             (show_glyph_zero, "pdf.content.no_notdef_glyph", "glyph_zero_count", 1),
             (add_row_with_a_paragraph, "pdf.structure.table_rows", "invalid_tr_child_count", 1),
             (many_unreferenced, "pdf.structure.mcid_referenced", "unreferenced_mcid_count", 3),
             (many_unreferenced, "pdf.content.mcid_outside_artifact", "mcid_in_artifact_count", 1),
             (lists_and_tables_out_of_shape, "pdf.structure.list_shapes", "invalid_list_element_count", 3),
             (lists_and_tables_out_of_shape, "pdf.structure.table_shapes", "invalid_table_element_count", 2),
             # Every glyph of "Body words." lost its text.
             (drop_to_unicode, "pdf.content.unicode_mapping", "unmapped_glyph_count", len("Body words."))]
    for edit, check, key, count in cases:
        seed = q.verify_pdf_ua_seed(edited(tmp_path, "bad.pdf", edit))
        (c,) = [c for c in seed["checks"] if c["id"] == check]
        assert c["evidence"][key] == count and c["verdict"] == "fail" and c["critical"] is True, (check, c)


def test_unicode_and_language_are_judged_under_the_claims_that_need_them(tmp_path):
    # Without a claim that asks for them, neither a missing language nor
    # text without Unicode is a fault of the file.
    cases = [(drop_to_unicode, "pdf.content.unicode_mapping", "tagged", "pass"),
             (drop_to_unicode, "pdf.content.unicode_mapping", "pdfa2b", "pass"),
             (drop_to_unicode, "pdf.content.unicode_mapping", "pdfa2u", "fail"),
             (drop_to_unicode, "pdf.content.unicode_mapping", "pdfa3a", "fail"),
             (drop_to_unicode, "pdf.content.unicode_mapping", "pdfua2", "fail"),
             (drop_lang, "pdf.catalog.lang.valid", "tagged", "pass"),
             (drop_lang, "pdf.catalog.lang.valid", "pdfa2u", "pass"),
             (drop_lang, "pdf.catalog.lang.valid", "pdfa2a", "fail"),
             (drop_lang, "pdf.catalog.lang.valid", "wtpdf1a", "fail")]
    for edit, check, profile, verdict in cases:
        seed = q.verify_pdf_ua_seed(edited(tmp_path, profile + ".pdf", edit, profile=profile))
        (c,) = [c for c in seed["checks"] if c["id"] == check]
        assert c["verdict"] == verdict, (profile, check, c)
    # A blank language is a fault whatever the file claims.
    seed = q.verify_pdf_ua_seed(edited(tmp_path, "blank.pdf", blank_lang, profile="tagged"))
    (c,) = [c for c in seed["checks"] if c["id"] == "pdf.catalog.lang.valid"]
    assert c["verdict"] == "fail" and c["evidence"]["lang_fault_count"] == 1


def test_the_seed_check_needs_declared_namespaces(tmp_path):
    def drop(pdf):
        if "/Namespaces" in pdf.Root.StructTreeRoot:
            del pdf.Root.StructTreeRoot["/Namespaces"]

    def declare(pdf):
        ns = pdf.make_indirect(pikepdf.Dictionary(Type=pikepdf.Name.Namespace,
                                                  NS=pikepdf.String("http://iso.org/pdf2/ssn")))
        pdf.Root.StructTreeRoot.Namespaces = pikepdf.Array([ns])

    for profile in ["pdfua2", "wtpdf1a"]:
        seed = q.verify_pdf_ua_seed(edited(tmp_path, "drop.pdf", drop, profile=profile))
        (c,) = [c for c in seed["checks"] if c["id"] == "pdf.structure.namespaces"]
        assert c["verdict"] == "fail" and c["evidence"]["elements_without_declared_namespace"] >= 1
        seed = q.verify_pdf_ua_seed(edited(tmp_path, "declared.pdf", declare, profile=profile))
        (c,) = [c for c in seed["checks"] if c["id"] == "pdf.structure.namespaces"]
        assert c["verdict"] == "pass" and c["evidence"]["elements_without_declared_namespace"] == 0


def test_a_structure_walk_cut_short_is_left_to_a_person(tmp_path):
    def deepen(pdf):
        root = pdf.Root.StructTreeRoot
        inner = pdf.make_indirect(pikepdf.Dictionary(Type=pikepdf.Name.StructElem, S=pikepdf.Name.Figure))
        for _ in range(300):
            inner = pdf.make_indirect(pikepdf.Dictionary(Type=pikepdf.Name.StructElem, S=pikepdf.Name.Div,
                                                         K=pikepdf.Array([inner])))
        root.K = pikepdf.Array(list(root.K) + [inner])

    seed = q.verify_pdf_ua_seed(edited(tmp_path, "deep.pdf", deepen))
    verdicts = {c["id"]: c["verdict"] for c in seed["checks"]}
    for check in ["pdf.structure.figure_alt", "pdf.structure.table_rows", "pdf.structure.namespaces"]:
        assert verdicts[check] == "manual_needed", check
    assert seed["gate"]["critical_fail_count"] == 0


@pytest.mark.skipif(shutil.which("qpdf") is None, reason="qpdf is not installed")
def test_inspection_reads_a_catalog_inside_an_object_stream(tmp_path):
    path = render(tmp_path, "ua.pdf", "<p>Body words.</p>", profile="pdfua1")
    packed = str(tmp_path / "packed.pdf")
    subprocess.run(["qpdf", "--object-streams=generate", path, packed], check=True)
    with open(packed, "rb") as f:
        assert b"/StructTreeRoot" not in f.read()
    profile = q.inspect_pdf(packed)["profile"]
    assert profile["claims"] == ["pdfua1"] and profile["seed_blockers"] == []
    assert profile["struct_tree_root_present"] and profile["mark_info_present"] and profile["lang_present"]
    assert q.verify_pdf_ua_seed(packed)["ok"] is True


def test_the_title_of_a_pdf_2_file_is_read_from_its_xmp(tmp_path):
    path = render(tmp_path, "a4.pdf", "<p>Body words.</p>", profile="pdfa4")
    with pikepdf.open(path) as pdf:
        assert "/Info" not in pdf.trailer
    (title,) = [c for c in q.verify_pdf_ua_seed(path)["checks"] if c["id"] == "pdf.metadata.title.present_seed"]
    assert title["verdict"] == "pass"


# --- every word tagged once, spaced, and pages that show their own content ------------

def struct_text(path):
    return subprocess.run(["pdfinfo", "-struct-text", path], capture_output=True, text=True).stdout


def page_text(path, page=None):
    args = ["pdftotext"] + (["-f", str(page), "-l", str(page)] if page else []) + [path, "-"]
    return subprocess.run(args, capture_output=True, text=True).stdout


def elements(pdf):
    """Every structure element of the tree, parents before children."""
    out, work = [], [pdf.Root.StructTreeRoot.K]
    while work:
        e = work.pop(0)
        if isinstance(e, pikepdf.Array):
            work.extend(e)
        elif isinstance(e, pikepdf.Dictionary) and e.get("/Type") != "/MCR" and "/S" in e:
            out.append(e)
            kids = e.get("/K")
            if kids is not None:
                work.extend(kids if isinstance(kids, pikepdf.Array) else [kids])
    return out


def nested_mcids(pdf):
    """Marked-content sequences with an MCID opened inside another, in every
    content stream the pages reach."""
    found = []
    for page in pdf.pages:
        marks = []

        def walk_stream(stream, resources, open_):
            for operands, op in pikepdf.parse_content_stream(stream):
                op = str(op)
                if op in ("BMC", "BDC"):
                    props = operands[1] if op == "BDC" else None
                    has_mcid = isinstance(props, pikepdf.Dictionary) and "/MCID" in props
                    if has_mcid and any(open_):
                        found.append(int(props.MCID))
                    open_.append(has_mcid)
                elif op == "EMC":
                    open_.pop()
                elif op == "Do":
                    x = resources.XObject[operands[0]]
                    if x.get("/Subtype") == "/Form":
                        walk_stream(x, x.get("/Resources", resources), open_)

        walk_stream(page, page.Resources, marks)
    return found


TAGGED_ONCE = [
    # (label, html, css, phrases the structure reads once, phrases it must not read)
    ("opacity under a background", "<div class=w><div class=o><p>alpha beta gamma</p></div></div>",
     ".w{background:#fc0} .o{opacity:.5}", ["alpha beta gamma"], []),
    ("blend under a background", "<div class=w><div style='mix-blend-mode:multiply'><p>alpha beta gamma</p></div></div>",
     ".w{background:#fc0}", ["alpha beta gamma"], []),
    ("isolation under a background", "<div class=w><div style='isolation:isolate'><p>alpha beta gamma</p></div></div>",
     ".w{background:#fc0}", ["alpha beta gamma"], []),
    ("filter under a background", "<div class=w><div style='filter:blur(1px)'><p>alpha beta gamma</p></div></div>",
     ".w{background:#fc0}", ["alpha beta gamma"], []),
    ("clip-path under a background", "<div class=w><div style='clip-path:inset(0)'><p>alpha beta gamma</p></div></div>",
     ".w{background:#fc0}", ["alpha beta gamma"], []),
    ("justified lines", "<p>Paper began as a sheet of matted fibres pressed from pulp and dried in the sun, "
     "then makers learned to size it with glue so that ink would sit on the surface and not spread.</p>",
     "p{text-align:justify;width:300pt}", ["Paper began as a sheet of matted fibres", "so that ink would sit"],
     ["Paperbegan"]),
    ("cell with blocks", "<table><tr><td><div>One</div><div>Two</div></td></tr></table>", "",
     ["One", "Two"], ["OneTwo"]),
    ("css table", "<div class=t><pre>code one</pre><pre>code two</pre></div>",
     ".t{display:table} pre{display:table-cell}", ["code one", "code two"], []),
    ("text shadow", "<h1>Download the ebook</h1><p>Body words here.</p>",
     "h1{text-shadow:2px 2px 3px #888, -1px -1px 0 red} p{text-shadow:1px 1px 0 #999}",
     ["Download the ebook", "Body words here."], []),
]


@pytest.mark.parametrize("label,html,css,once,never", TAGGED_ONCE, ids=[c[0] for c in TAGGED_ONCE])
def test_every_word_is_tagged_once_and_spaced(tmp_path, label, html, css, once, never):
    path = render(tmp_path, "once.pdf", html, BODY_FONT + css, profile="pdfua1")
    tree = struct_text(path)
    text = page_text(path)
    for phrase in once:
        assert tree.count(phrase) == 1, (phrase, tree)
        assert " ".join(text.split()).count(phrase) == 1, (phrase, text)
    for phrase in never:
        assert phrase not in tree and phrase not in text
    with pikepdf.open(path) as pdf:
        assert nested_mcids(pdf) == []
        roles = [str(e.S) for e in elements(pdf)]
        for e in elements(pdf):
            if e.S == "/TR":
                kids = e.K if isinstance(e.K, pikepdf.Array) else [e.K]
                assert all(str(k.S) in ("/TH", "/TD") for k in kids), label
        if label == "css table":
            assert "/Table" not in roles and "/TR" not in roles and roles.count("/Code") == 2, roles
    # The seed check sees no untagged content either.
    assert q.verify_pdf_ua_seed(path)["ok"] is True


def test_untagged_output_reads_shadowed_and_justified_words_once(tmp_path):
    html = ("<h1>Download the ebook</h1><p>" + "Paper began as a sheet of matted fibres pressed from pulp. " * 3
            + "</p>")
    css = BODY_FONT + "h1{text-shadow:2px 2px 3px #888} p{text-align:justify;width:300pt}"
    path = render(tmp_path, "plain.pdf", html, css, profile="none")
    text = " ".join(page_text(path).split())
    assert text.count("Download the ebook") == 1, text
    assert "Paper began as a sheet of matted fibres" in text
    with pikepdf.open(path) as pdf:
        data = pdf.pages[0].Contents.read_bytes()
        # The copies keep their look but read as no text.
        assert data.count(b"/Artifact BMC\n/Span <</ActualText ()>> BDC") >= 1


def test_the_pdf2_profiles_list_their_namespace(tmp_path):
    for profile in ["pdfua2", "wtpdf1r", "wtpdf1a"]:
        path = render(tmp_path, profile + ".pdf", "<p>Words.</p>", profile=profile)
        with pikepdf.open(path) as pdf:
            root = pdf.Root.StructTreeRoot
            document = root.K[0]
            assert document.S == "/Document"
            # The 2.0 namespace first; the 1.7 one holds the types 2.0 lacks.
            assert [ns.objgen for ns in root.Namespaces][0] == document.NS.objgen, profile
            assert [str(ns.NS) for ns in root.Namespaces] == ["http://iso.org/pdf2/ssn", "http://iso.org/pdf/ssn"]
            assert str(document.NS.NS) == "http://iso.org/pdf2/ssn"


def test_elements_in_another_language_declare_it(tmp_path):
    html = ('<html lang="en"><body><p>Hello there.</p><p lang="el">Καλημέρα κόσμε.</p>'
            '<div lang="de"><p>Guten Tag.</p><blockquote lang="fr">Bonjour.</blockquote></div>'
            '<p lang="EN">Back home.</p></body></html>')
    path = str(tmp_path / "lang.pdf")
    bare_engine("pdfua1", document_title="Languages").render_pdf_to_file(html, BODY_FONT, path)
    with pikepdf.open(path) as pdf:
        assert str(pdf.Root.Lang) == "en"
        langs = {}
        for e in elements(pdf):
            mcids = e.K if isinstance(e.K, pikepdf.Array) else [e.K]
            langs[(str(e.S), len(langs))] = str(e.Lang) if "/Lang" in e else None
        by_role = [(role, lang) for (role, _), lang in langs.items()]
        assert ("/P", "el") in by_role and ("/P", "de") in by_role and ("/BlockQuote", "fr") in by_role
        # The same language as around it is not repeated.
        assert by_role.count(("/P", None)) == 2, by_role
    assert "Καλημέρα κόσμε." in struct_text(path)


DEVANAGARI = "/usr/share/fonts/truetype/lohit-devanagari"


@pytest.mark.skipif(not os.path.isdir(DEVANAGARI), reason="no Devanagari font installed")
def test_reordered_clusters_read_in_their_own_order(tmp_path):
    for profile in ["none", "pdfua1"]:
        path = str(tmp_path / (profile + ".pdf"))
        options = {} if profile == "none" else {"pdf_profile": profile}
        q.PdfEngine(font_dirs=FONT_DIRS + [DEVANAGARI], document_lang="hi", document_title="Hindi",
                    **options).render_pdf_to_file("<p>हिन्दी भाषा</p>", "p{font-family:'Lohit Devanagari'}", path)
        assert "हिन्दी भाषा" in page_text(path), profile
        with pikepdf.open(path) as pdf:
            spans = [str(operands[1].ActualText) for operands, op in pikepdf.parse_content_stream(pdf.pages[0])
                     if str(op) == "BDC" and isinstance(operands[1], pikepdf.Dictionary)
                     and "/ActualText" in operands[1]]
            # Only the cluster drawn out of order has its text beside it.
            assert spans == ["हि"], spans


def test_bands_show_each_pages_own_content(tmp_path):
    html = "<p>one</p><p style='page-break-before:always'>two</p><p style='page-break-before:always'>three</p>"
    cases = [
        ("opacity", '<div style="opacity:.5">Page {page} of {pages}</div>', ""),
        ("filter", '<div style="filter:blur(0.2px)">Page {page} of {pages}</div>', ""),
        ("class", '<div class="band">Page {page} of {pages}</div>', ".band{opacity:.6}"),
    ]
    for label, band, css in cases:
        path = render(tmp_path, label + ".pdf", html, BODY_FONT + css, profile="none", header_html_first=band,
                      header_html_each=band, header_html_last=band)
        for page in (1, 2, 3):
            assert "Page %d of 3" % page in page_text(path, page), (label, page)


def band_colours(pdf_bytes, tmp_path):
    """The strongest red and blue of the top tenth of each page."""
    path = tmp_path / "batch.pdf"
    path.write_bytes(pdf_bytes)
    subprocess.run(["pdftoppm", "-r", "40", str(path), str(tmp_path / "page")], check=True)
    out = []
    for name in sorted(p for p in os.listdir(tmp_path) if p.startswith("page") and p.endswith(".ppm")):
        data = (tmp_path / name).read_bytes()
        parts = data.split(b"\n", 3)
        width, height = map(int, parts[1].split())
        pixels = parts[3]
        reds = blues = 0
        for y in range(height // 10):
            row = pixels[y * width * 3:(y + 1) * width * 3]
            for x in range(width):
                r, g, b = row[3 * x], row[3 * x + 1], row[3 * x + 2]
                reds += r > 150 and g < 100 and b < 100
                blues += b > 150 and r < 100 and g < 100
        out.append((reds, blues))
    return out


def test_batch_bands_take_each_jobs_style(tmp_path):
    band = '<span class="h">Header of the job</span>'
    engine = q.PdfEngine(font_dirs=FONT_DIRS, header_html_first=band, header_html_each=band,
                         watermark=q.WatermarkSpec("html", '<b class="h">MARK</b>', opacity=1.0))
    jobs = [("<p>one</p>", BODY_FONT + ".h{color:#f00;font-family:'DejaVu Sans'}"),
            ("<p>two</p>", BODY_FONT + ".h{color:#00f;font-family:'DejaVu Sans';font-size:20pt}")]
    (red1, blue1), (red2, blue2) = band_colours(engine.render_pdf_batch_with_css(jobs), tmp_path)
    assert red1 > 0 and blue1 == 0
    assert blue2 > 0 and red2 == 0


def test_title_and_language_come_from_the_one_parse_of_the_render(tmp_path):
    perf = tmp_path / "perf.log"
    path = str(tmp_path / "titled.pdf")
    methods = [lambda e: e.render_pdf_to_file(TITLED, BODY_FONT, path),
               lambda e: open(path, "wb").write(e.render_pdf(TITLED, BODY_FONT))]
    for method in methods:
        if perf.exists():
            perf.unlink()
        method(bare_engine("pdfua1", perf_out=str(perf)))
        names = re.findall(r'"name":"([a-z_.]+)"', perf.read_text())
        assert names.count("story.parse_html") == 1 and "engine.metadata.parse_html" not in names, names
        with pikepdf.open(path) as pdf:
            assert pdf.open_metadata().get("dc:title") == "Has title" and str(pdf.Root.Lang) == "en-GB"


BATCH_METHODS = [
    ("render_pdf_batch", lambda e, docs, path: open(path, "wb").write(e.render_pdf_batch(docs, BODY_FONT))),
    ("render_pdf_batch_parallel",
     lambda e, docs, path: open(path, "wb").write(e.render_pdf_batch_parallel(docs, BODY_FONT))),
    ("render_pdf_batch_with_css",
     lambda e, docs, path: open(path, "wb").write(e.render_pdf_batch_with_css([(d, BODY_FONT) for d in docs]))),
    ("render_pdf_batch_to_file", lambda e, docs, path: e.render_pdf_batch_to_file(docs, BODY_FONT, path)),
    ("render_pdf_batch_with_css_to_file",
     lambda e, docs, path: e.render_pdf_batch_with_css_to_file([(d, BODY_FONT) for d in docs], path)),
    ("render_pdf_batch_to_file_parallel",
     lambda e, docs, path: e.render_pdf_batch_to_file_parallel(docs, BODY_FONT, path)),
    ("render_pdf_batch_to_file_parallel_with_page_data",
     lambda e, docs, path: e.render_pdf_batch_to_file_parallel_with_page_data(docs, BODY_FONT, path)),
]


@pytest.mark.parametrize("name,method", BATCH_METHODS, ids=[m[0] for m in BATCH_METHODS])
def test_a_batch_takes_title_and_language_from_its_first_story(tmp_path, name, method):
    perf = tmp_path / "perf.log"
    path = str(tmp_path / "batch.pdf")
    method(bare_engine("pdfua1", perf_out=str(perf)), [TITLED, "<p>Second.</p>", "<p>Third.</p>"], path)
    names = re.findall(r'"name":"([a-z_.]+)"', perf.read_text())
    assert names.count("story.parse_html") == 3 and "engine.metadata.parse_html" not in names, names
    with pikepdf.open(path) as pdf:
        assert pdf.open_metadata().get("dc:title") == "Has title" and str(pdf.Root.Lang) == "en-GB"
        assert len(pdf.pages) == 3


def test_a_batch_whose_first_document_fails_still_reports_the_missing_title_first(tmp_path):
    engine = bare_engine("pdfua1")
    for method in ("render_pdf_batch_to_file", "render_pdf_batch_to_file_parallel"):
        with pytest.raises(ValueError, match="requires a document title"):
            getattr(engine, method)(["<p>untitled</p>"], BODY_FONT, str(tmp_path / "x.pdf"))


@pytest.mark.parametrize("kind,value", [("text", "Draft copy"), ("html", "<b>Draft copy</b>")])
def test_a_visual_watermark_is_still_decoration_in_a_tagged_file(tmp_path, kind, value):
    mark = q.WatermarkSpec(kind, value, semantics="visual", opacity=1.0, font_name="DejaVu Sans")
    path = render(tmp_path, "wm.pdf", "<p>Body words.</p>", profile="pdfua1", watermark=mark)
    assert "Draft copy" not in struct_text(path) and "Body words." in struct_text(path)
    assert q.verify_pdf_ua_seed(path)["ok"] is True
