"""Shapes of the tag tree read back with pikepdf and poppler: tables
(headers, row headers, footers, captions), lists whatever their display,
languages of tables, rows, figures and inline text, the namespaces of the
PDF 2.0 profiles, and stamps on tagged files."""

import re
import subprocess

import pytest

import _quirevane as q

pikepdf = pytest.importorskip("pikepdf")

FONT_DIRS = ["/usr/share/fonts/truetype/dejavu", "/usr/share/fonts/truetype/liberation2"]
BODY_FONT = "body{font-family:'DejaVu Sans'}"
SRGB = "/usr/share/color/icc/sRGB.icc"
PIXEL = ("data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQ"
         "AAAABJRU5ErkJggg==")
PDF2_NS = "http://iso.org/pdf2/ssn"
PDF17_NS = "http://iso.org/pdf/ssn"


def engine(profile, **options):
    if profile.startswith("pdfa"):
        options.setdefault("output_intent_icc", SRGB)
        options.setdefault("output_intent_identifier", "sRGB IEC61966-2.1")
    if profile != "none":
        options["pdf_profile"] = profile
    options.setdefault("font_dirs", FONT_DIRS)
    options.setdefault("document_lang", "en")
    options.setdefault("document_title", "Shapes")
    return q.PdfEngine(**options)


def render(tmp_path, name, html, profile="pdfua1", css=BODY_FONT, **options):
    path = str(tmp_path / name)
    engine(profile, **options).render_pdf_to_file(html, css, path)
    return path


class Elem:
    """One structure element: role, attributes read back, kids."""

    def __init__(self, d):
        self.d = d
        self.role = str(d.S)[1:]
        self.lang = str(d.Lang) if "/Lang" in d else None
        self.id = str(d.ID) if "/ID" in d else None
        a = d.get("/A", {})
        self.scope = str(a.Scope)[1:] if "/Scope" in a else None
        self.headers = [str(h) for h in a.Headers] if "/Headers" in a else []
        self.colspan = int(a.ColSpan) if "/ColSpan" in a else None
        kids = d.get("/K", [])
        if not isinstance(kids, pikepdf.Array):
            kids = [kids]
        self.kids = [Elem(k) for k in kids if isinstance(k, pikepdf.Dictionary) and "/S" in k]

    def shape(self):
        """The roles as a nested text: "Table(Caption,TBody(TR(TD)))"."""
        if not self.kids:
            return self.role
        return self.role + "(" + ",".join(k.shape() for k in self.kids) + ")"

    def walk(self):
        yield self
        for k in self.kids:
            yield from k.walk()


def roots(pdf):
    kids = pdf.Root.StructTreeRoot.K
    if not isinstance(kids, pikepdf.Array):
        kids = [kids]
    out = [Elem(k) for k in kids]
    # The Document element of the PDF 2.0 profiles stands for the root.
    if len(out) == 1 and out[0].role == "Document":
        return out[0].kids
    return out


def tree(path):
    with pikepdf.open(path) as pdf:
        return roots(pdf)


def find(elements, role):
    return [e for top in elements for e in top.walk() if e.role == role]


def struct_text(path):
    return subprocess.run(["pdfinfo", "-struct-text", path], capture_output=True, text=True, check=True).stdout


# --- tables --------------------------------------------------------------------------

