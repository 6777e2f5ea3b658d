"""Text, tags, languages and claims read back by readers that are not ours:
pdftotext, pikepdf walks of the content and the structure tree, qpdf."""

import os
import re
import subprocess
import sys
import warnings

import pytest

import _quirevane as q
from test_rows_words_and_flex_fit import png_data_uri

pikepdf = pytest.importorskip("pikepdf")

FONT_DIRS = ["/usr/share/fonts/truetype/dejavu", "/usr/share/fonts/truetype/liberation2"]
NOTO = "/usr/share/fonts/truetype/noto"
SRGB = "/usr/share/color/icc/sRGB.icc"
BODY_FONT = "body{font-family:'DejaVu Sans'}"
# A small picture that turns the text beside it into an inline row.
DOT = "<img alt='' src='%s'>" % png_data_uri(2, 2)


def engine(profile, **options):
    if profile.startswith("pdfa") or profile in ("pdfx4", "pdfvt1"):
        options.setdefault("output_intent_icc", SRGB)
        options.setdefault("output_intent_identifier", "sRGB IEC61966-2.1")
    if profile != "none":
        options["pdf_profile"] = profile
    options.setdefault("font_dirs", FONT_DIRS)
    options.setdefault("document_lang", "en")
    options.setdefault("document_title", "Read back")
    return q.PdfEngine(**options)


def render(tmp_path, name, html, css=BODY_FONT, profile="pdfua1", **options):
    path = str(tmp_path / name)
    engine(profile, **options).render_pdf_to_file(html, css, path)
    return path


def pdftotext(path):
    return subprocess.run(["pdftotext", path, "-"], capture_output=True, text=True, check=True).stdout


def to_unicode(font):
    """A Type 0 font's ToUnicode map: glyph code -> text."""
    out = {}
    if "/ToUnicode" not in font:
        return out
    data = font.ToUnicode.read_bytes().decode("latin1")
    for block in re.findall(r"beginbfchar(.*?)endbfchar", data, re.S):
        for src, dst in re.findall(r"<([0-9A-Fa-f]+)>\s*<([0-9A-Fa-f]*)>", block):
            out[int(src, 16)] = bytes.fromhex(dst).decode("utf-16-be")
    return out


def read_page(page, line_ends=True):
    """The page's text as a reader that honours /ActualText reads it, and
    the glyphs shown with no mapping: (text, unmapped). Without line_ends,
    text objects are joined as a structure's text joins them: only what the
    content says separates its lines."""
    fonts = page.Resources.get("/Font", {})
    maps, current, text, unmapped, replaced = {}, None, [], [], 0
    for operands, op in pikepdf.parse_content_stream(page):
        op = str(op)
        if op == "BDC" and isinstance(operands[1], pikepdf.Dictionary) and "/ActualText" in operands[1]:
            if replaced == 0:
                text.append(str(operands[1].ActualText))
            replaced += 1
        elif op == "BDC" or op == "BMC":
            replaced += 1 if replaced else 0
        elif op == "EMC" and replaced:
            replaced -= 1
        elif op == "Tf":
            current = str(operands[0])
            if current not in maps:
                maps[current] = to_unicode(fonts[current]) if fonts[current].Subtype == "/Type0" else None
        elif op in ("TJ", "Tj"):
            parts = operands[0] if op == "TJ" else [operands[0]]
            for part in parts:
                if not isinstance(part, pikepdf.String) or maps.get(current) is None:
                    continue
                raw = bytes(part)
                for i in range(0, len(raw) - 1, 2):
                    gid = (raw[i] << 8) | raw[i + 1]
                    if gid not in maps[current]:
                        unmapped.append(gid)
                    elif not replaced:
                        text.append(maps[current][gid])
        elif op == "ET" and line_ends:
            text.append("\n")
    return "".join(text), unmapped


