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
    assert [c["verdict"] for c in seed["checks"]] == ["pass"] * 11, seed["checks"]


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
    # The other tagged profiles keep writing, and the seed check names the fault.
    path = render(tmp_path, "tagged.pdf", "<p>x</p>" + html, profile="tagged")
    figure = q.verify_pdf_ua_seed(path)["checks"][8]
    assert figure["id"] == "pdf.structure.figure_alt" and figure["verdict"] == ("fail" if refused else "pass")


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


BLOCKERS = [
    ("no dc:title", drop_title, {}, "pdf.metadata.ua_title", "pdfua_missing_title"),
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