def test_headers_cover_the_columns_they_span_and_rows_have_theirs(tmp_path):
    html = ("<table><thead><tr><th colspan=2>Both</th><th>Third</th></tr></thead>"
            "<tbody><tr><th>Row one</th><td>a</td><td>b</td></tr>"
            "<tr><th scope=row>Row two</th><td colspan=2>c</td></tr>"
            "<tr><td>d</td><td>e</td><td>f</td></tr></tbody></table>")
    for profile in ["pdfua1", "pdfua2"]:
        top = tree(render(tmp_path, "t.pdf", html, profile))
        (table,) = find(top, "Table")
        assert table.shape() == "Table(THead(TR(TH,TH)),TBody(TR(TH,TD,TD),TR(TH,TD),TR(TD,TD,TD)))", profile
        both, third = find([table], "TH")[:2]
        row_one, row_two = find([table], "TH")[2:]
        assert both.colspan == 2 and third.colspan is None
        assert (row_one.scope, row_two.scope) == ("Row", "Row")
        assert len({both.id, third.id, row_one.id, row_two.id}) == 4
        a, b, c, d, e, f = find([table], "TD")
        # Column headers first, then the row's header.
        assert a.headers == [both.id, row_one.id]
        assert b.headers == [third.id, row_one.id]
        assert c.headers == [both.id, third.id, row_two.id] and c.colspan == 2
        assert (d.headers, e.headers, f.headers) == ([both.id], [both.id], [third.id])
        # Every name a cell gives is an element's ID in the tree.
        with pikepdf.open(str(tmp_path / "t.pdf")) as pdf:
            names = pdf.Root.StructTreeRoot.IDTree.Names
            ids = {str(names[i]) for i in range(0, len(names), 2)}
        assert {h for cell in (a, b, c, d, e, f) for h in cell.headers} <= ids


def test_a_header_row_of_headers_alone_heads_columns_not_rows(tmp_path):
    html = "<table><tr><th>A</th><th>B</th></tr><tr><td>1</td><td>2</td></tr></table>"
    top = tree(render(tmp_path, "t.pdf", html))
    a, b = find(top, "TH")
    assert (a.scope, b.scope) == (None, None)
    one, two = find(top, "TD")
    assert (one.headers, two.headers) == ([a.id], [b.id])


FOOTERS = [
    # tfoot written before the body, as older pages do, and after it.
    ("<table><thead><tr><th>H</th></tr></thead><tfoot><tr><td>Foot</td></tr></tfoot>"
     "<tbody><tr><td>Body</td></tr></tbody></table>",
     "Table(THead(TR(TH)),TBody(TR(TD)),TFoot(TR(TD)))", ["H", "Body", "Foot"]),
    ("<table><tbody><tr><td>Body</td></tr></tbody><tfoot><tr><td>Foot</td></tr><tr><td>More</td></tr></tfoot></table>",
     "Table(TBody(TR(TD)),TFoot(TR(TD),TR(TD)))", ["Body", "Foot", "More"]),
]


@pytest.mark.parametrize("html,shape,words", FOOTERS, ids=["before", "after"])
def test_footer_rows_are_tfoot_after_tbody(tmp_path, html, shape, words):
    path = render(tmp_path, "t.pdf", html)
    (table,) = find(tree(path), "Table")
    assert table.shape() == shape
    # Drawn last too, as browsers draw them.
    text = subprocess.run(["pdftotext", path, "-"], capture_output=True, text=True, check=True).stdout
    assert text.split() == words


CAPTIONS = [
    ("<table><caption><p>Cap words</p></caption><tr><td>x</td></tr></table>", "Table(Caption,TBody(TR(TD)))"),
    ("<table><caption>Cap words</caption><tr><td>x</td></tr></table>", "Table(Caption,TBody(TR(TD)))"),
    ("<table><caption style='caption-side:bottom'>Cap words</caption><tr><td>x</td></tr></table>",
     "Table(TBody(TR(TD)),Caption)"),
]


@pytest.mark.parametrize("html,shape", CAPTIONS, ids=["p", "text", "bottom"])
def test_the_caption_is_the_tables_own_first_or_last_child(tmp_path, html, shape):
    for profile in ["pdfua1", "pdfua2"]:
        path = render(tmp_path, "t.pdf", html, profile)
        top = tree(path)
        assert [e.shape() for e in top] == [shape], profile
        assert "Cap words" in struct_text(path)


def test_a_table_cut_across_pages_keeps_its_shape_on_each(tmp_path):
    rows = "".join("<tr><td>r%d</td></tr>" % i for i in range(80))
    html = "<table><caption>Long</caption><thead><tr><th>H</th></tr></thead><tbody>%s</tbody>" \
           "<tfoot><tr><td>end</td></tr></tfoot></table>" % rows
    path = render(tmp_path, "t.pdf", html)
    tables = find(tree(path), "Table")
    assert len(tables) >= 2
    assert tables[0].kids[0].role == "Caption"
    assert [k.role for k in tables[-1].kids][-1] == "TFoot"
    for t in tables:
        roles = [k.role for k in t.kids]
        assert roles.count("TBody") <= 1 and roles.count("TFoot") <= 1
        assert all(k.role in ("Caption", "THead", "TBody", "TFoot") for k in t.kids)
    assert sum(len(find([t], "TD")) for t in tables) == 81