def noto(family):
    path = os.path.join(NOTO, family.replace(" ", "") + "-Regular.ttf")
    if not os.path.exists(path):
        # Loud: a missing font package hides a whole group of cases.
        warnings.warn("%s is not installed (Debian fonts-noto-core); its cases are skipped" % path)
        print("SKIPPED: %s is not installed (fonts-noto-core)" % path, file=sys.stderr)
        pytest.skip("%s is not installed (fonts-noto-core)" % path)
    return family


INDIC = [
    ("Noto Sans Devanagari", "प्रिय हिन्दी पत्रिका"),
    ("Noto Sans Gujarati", "ગુજરાતી ભાષા પ્રિય"),
    ("Noto Sans Tamil", "தமிழ் மொழி கொண்டு"),
    ("Noto Sans Khmer", "ភាសាខ្មែរ ស្រី"),
    ("Noto Sans Malayalam", "മലയാളം ഭാഷ"),
    ("Noto Sans Kannada", "ಕನ್ನಡ ಭಾಷೆ"),
]


@pytest.mark.parametrize("family,phrase", INDIC, ids=[f.split()[-1] for f, _ in INDIC])
def test_indic_text_reads_back_exactly(tmp_path, family, phrase):
    noto(family)
    css = "p{font-family:'%s'}" % family
    for profile in ["none", "pdfa2u", "pdfua1"]:
        # Twice in one document, the second time after another word: a
        # glyph's map may not depend on the cluster that met it first.
        html = "<p>%s</p><p>x %s</p>" % (phrase, phrase)
        path = render(tmp_path, profile + ".pdf", html, css, profile, font_dirs=FONT_DIRS + [NOTO],
                      document_lang="und")
        assert pdftotext(path).split() == (phrase + " x " + phrase).split(), profile
        with pikepdf.open(path) as pdf:
            text, unmapped = read_page(pdf.pages[0])
        assert unmapped == [], (profile, unmapped)
        assert text.split() == (phrase + " x " + phrase).split(), (profile, text)


# --- lines that break or run past the edge ------------------------------------

GREEK = "alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu nu xi omicron pi rho sigma tau upsilon"


# Lines that run past the page, in a pre block and in a table cell.
PAST_EDGE = [
    ("pre", "<pre>%s\nnextline here</pre><pre style='width:30pt'>%s\nshort</pre><p>after</p>"),
    ("cell", "<table style='table-layout:fixed;width:100pt'><tr><td style='white-space:pre'>%s\nnextline here</td>"
             "</tr></table><table style='table-layout:fixed;width:30pt'><tr><td style='white-space:pre'>%s\nshort"
             "</td></tr></table><p>after</p>"),
]


@pytest.mark.parametrize("profile", ["none", "pdfua1", "pdfa2u"])
@pytest.mark.parametrize("container", [c[1] for c in PAST_EDGE], ids=[c[0] for c in PAST_EDGE])
def test_a_pre_line_past_the_page_edge_reads_whole_and_ends_its_line(tmp_path, profile, container):
    html = container % (GREEK, GREEK)
    path = render(tmp_path, "pre.pdf", html, profile=profile)
    expected = (GREEK + " nextline here " + GREEK + " short after").split()
    assert pdftotext(path).split() == expected
    with pikepdf.open(path) as pdf:
        assert pdf.pages[0].MediaBox[2] < 600  # the first line runs past the page
        text, unmapped = read_page(pdf.pages[0])
    assert unmapped == []
    assert text.split() == expected, text
    if profile == "pdfua1":
        # Tagged text ends each line itself: within an element no word is
        # glued to the next line's.
        with pikepdf.open(path) as pdf:
            joined, _ = read_page(pdf.pages[0], line_ends=False)
        joined = " ".join(joined.split())
        assert "upsilon nextline here" in joined and "upsilon short" in joined, joined


def struct_text(path):
    return subprocess.run(["pdfinfo", "-struct-text", path], capture_output=True, text=True, check=True).stdout


