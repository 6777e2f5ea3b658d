"""PdfEngine.emit_html, emit_css and emit_artifacts: the written files, the
stylesheet link put into the head, and the errors."""

import os

import pytest

import _quirevane as q

HEAD = (
    '<!doctype html><html lang="en"><head><meta charset="utf-8" />'
    '<meta name="viewport" content="width=device-width, initial-scale=1" />'
    "<title>quirevane document</title>"
)


@pytest.fixture
def engine():
    return q.PdfEngine()


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def test_emit_artifacts_default_link_by_bare_file_name(engine, tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    r = engine.emit_artifacts("<p>x</p>", "", "o/a.html", "o/style.css")
    html = HEAD + '<link rel="stylesheet" href="style.css" media="all" /></head><body><p>x</p></body></html>'
    assert r == {
        "html_path": "o/a.html",
        "css_path": "o/style.css",
        "html": html,
        "css": "",
        "css_link_href": "style.css",
        "css_link_media": "all",
        "css_link_injected": True,
        "css_link_preexisting": False,
    }
    assert list(r) == list(r.keys())  # insertion order is the table's
    assert read("o/a.html") == html
    assert read("o/style.css") == ""


def test_emit_html_links_document_css_href_right_after_title(engine, tmp_path):
    engine.document_css_href = "  css/site.css "
    engine.document_lang = "de"
    engine.document_title = "T & <b>'s"
    out = tmp_path / "new" / "deeper" / "page.html"  # directories are created
    text = engine.emit_html("<p>body</p>", str(out))
    assert text == (
        '<!doctype html><html lang="de"><head><meta charset="utf-8" />'
        '<meta name="viewport" content="width=device-width, initial-scale=1" />'
        "<title>T &amp; &lt;b&gt;&#39;s</title>"
        '<link rel="stylesheet" href="css/site.css" media="all" /></head><body><p>body</p></body></html>'
    )
    assert read(out) == text


@pytest.mark.parametrize(
    "href, media, link",
    [
        ("a.css", "   ", '<link rel="stylesheet" href="a.css" />'),
        ("a.css", None, '<link rel="stylesheet" href="a.css" />'),
        ("x&y\"z'w<>.css", "print", '<link rel="stylesheet" href="x&amp;y&quot;z&#x27;w&lt;&gt;.css" media="print" />'),
        ("a.css", 'screen & "x"', '<link rel="stylesheet" href="a.css" media="screen &amp; &quot;x&quot;" />'),
    ],
)
def test_link_media_and_escaping(engine, tmp_path, href, media, link):
    engine.document_css_href = href
    engine.document_css_media = media
    text = engine.emit_html("", str(tmp_path / "a.html"))
    assert link + "</head>" in text
    assert text.count("<link") == 1


@pytest.mark.parametrize(
    "html, injected, preexisting",
    [
        # No head end at all: untouched, neither flag.
        ("<p>fragment</p>", False, False),
        # The search is case-sensitive.
        ("<html><HEAD></HEAD><body></body></html>", False, False),
        # Any stylesheet rel anywhere, even in text, counts as a link.
        ("<head></head><p>rel='stylesheet'</p>", False, True),
        ('<head><link rel="stylesheet" href="x.css"></head>', False, True),
        # Other spellings are not recognised, so the link goes in.
        ("<head><link rel=stylesheet href=x.css></head>", True, False),
        ("<head></head><head></head>", True, False),
    ],
)
def test_unwrapped_injection_rules(engine, tmp_path, html, injected, preexisting):
    r = engine.emit_artifacts(html, "p{}", str(tmp_path / "a.html"), str(tmp_path / "b.css"), False)
    assert (r["css_link_injected"], r["css_link_preexisting"]) == (injected, preexisting)
    if injected:
        assert r["html"] == html.replace("</head>", '<link rel="stylesheet" href="b.css" media="all" /></head>', 1)
    else:
        assert r["html"] == html
    assert read(tmp_path / "a.html") == r["html"]
    assert r["css_link_href"] == "b.css"


@pytest.mark.parametrize(
    "css_path, href",
    [
        ("out/style.css", "style.css"),
        ("out\\win\\style.css", "style.css"),
        ("plain.css", "plain.css"),
        ("dir/ sp.css ", "sp.css"),
    ],
)
def test_link_target_from_css_path(engine, tmp_path, monkeypatch, css_path, href):
    monkeypatch.chdir(tmp_path)
    r = engine.emit_artifacts("", "", "a.html", css_path)
    assert r["css_link_href"] == href
    assert r["css_link_injected"] is True
    assert os.path.exists(css_path)


def test_document_css_href_wins_over_css_path(engine, tmp_path):
    engine.document_css_href = "https://cdn/x.css"
    r = engine.emit_artifacts("", "", str(tmp_path / "a.html"), str(tmp_path / "b.css"))
    assert r["css_link_href"] == "https://cdn/x.css"
    assert 'href="https://cdn/x.css"' in r["html"]


def test_css_write_failure_writes_neither_file(engine, tmp_path):
    target = tmp_path / "sub"
    target.mkdir()
    (tmp_path / "old.html").write_text("earlier")
    for html_path in [tmp_path / "a.html", tmp_path / "old.html"]:
        with pytest.raises(ValueError, match="^io error: "):
            engine.emit_artifacts("<p>x</p>", "p{}", str(html_path), str(target / ".."))
    # Both or neither: no new HTML, and an earlier one as it was.
    assert not os.path.exists(tmp_path / "a.html")
    assert read(tmp_path / "old.html") == "earlier"
    assert sorted(os.listdir(tmp_path)) == ["old.html", "sub"]


def test_css_required_raises_after_writing_without_link(engine, tmp_path):
    engine.document_css_required = True
    html_path, css_path = tmp_path / "a.html", tmp_path / "s.css"
    message = "^document_css_required=True but document_css_href is missing$"
    with pytest.raises(ValueError, match=message):
        engine.emit_artifacts("<p>x</p>", "p{}", str(html_path), str(css_path))
    assert "<link" not in read(html_path)
    assert read(css_path) == "p{}"
    with pytest.raises(ValueError, match=message):
        engine.emit_html("<p>y</p>", str(tmp_path / "b.html"))
    assert read(tmp_path / "b.html").endswith("<p>y</p></body></html>")
    # A blank href counts as missing; a real one satisfies the check.
    engine.document_css_href = "  "
    with pytest.raises(ValueError, match=message):
        engine.emit_html("", str(tmp_path / "c.html"))
    engine.document_css_href = "s.css"
    assert 'href="s.css"' in engine.emit_html("", str(tmp_path / "c.html"))


def test_emit_css_joins_asset_css(tmp_path):
    e = q.PdfEngine()
    assert e.emit_css("  \n", str(tmp_path / "plain.css")) == "  \n"
    asset = tmp_path / "asset.css"
    asset.write_text(".a { color: red }")
    bundle = q.AssetBundle()
    bundle.add_file(str(asset), "css")
    e.register_bundle(bundle)
    out = tmp_path / "x" / "y.css"
    assert e.emit_css(" \t", str(out)) == ".a { color: red }"
    assert e.emit_css("p{}", str(out)) == ".a { color: red }\n\np{}"
    assert read(out) == ".a { color: red }\n\np{}"


def test_io_errors_and_argument_errors(engine, tmp_path):
    blocker = tmp_path / "file"
    blocker.write_text("")
    with pytest.raises(ValueError, match="^io error: "):
        engine.emit_html("", str(blocker / "a.html"))
    with pytest.raises(ValueError, match="^io error: "):
        engine.emit_css("", str(blocker / "a.css"))
    with pytest.raises(TypeError, match="^argument 'wrap_document': "):
        engine.emit_html("", str(tmp_path / "a.html"), 1)
    with pytest.raises(TypeError, match="^argument 'css_path': "):
        engine.emit_artifacts("", "", str(tmp_path / "a.html"), None)
    assert not os.path.exists(tmp_path / "a.html")


def test_rewrite_replaces_an_existing_file_whole(engine, tmp_path):
    path = tmp_path / "a.html"
    path.write_text("x" * 10000)
    engine.document_css_href = "s.css"
    text = engine.emit_html("<p>x</p>", str(path), wrap_document=True)
    assert read(path) == text


def test_path_with_nul_is_refused_not_truncated(engine, tmp_path):
    cut = tmp_path / "a"
    with pytest.raises(ValueError, match="^io error: path contains a NUL byte$"):
        engine.emit_html("", str(cut) + "\0.html")
    with pytest.raises(ValueError, match="^io error: path contains a NUL byte$"):
        engine.emit_css("", str(cut) + "\0.css")
    with pytest.raises(ValueError, match="^io error: path contains a NUL byte$"):
        engine.emit_artifacts("", "", str(tmp_path / "ok.html"), str(cut) + "\0.css")
    # The name was not cut at the NUL, and the HTML was not written alone.
    assert os.listdir(tmp_path) == []