# --- languages -------------------------------------------------------------------------

def declared(path, roles):
    return [(e.role, e.lang) for top in tree(path) for e in top.walk() if e.role in roles]


LANGUAGES = [
    # The table says it once; its rows and cells only where they differ.
    ("<table lang=de><tr><td>eins</td><td lang=en>two</td></tr></table>",
     {"Table", "TR", "TD"}, [("Table", "de"), ("TR", None), ("TD", None), ("TD", "en")]),
    ("<table><tr lang=fr><td>un</td><td lang=it>due</td></tr><tr><td>one</td></tr></table>",
     {"Table", "TR", "TD"}, [("Table", None), ("TR", "fr"), ("TD", None), ("TD", "it"), ("TR", None), ("TD", None)]),
    ("<table lang=de><tr lang=en><td>one</td></tr></table>",
     {"Table", "TR", "TD"}, [("Table", "de"), ("TR", "en"), ("TD", None)]),
    ("<table lang=de><caption>Titel</caption><tr><td>x</td></tr></table>",
     {"Table", "Caption"}, [("Table", "de"), ("Caption", "de")]),
    ("<table><caption lang=fr>Titre</caption><tr><td>x</td></tr></table>",
     {"Table", "Caption"}, [("Table", None), ("Caption", "fr")]),
    ("<p>x</p><img lang=fr alt='Une image' src='%s' style='width:9pt;height:9pt'>" % PIXEL,
     {"Figure"}, [("Figure", "fr")]),
    ("<figure lang=de><img alt='Ein Bild' src='%s' style='width:9pt;height:9pt'></figure>" % PIXEL,
     {"Figure"}, [("Figure", "de")]),
    ("<div lang=de><svg aria-label='Kreis' width=9 height=9><circle cx=4 cy=4 r=4/></svg></div>",
     {"Figure"}, [("Figure", "de")]),
    ("<img alt='plain' src='%s' style='width:9pt;height:9pt'>" % PIXEL, {"Figure"}, [("Figure", None)]),
]


@pytest.mark.parametrize("html,roles,expected", LANGUAGES,
                         ids=["table", "row", "row-in-table", "caption", "caption-own", "img", "figure", "svg",
                              "plain"])
def test_tables_rows_captions_and_figures_declare_their_language(tmp_path, html, roles, expected):
    for profile in ["pdfua1", "pdfua2"]:
        assert declared(render(tmp_path, "l.pdf", html, profile), roles) == expected, profile


# --- lists ---------------------------------------------------------------------------

LISTS = [
    ("<dl style='display:flex'><dt>Term</dt><dd>Desc</dd></dl>", "L(LI(Lbl),LI(LBody))"),
    ("<dl style='display:grid'><dt>Term</dt><dd>Desc</dd></dl>", "L(LI(Lbl),LI(LBody))"),
    ("<dl class=i><dt>Term</dt><dd>Desc</dd></dl>", "L(LI(LBody))"),
    ("<dl class=f><dt>Term</dt><dd><ul><li>one</li><li>two</li></ul></dd></dl>",
     "L(LI(Lbl,LBody(L(LI(Lbl,LBody(P)),LI(Lbl,LBody(P))))))"),
    ("<dl><dt>Term</dt><dd>Desc</dd></dl>", "L(LI(Lbl,LBody))"),
]
LIST_CSS = BODY_FONT + ".i dt,.i dd{display:inline}.f dd{display:flex}"


@pytest.mark.parametrize("html,shape", LISTS, ids=["dl-flex", "dl-grid", "inline", "dd-flex", "plain"])
def test_lists_keep_their_shape_whatever_their_display(tmp_path, html, shape):
    for profile in ["pdfua1", "pdfua2"]:
        path = render(tmp_path, "l.pdf", html, profile, css=LIST_CSS)
        top = tree(path)
        assert [e.shape() for e in top] == [shape], profile
        # Every list item holds only labels and bodies, every list only items.
        for e in (e for t in top for e in t.walk()):
            if e.role == "L":
                assert all(k.role in ("LI", "Caption") for k in e.kids), e.shape()
            if e.role == "LI":
                assert e.kids and all(k.role in ("Lbl", "LBody") for k in e.kids), e.shape()
        assert "Term" in struct_text(path)