# Text that wraps in a cell and beside a picture (an inline row): the
# structure's text keeps a break between every two lines.
WRAPPED = [
    ("cell", "<table style='table-layout:fixed;width:60pt'><tr><td>alpha beta gamma delta</td></tr></table>"),
    ("pre-cell", "<table><tr><td style='white-space:pre'>alpha beta\ngamma\ndelta</td></tr></table>"),
    ("row", "<div style='width:60pt'>alpha beta gamma delta %s</div>" % DOT),
]


@pytest.mark.parametrize("html", [c[1] for c in WRAPPED], ids=[c[0] for c in WRAPPED])
def test_tagged_lines_of_cells_and_rows_keep_their_breaks(tmp_path, html):
    path = render(tmp_path, "wrapped.pdf", html)
    assert len(pdftotext(path).strip().splitlines()) >= 3
    quoted = re.findall(r'"(.*)"', struct_text(path))
    assert " ".join(quoted).split() == ["alpha", "beta", "gamma", "delta"], quoted


SOFT = "ex&shy;tra&shy;ordi&shy;nary con&shy;si&shy;der&shy;ation " \
       "in&shy;com&shy;pre&shy;hen&shy;si&shy;bi&shy;li&shy;ties end"
# The same words in a paragraph, a table cell, and beside a picture (an
# inline row).
SOFT_CONTAINERS = [
    ("paragraph", "<p style='width:120px'>%s</p>"),
    ("cell", "<table style='table-layout:fixed;width:120px;border-spacing:0'><tr><td style='padding:0'>%s</td>"
             "</tr></table>"),
    ("row", "<div style='width:120px'>%%s %s</div>" % DOT),
]


@pytest.mark.parametrize("profile", ["none", "pdfua1", "pdfua2"])
@pytest.mark.parametrize("container", [c[1] for c in SOFT_CONTAINERS], ids=[c[0] for c in SOFT_CONTAINERS])
def test_a_word_broken_at_a_soft_hyphen_reads_unbroken(tmp_path, profile, container):
    path = render(tmp_path, "soft.pdf", container % SOFT, profile=profile)
    words = ["extraordinary", "consideration", "incomprehensibilities", "end"]
    assert pdftotext(path).split() == words
    with pikepdf.open(path) as pdf:
        page = pdf.pages[0]
        text, unmapped = read_page(page)
        spans = [str(operands[1].ActualText) for operands, op in pikepdf.parse_content_stream(page)
                 if str(op) == "BDC" and isinstance(operands[1], pikepdf.Dictionary)
                 and "/ActualText" in operands[1]]
    assert unmapped == []
    assert text.split() == words, text
    assert "-" not in text
    # The first piece of the word carries it whole, the pieces after it nothing.
    assert "incomprehensibilities" in spans and "" in [t.strip() for t in spans if t != "incomprehensibilities"]


# A line box of 20 px on a page with room for one line: every piece of the
# word lies on its own page.
ACROSS_PAGES = [
    ("paragraph", "<p>%s</p>"),
    ("row", "<div>%%s %s</div>" % DOT),
]


@pytest.mark.parametrize("container", [c[1] for c in ACROSS_PAGES], ids=[c[0] for c in ACROSS_PAGES])
def test_a_word_broken_across_pages_reads_without_its_hyphen(tmp_path, container):
    css = BODY_FONT + "@page{size:200pt 60pt;margin:10pt}p,div,td{width:60px;line-height:20pt;margin:0}"
    path = render(tmp_path, "pages.pdf", container % "in&shy;com&shy;pre&shy;hen&shy;si&shy;ble", css)
    with pikepdf.open(path) as pdf:
        pages = [read_page(p)[0] for p in pdf.pages]
    assert len(pages) >= 2
    assert "-" not in "".join(pages)
    assert "".join("".join(pages).split()) == "incomprehensible"


# --- effect groups -----------------------------------------------------------

def marks(stream, resources, open_, out):
    """Every showing or painting operator and every MCID with the sequences
    open around it, following forms: [(what, [tags open])]."""
    for operands, op in pikepdf.parse_content_stream(stream):
        op = str(op)
        if op == "BMC":
            open_.append(str(operands[0]))
        elif op == "BDC":
            props = operands[1]
            if isinstance(props, pikepdf.Dictionary) and "/MCID" in props:
                out.append(("MCID", list(open_)))
            open_.append(str(operands[0]))
        elif op == "EMC":
            open_.pop()
        elif op == "Do":
            x = resources.XObject[operands[0]]
            if x.get("/Subtype") == "/Form":
                marks(x, x.get("/Resources", resources), open_, out)
            else:
                out.append(("Do", list(open_)))
        elif op in ("TJ", "Tj", "f", "S", "B", "f*", "B*"):
            out.append((op, list(open_)))
    return out


EFFECTS = {
    "opacity": "opacity:.9",
    "filter": "filter:blur(0.3px)",
    "blend": "mix-blend-mode:multiply",
    "clip-path": "clip-path:inset(0 0 0 0)",
}


@pytest.mark.parametrize("outer", sorted(EFFECTS))
def test_nested_effect_groups_keep_their_tags_out_of_artifacts(tmp_path, outer):
    for inner in sorted(EFFECTS):
        html = '<div style="%s"><div style="%s"><p>alpha beta</p></div></div><p>after</p>' % (
            EFFECTS[outer], EFFECTS[inner])
        for profile in ["pdfua1", "pdfua2"]:
            path = render(tmp_path, "fx.pdf", html, profile=profile)
            assert pdftotext(path).split() == ["alpha", "beta", "after"]
            with pikepdf.open(path) as pdf:
                page = pdf.pages[0]
                found = marks(page, page.Resources, [], [])
            mcids = [tags for what, tags in found if what == "MCID"]
            assert len(mcids) >= 2, (outer, inner, profile)
            for what, tags in found:
                if what == "MCID":
                    assert "/Artifact" not in tags, (outer, inner, profile, tags)
                elif what == "TJ":
                    assert tags and "/Artifact" not in tags, (outer, inner, profile, tags)


# --- claims that hold --------------------------------------------------------

def icc(device_class, space, size=132):
    header = bytearray(size)
    header[0:4] = size.to_bytes(4, "big")
    header[12:16] = device_class
    header[16:20] = space
    header[20:24] = b"XYZ "
    header[36:40] = b"acsp"
    return bytes(header)


def test_output_intents_must_name_an_output_device(tmp_path):
    path = str(tmp_path / "icc")
    refused = [(b"spac", b"Lab ", 3), (b"scnr", b"RGB ", 3), (b"abst", b"Lab ", 3), (b"link", b"RGB ", 3),
               (b"mntr", b"Lab ", 3), (b"prtr", b"XYZ ", 3)]
    for profile in ["pdfa1b", "pdfa2b", "pdfx4"]:
        for device_class, space, n in refused:
            with open(path, "wb") as f:
                f.write(icc(device_class, space))
            with pytest.raises(ValueError, match="^invalid configuration: %s output intent ICC profile is not an "
                                                 "output device profile" % profile):
                engine(profile, output_intent_icc=path, output_intent_identifier="X",
                       output_intent_components=n).render_pdf("<p>x</p>", BODY_FONT)
        for device_class, space, n in [(b"mntr", b"RGB ", 3), (b"prtr", b"CMYK", 4), (b"prtr", b"GRAY", 1)]:
            with open(path, "wb") as f:
                f.write(icc(device_class, space))
            engine(profile, output_intent_icc=path, output_intent_identifier="X",
                   output_intent_components=n).render_pdf("<p>x</p>", BODY_FONT)


def test_pdfx_metadata_states_trapping_and_its_identifiers(tmp_path):
    ns_pdf = "{http://ns.adobe.com/pdf/1.3/}"
    ns_mm = "{http://ns.adobe.com/xap/1.0/mm/}"
    ids = set()
    for profile in ["pdfx4", "pdfvt1"]:
        first = render(tmp_path, "a.pdf", "<p>x</p>", profile=profile)
        second = render(tmp_path, "b.pdf", "<p>x</p>", profile=profile)
        assert open(first, "rb").read() == open(second, "rb").read()
        with pikepdf.open(first) as pdf:
            meta = pdf.open_metadata()
            assert meta[ns_pdf + "Trapped"] == "False"
            assert str(pdf.trailer.Info.Trapped) == "/False"
            assert re.fullmatch(r"uuid:[0-9a-f-]{36}", meta[ns_mm + "DocumentID"])
            assert meta[ns_mm + "VersionID"] == "1"
            assert meta[ns_mm + "RenditionClass"] == "default"
            ids.add(meta[ns_mm + "DocumentID"])
    assert len(ids) == 2