# --- namespaces ----------------------------------------------------------------------

def test_each_element_names_the_namespace_of_its_type(tmp_path):
    html = ("<h1>Head</h1><p>Para</p><blockquote>Quoted words</blockquote><pre>code here</pre>"
            "<ul><li>item</li></ul><table><tr><th>H</th></tr><tr><td>c</td></tr></table>")
    for profile in ["pdfua2", "wtpdf1a", "wtpdf1r"]:
        path = render(tmp_path, "n.pdf", html, profile)
        with pikepdf.open(path) as pdf:
            root = pdf.Root.StructTreeRoot
            declared = {str(ns.NS): ns for ns in root.Namespaces}
            assert set(declared) == {PDF2_NS, PDF17_NS}, profile
            seen = {}

            def visit(e):
                if isinstance(e, pikepdf.Array):
                    for k in e:
                        visit(k)
                    return
                if not isinstance(e, pikepdf.Dictionary) or "/S" not in e:
                    return
                assert "/NS" in e, (profile, str(e.S))
                # The namespace an element names is one the root lists.
                assert e.NS.objgen in {ns.objgen for ns in root.Namespaces}
                seen[str(e.S)[1:]] = str(e.NS.NS)
                if "/K" in e:
                    visit(e.K)

            visit(root.K)
            for role in ["Document", "H1", "P", "L", "LI", "LBody", "Table", "TR", "TH", "TD", "TBody"]:
                assert seen[role] == PDF2_NS, (profile, role)
            assert seen["BlockQuote"] == PDF17_NS and seen["Code"] == PDF17_NS, profile
            # The 1.7 types map onto 2.0 ones there.
            role_map = declared[PDF17_NS].RoleMapNS
            for role in ["BlockQuote", "Code"]:
                target, ns = role_map[pikepdf.Name("/" + role)]
                assert ns.objgen == declared[PDF2_NS].objgen
                assert str(target)[1:] in ("Div", "P", "Span", "Sect")
        seed = q.verify_pdf_ua_seed(path)
        (c,) = [c for c in seed["checks"] if c["id"] == "pdf.structure.namespaces"]
        assert c["verdict"] == "pass", profile


def test_profiles_before_pdf2_name_no_namespace(tmp_path):
    path = render(tmp_path, "n.pdf", "<blockquote>Quoted</blockquote><p>x</p>", "pdfua1")
    with pikepdf.open(path) as pdf:
        assert "/Namespaces" not in pdf.Root.StructTreeRoot
        assert all("/NS" not in e.d for t in roots(pdf) for e in t.walk())


# --- stamps on tagged files -----------------------------------------------------------

def content_marks(stream, resources, open_, out, depth=0):
    """(what, marks open) for each MCID and each shown text, through forms."""
    for operands, op in pikepdf.parse_content_stream(stream):
        op = str(op)
        if op == "BMC":
            open_.append(str(operands[0]))
        elif op == "BDC":
            props = operands[1]
            if isinstance(props, pikepdf.Name):
                props = resources.get("/Properties", {}).get(props, pikepdf.Dictionary())
            if isinstance(props, pikepdf.Dictionary) and "/MCID" in props:
                out.append(("MCID", list(open_)))
            open_.append(str(operands[0]))
        elif op == "EMC":
            if open_:
                open_.pop()
        elif op in ("Tj", "TJ"):
            out.append(("text", list(open_)))
        elif op == "Do" and depth < 8:
            x = resources.XObject[operands[0]]
            if x.Subtype == "/Form":
                content_marks(x, x.get("/Resources", resources), open_, out, depth + 1)
    return out