# --- languages ---------------------------------------------------------------

def elements(pdf, lang="en"):
    """The structure elements in document order: (role, /Lang, language in
    effect), the catalog's /Lang in effect at the root."""
    out = []

    def visit(e, inherited):
        if isinstance(e, pikepdf.Array):
            for k in e:
                visit(k, inherited)
            return
        if not isinstance(e, pikepdf.Dictionary) or "/S" not in e:
            return
        own = str(e.Lang) if "/Lang" in e else None
        effective = own or inherited
        out.append((str(e.S)[1:], own, effective))
        if "/K" in e:
            visit(e.K, effective)

    visit(pdf.Root.StructTreeRoot.K, str(pdf.Root.get("/Lang", lang)))
    return out


LANGUAGES = [
    ("<ul><li lang=de><p>Absatz</p></li><li lang=fr>Bonjour</li><li>plain</li></ul>",
     {"LI", "P"}, [("LI", "de"), ("P", "de"), ("LI", "fr"), ("P", "fr"), ("LI", "en"), ("P", "en")]),
    ("<ol lang=de><li>eins</li><li lang=en>two</li></ol>",
     {"LI", "P"}, [("LI", "de"), ("P", "de"), ("LI", "en"), ("P", "en")]),
    ("<table><tr lang=fr><td>un</td><td lang=it>due</td></tr><tr><th>one</th><td lang=de>zwei</td></tr></table>",
     {"TD", "TH"}, [("TD", "fr"), ("TD", "it"), ("TH", "en"), ("TD", "de")]),
    ("<table lang=de><tr><td>eins</td><td lang=en>two</td></tr></table>",
     {"TD"}, [("TD", "de"), ("TD", "en")]),
    ("<table><tr><td lang=de><p>Absatz</p></td><td>cell</td></tr></table>",
     {"TD", "P"}, [("TD", "de"), ("P", "de"), ("TD", "en")]),
    ("<ul><li><p xml:lang=de>Absatz</p></li></ul>", {"P"}, [("P", "de")]),
    # A drawing squeezed by max-width into a narrow box is drawn from a
    # resized copy, which keeps the figure's language.
    ("<div lang=de><svg role=img aria-label=Kreis width=20 height=20><rect width=20 height=20/></svg></div>"
     "<div lang=fr style='width:10pt'><svg role=img aria-label=Cercle width=20 height=20 style='max-width:100%'>"
     "<rect width=20 height=20/></svg></div>",
     {"Figure"}, [("Figure", "de"), ("Figure", "fr")]),
]


@pytest.mark.parametrize("html,roles,expected", LANGUAGES,
                         ids=["ul", "ol", "table", "table-lang", "cell-block", "xml-lang", "figure"])
def test_languages_are_declared_where_they_change(tmp_path, html, roles, expected):
    for profile in ["pdfua1", "pdfua2"]:
        path = render(tmp_path, "lang.pdf", html, profile=profile)
        with pikepdf.open(path) as pdf:
            found = elements(pdf)
        assert [(role, effective) for role, _, effective in found if role in roles] == expected, (profile, found)


def xmp_packet(*descriptions):
    body = "".join(descriptions)
    return ('<?xpacket begin="" id="W5M0MpCehiHzreSzNTczkc9d"?><x:xmpmeta xmlns:x="adobe:ns:meta/">'
            '<rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">' + body +
            '</rdf:RDF></x:xmpmeta><?xpacket end="w"?>').encode()