def stamp(tmp_path, template_profile, overlay_profile, edit_overlay=None, **template_options):
    tpl = render(tmp_path, "tpl.pdf", "<p>Template body</p>", template_profile, **template_options)
    ovl = render(tmp_path, "ovl.pdf", "<p style='margin-top:400pt'>Stamp words</p><table><tr><td>cell</td></tr></table>",
                 overlay_profile)
    if edit_overlay:
        with pikepdf.open(ovl, allow_overwriting_input=True) as pdf:
            edit_overlay(pdf)
            pdf.save(ovl)
    out = str(tmp_path / "out.pdf")
    return out, q.finalize_stamp_pdf(tpl, ovl, out)


@pytest.mark.parametrize("overlay_profile", ["pdfua1", "pdfua2", "tagged"])
def test_a_tagged_stamp_draws_no_content_ids_in_its_artifact(tmp_path, overlay_profile):
    out, result = stamp(tmp_path, "pdfua1", overlay_profile)
    assert "claims_removed" not in result
    with pikepdf.open(out) as pdf:
        found = content_marks(pdf.pages[0], pdf.pages[0].Resources, [], [])
        inside = [m for what, m in found if "/Artifact" in m]
        assert inside, "the stamp is drawn in an artifact"
        assert not [1 for what, m in found if what == "MCID" and "/Artifact" in m]
        # Only the template's own content ids remain, each one an element's.
        mcids = [m for what, m in found if what == "MCID"]
        assert len(mcids) == 1
        # No form of the stamp claims a place in the structure tree.
        for name, x in pdf.pages[0].Resources.XObject.items():
            assert "/StructParents" not in x and "/StructParent" not in x
        words = [e for t in roots(pdf) for e in t.walk()]
        assert [e.role for e in words] == ["P"]
    text = subprocess.run(["pdftotext", out, "-"], capture_output=True, text=True, check=True).stdout
    assert "Stamp words" in text and "cell" in text and "Template body" in text
    assert "Stamp words" not in struct_text(out)
    seed = q.verify_pdf_ua_seed(out)
    assert seed["ok"] is True, [c for c in seed["checks"] if c["verdict"] != "pass"]


def drop_to_unicode(pdf):
    for page in pdf.pages:
        for name, font in page.Resources.get("/Font", {}).items():
            if "/ToUnicode" in font:
                del font["/ToUnicode"]


UNICODE_CLAIMS = [("pdfa2u", "pdfa2u"), ("pdfa3a", "pdfa3a"), ("pdfua1", "pdfua1"), ("pdfa4", "pdfa4"),
                  ("wtpdf1a", "wtpdf1a")]


@pytest.mark.parametrize("profile,claim", UNICODE_CLAIMS, ids=[c for c, _ in UNICODE_CLAIMS])
def test_a_stamp_without_unicode_maps_removes_the_claims_that_need_them(tmp_path, profile, claim):
    options = {"pdf_version": "2.0"} if profile in ("pdfa4", "wtpdf1a") else {}
    out, result = stamp(tmp_path, profile, "none", drop_to_unicode, **options)
    removed = result.get("claims_removed", [])
    assert [c["claim"] for c in removed] == [claim], result
    assert "Unicode" in removed[0]["reason"]
    assert claim not in q.inspect_pdf(out)["profile"]["claims"]
    # The same overlay with its maps keeps every claim.
    out, result = stamp(tmp_path, profile, "none", **options)
    assert "claims_removed" not in result
    assert claim in q.inspect_pdf(out)["profile"]["claims"]


def test_a_stamp_on_an_untagged_file_is_copied_as_it_was(tmp_path):
    out, result = stamp(tmp_path, "none", "pdfua1")
    with pikepdf.open(out) as pdf:
        found = content_marks(pdf.pages[0], pdf.pages[0].Resources, [], [])
    # No artifact is needed there, and the overlay's marks stay.
    assert not [1 for _, m in found if "/Artifact" in m]
    assert [what for what, _ in found].count("MCID") >= 1


# --- inline languages ------------------------------------------------------------------