TITLE = ('<rdf:Description rdf:about="" xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:title><rdf:Alt>'
         '<rdf:li xml:lang="x-default">{}</rdf:li></rdf:Alt></dc:title></rdf:Description>')
UA = "http://www.aiim.org/pdfua/ns/id/"
PDFA = "http://www.aiim.org/pdfa/ns/id/"
# (packet descriptions, claims): the metadata is read as XML, whatever the
# prefixes, the quotes or the form of a property.
CLAIMS = [
    ([f'<rdf:Description rdf:about="" xmlns:pdfuaid="{UA}" pdfuaid:part="1"/>', TITLE.format("T")], ["pdfua1"]),
    ([f"<rdf:Description rdf:about='' xmlns:pdfuaid='{UA}' pdfuaid:part='1'/>", TITLE.format("T")], ["pdfua1"]),
    ([f'<rdf:Description rdf:about="" xmlns:ua="{UA}"><ua:part>1</ua:part></rdf:Description>', TITLE.format("T")],
     ["pdfua1"]),
    ([f'<rdf:Description rdf:about="" xmlns:a="{PDFA}"><a:part>2</a:part><a:conformance>U</a:conformance>'
      '</rdf:Description>'], ["pdfa2u", "tagged"]),
    ([TITLE.format('Why pdfuaid:part="1" matters')], ["tagged"]),
    # The right prefix bound to another namespace claims nothing.
    (['<rdf:Description rdf:about="" xmlns:pdfuaid="http://example.com/ua/" pdfuaid:part="1"/>'], ["tagged"]),
]


@pytest.mark.parametrize("descriptions,claims", CLAIMS,
                         ids=["attribute", "single-quotes", "element", "pdfa-elements", "quoted-in-title", "other-ns"])
def test_inspection_reads_claims_from_the_metadata_as_xml(tmp_path, descriptions, claims):
    path = render(tmp_path, "in.pdf", "<p>alpha</p>", profile="tagged")
    out = str(tmp_path / "out.pdf")
    with pikepdf.open(path) as pdf:
        pdf.Root.Metadata = pikepdf.Stream(pdf, xmp_packet(*descriptions))
        pdf.save(out)
    p = q.inspect_pdf(out)["profile"]
    assert p["claims"] == claims
    if claims == ["pdfua1"]:
        # The element-form and single-quoted titles count, so no title blocker.
        assert p["seed_blockers"] == []


def test_inspection_reads_objects_through_the_reader(tmp_path):
    """Object streams hide the catalog's names and the font descriptors from
    the bytes; a /Lang on a structure element is not the document's."""
    src = render(tmp_path, "a4f.pdf", "<p>alpha</p>", profile="pdfa4f")
    packed = str(tmp_path / "packed.pdf")
    subprocess.run(["qpdf", "--object-streams=generate", "--compress-streams=y", src, packed], check=True)
    with open(packed, "rb") as f:
        assert b"/FontFile" not in f.read()
    before = q.inspect_pdf(src)["profile"]
    after = q.inspect_pdf(packed)["profile"]
    assert after["claims"] == before["claims"] == ["pdfa4f"]
    assert after["embedded_files_present"] and "pdfa4f_missing_embedded_files" not in after["seed_blockers"]
    assert after["embedded_font_count"] == before["embedded_font_count"] >= 1

    ua = render(tmp_path, "ua.pdf", '<p lang="de">Absatz</p>', profile="pdfua1")
    cases = {"no-catalog-lang": None, "empty": pikepdf.String(""), "blank": pikepdf.String("\u00a0\u200b")}
    for name, lang in cases.items():
        out = str(tmp_path / f"{name}.pdf")
        with pikepdf.open(ua) as pdf:
            del pdf.Root["/Lang"]
            if lang is not None:
                pdf.Root.Lang = lang
            pdf.save(out)
            assert b"/Lang" in open(out, "rb").read()  # the P's language stays
        p = q.inspect_pdf(out)["profile"]
        assert not p["lang_present"] and "pdfua_missing_lang" in p["seed_blockers"], name