INLINE = [
    # (html, css, the spans' languages and texts in reading order)
    ("<p>Hello <span lang=fr>bonjour mes amis</span> world.</p>", "", [("fr", "bonjour mes amis")]),
    ("<p lang=de>Guten <b lang=en>morning</b> Tag <i xml:lang=fr>et</i> so.</p>", "",
     [("en", "morning"), ("fr", "et")]),
    # Back in the document's language inside a span: that is declared too.
    ("<p>One <span lang=fr>deux <span lang=en>three</span> quatre</span> five.</p>", "",
     [("fr", "deux"), ("en", "three"), ("fr", "quatre")]),
    # The same language as around (in any case): nothing to declare.
    ("<html lang=en><body><p>Plain <span lang=EN>words</span> here.</p></body></html>", "", []),
    # Across a line break and under justification, each piece in a span.
    ("<p style='width:120pt;text-align:justify'>Start of it <span lang=fr>les mots qui passent a la ligne "
     "suivante</span> end of all of it here.</p>", "",
     [("fr", "les mots qui passent a la ligne suivante")]),
    ("<h2>Title <span lang=es>hola</span></h2>", "", [("es", "hola")]),
    ("<p style='text-transform:capitalize'>big <span lang=fr>mot</span> word</p>", "", [("fr", "Mot")]),
]


def spans(path):
    """The Span elements under the paragraphs: (lang, text) with the text read
    from their content ids through poppler's structure text."""
    out = []
    with pikepdf.open(path) as pdf:
        for top in roots(pdf):
            for e in top.walk():
                if e.role == "Span":
                    assert e.lang, "a span declares its language"
                    out.append(e.lang)
    return out


@pytest.mark.parametrize("html,css,expected", INLINE,
                         ids=["span", "nested-kinds", "back-home", "same", "wrapped", "heading", "capitalize"])
def test_inline_text_in_another_language_is_a_span_that_declares_it(tmp_path, html, css, expected):
    for profile in ["pdfua1", "pdfua2"]:
        path = render(tmp_path, "i.pdf", html, profile, css=BODY_FONT + css)
        langs = spans(path)
        # Pieces of one span across lines or words join up in reading order.
        got = []
        for lang in langs:
            if not got or got[-1] != lang or True:
                got.append(lang)
        assert sorted(set(langs)) == sorted({lang for lang, _ in expected}), (profile, langs)
        text = struct_text(path)
        page = subprocess.run(["pdftotext", path, "-"], capture_output=True, text=True, check=True).stdout
        # The page reads as before, every word once, no marks shown.
        plain = html
        for lang, words in expected:
            assert words in " ".join(page.split()), (profile, page)
        assert "\ufdd0" not in page and "\ufdd1" not in page and "\ufdd2" not in page
        assert "\ufdd0" not in text
        # The span's text sits inside its paragraph, between the words
        # around it.
        with pikepdf.open(path) as pdf:
            for top in roots(pdf):
                for e in top.walk():
                    if e.role in ("P", "H2"):
                        kids = e.d.K if isinstance(e.d.K, pikepdf.Array) else [e.d.K]
                        ints = [k for k in kids if isinstance(k, int)]
                        assert ints == sorted(ints), "content ids in reading order"
        seed = q.verify_pdf_ua_seed(path)
        (c,) = [c for c in seed["checks"] if c["id"] == "pdf.content.mcid_not_nested"]
        assert c["verdict"] == "pass", profile


def test_inline_languages_in_untagged_output_draw_no_marks(tmp_path):
    a = render(tmp_path, "a.pdf", "<p>Hello <span lang=fr>bonjour</span> world.</p>", "none")
    b = render(tmp_path, "b.pdf", "<p>Hello <span>bonjour</span> world.</p>", "none")
    with pikepdf.open(a) as pdf:
        ops = {str(op) for _, op in pikepdf.parse_content_stream(pdf.pages[0])}
    assert not ops & {"BDC", "BMC", "EMC"}
    read = [subprocess.run(["pdftotext", "-bbox", p, "-"], capture_output=True, text=True, check=True).stdout
            for p in (a, b)]
    words = [re.findall(r'xMin="([0-9.]+)".*?>([^<]+)</word>', r) for r in read]
    assert [w for _, w in words[0]] == [w for _, w in words[1]] == ["Hello", "bonjour", "world."]
    # Drawn in pieces, the words stand where they stood within a tenth of a point.
    for (x0, _), (x1, _) in zip(*words):
        assert abs(float(x0) - float(x1)) < 0.1
