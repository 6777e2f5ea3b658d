"""Document properties, register_bundle, the asset classes and the asset
module functions."""

import http.server
import os
import re
import socket
import threading
import time
import urllib.request

import pytest

from child_process import run_child

import _quirevane as q

DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"


# --- properties and document_metadata ---


def test_new_engine_metadata():
    e = q.PdfEngine(document_lang="en", document_title="T")
    assert e.document_metadata() == {
        "document_lang": "en",
        "document_title": "T",
        "document_css_href": None,
        "document_css_source_path": None,
        "document_css_media": "all",
        "document_css_required": False,
    }
    assert list(e.document_metadata()) == [
        "document_lang",
        "document_title",
        "document_css_href",
        "document_css_source_path",
        "document_css_media",
        "document_css_required",
    ]


@pytest.mark.parametrize(
    "prop, value, stored",
    [
        ("document_css_href", "   ", None),
        ("document_css_href", "\u3000 a.css \n", "a.css"),
        ("document_css_media", " print ", "print"),
        ("document_css_media", None, None),
        ("document_css_source_path", "src/x.css", "src/x.css"),
        ("document_lang", "", ""),
        ("document_lang", " de ", " de "),
        ("document_title", None, None),
    ],
)
def test_setters_store_and_trim(prop, value, stored):
    e = q.PdfEngine(document_title="x")
    setattr(e, prop, value)
    assert getattr(e, prop) == stored
    assert e.document_metadata()[prop] == stored


def test_lang_and_title_reach_the_pdf():
    e = q.PdfEngine()
    e.document_title = "Quarterly"
    e.document_lang = "de-CH"
    pdf = e.render_pdf("<p>x</p>", "")
    assert b"Quarterly" in pdf and b"de-CH" in pdf


@pytest.mark.parametrize("prop", ["document_lang", "document_title", "document_css_href", "document_css_required"])
def test_delete_raises_and_keeps_the_value(prop):
    e = q.PdfEngine(document_title="kept")
    before = getattr(e, prop)
    with pytest.raises(AttributeError, match="^can't delete attribute$"):
        delattr(e, prop)
    assert getattr(e, prop) == before


def test_setter_type_errors_name_value():
    e = q.PdfEngine()
    with pytest.raises(TypeError) as info:
        e.document_css_required = 1
    assert str(info.value) == "argument 'value': 'int' object cannot be converted to 'bool'"
    with pytest.raises(TypeError, match="^argument 'value': "):
        e.document_lang = 5
    e.document_css_required = True
    assert e.document_css_required is True


def test_failed_rebuild_leaves_settings_getters_and_engine_unchanged(tmp_path):
    # The debug log's directory disappears after construction: the next
    # rebuild cannot open the log again and fails.
    logs = tmp_path / "logs"
    logs.mkdir()
    e = q.PdfEngine(debug=True, debug_out=str(logs / "d.log"), document_title="old")
    pdf = e.render_pdf("<p>x</p>", "")
    (logs / "d.log").unlink()
    logs.rmdir()
    with pytest.raises(ValueError, match="^io error: "):
        e.document_title = "new"
    assert e.document_title == "old"
    assert e.document_metadata()["document_title"] == "old"
    css = tmp_path / "a.css"
    css.write_text("p { color: red }")
    bundle = q.AssetBundle()
    bundle.add_file(str(css), "css")
    with pytest.raises(ValueError, match="^io error: "):
        e.register_bundle(bundle)
    # Neither the title nor the bundle reached the engine in use.
    assert e.render_pdf("<p>x</p>", "") == pdf
    # Once the directory is back, the stored settings build again.
    logs.mkdir()
    e.document_lang = "en"
    assert (e.document_title, e.document_lang) == ("old", "en")
    assert e.render_pdf("<p>x</p>", "") != pdf


def write(tmp_path, name, data):
    p = tmp_path / name
    p.write_bytes(data if isinstance(data, bytes) else data.encode())
    return str(p)


def test_register_bundle_replaces_the_previous_assets(tmp_path):
    e = q.PdfEngine()
    html = "<p class='x'>x</p>"
    plain = e.render_pdf(html, "")
    a = q.AssetBundle()
    a.add_file(write(tmp_path, "a.css", ".x { color: #ff0000 }"), "css")
    b = q.AssetBundle()
    b.add_file(write(tmp_path, "b.css", ".x { color: #0000ff }"), "css")
    e.register_bundle(a)
    with_a = e.render_pdf(html, "")
    e.register_bundle(b)
    with_b = e.render_pdf(html, "")
    assert len({plain, with_a, with_b}) == 3
    e.register_bundle(a)
    assert e.render_pdf(html, "") == with_a
    e.register_bundle(q.AssetBundle())
    assert e.render_pdf(html, "") == plain
    with pytest.raises(TypeError, match="^argument 'bundle': "):
        e.register_bundle("a.css")


# --- asset classes ---


def test_asset_kind_attributes_and_parsing(tmp_path):
    assert [q.AssetKind.Css, q.AssetKind.Font, q.AssetKind.Image, q.AssetKind.Pdf, q.AssetKind.Svg,
            q.AssetKind.Other] == ["css", "font", "image", "pdf", "svg", "other"]
    path = write(tmp_path, "f.ttf", open(DEJAVU, "rb").read())
    for kind in [" Font ", "FONT", q.AssetKind.Font]:
        assert q.vendored_asset(path, kind).info()["kind"] == "font"
    with pytest.raises(ValueError) as info:
        q.vendored_asset(path, 'fo"nts\t')
    assert str(info.value) == 'unknown asset kind: "fo\\"nts\\t" (expected css|font|image|pdf|svg|other)'


@pytest.mark.parametrize(
    "source, name, expected",
    [
        ("/dir/", None, "remote_asset"),
        ("/b.css?v=2", None, "b.css?v=2"),
        ("/b.css", "", ""),
        ("/b.css", "given", "given"),
    ],
)
def test_remote_name_derivation(server, source, name, expected):
    asset = q.AssetBundle().add_file(server + source, "css", name, remote=True)
    assert asset.info()["name"] == expected


def test_local_name_derivation(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    (tmp_path / "sub").mkdir()
    (tmp_path / "sub" / "f.css").write_text("a{}")
    (tmp_path / "back\\slash.css").write_text("a{}")
    bundle = q.AssetBundle()
    assert bundle.add_file("sub/f.css", "css").info()["name"] == "f.css"
    assert bundle.add_file(str(tmp_path / "sub" / "f.css"), "css").info()["name"] == "f.css"
    # A backslash separates too.
    assert bundle.add_file("back\\slash.css", "css").info()["name"] == "slash.css"
    assert [i["source"] for i in bundle.assets_info()] == ["sub/f.css", str(tmp_path / "sub" / "f.css"), "back\\slash.css"]


def test_local_names_and_info_order(tmp_path):
    sub = tmp_path / "sub"
    sub.mkdir()
    (sub / "i.png").write_bytes(b"\x89PNG....")
    bundle = q.AssetBundle()
    a = bundle.add_file(str(sub / "i.png"), "image", trusted=True)
    info = a.info()
    assert list(info) == ["name", "kind", "bytes", "trusted", "source"]
    assert info == {"name": "i.png", "kind": "image", "bytes": 8, "trusted": True, "source": str(sub / "i.png")}
    bundle.add(a)
    assert [i["name"] for i in bundle.assets_info()] == ["i.png", "i.png"]
    named = bundle.add_file(str(sub / "i.png"), "image", "")
    assert named.info()["name"] == ""


def test_font_checks(tmp_path):
    good = write(tmp_path, "Good.TTF", open(DEJAVU, "rb").read())
    info = q.vendored_asset(good, "font").info()
    assert "DejaVu" in info["font"] and list(info)[-1] == "font"
    # The extension is refused before the file is opened: it does not exist.
    with pytest.raises(ValueError, match=r"^unsupported font format \(expected \.ttf or \.otf\)$"):
        q.vendored_asset(str(tmp_path / "missing.woff2"), "font")
    with pytest.raises(ValueError, match=r"^unsupported font format"):
        q.vendored_asset("https://example.invalid/font", "font")
    bad = write(tmp_path, "bad.otf", b"not a font at all")
    with pytest.raises(ValueError, match=r"^invalid font data \(unable to parse\)$"):
        q.vendored_asset(bad, "font")
    bundle = q.AssetBundle()
    with pytest.raises(ValueError):
        bundle.add_file(bad, "font")
    assert bundle.assets_info() == []


def test_local_read_errors_do_not_hang(tmp_path):
    with pytest.raises(ValueError):
        q.vendored_asset("/dev/zero", "other")
    fifo = tmp_path / "fifo"
    os.mkfifo(fifo)
    with pytest.raises(ValueError):
        q.vendored_asset(str(fifo), "css")
    with pytest.raises(ValueError, match=r"os error 2"):
        q.vendored_asset(str(tmp_path / "nope.css"), "css")
    # A capitalised scheme is a local path.
    with pytest.raises(ValueError, match=r"os error"):
        q.vendored_asset("HTTPS://example.invalid/a.css", "css")


def test_css_join(tmp_path):
    bundle = q.AssetBundle()
    bundle.add_file(write(tmp_path, "empty.css", ""), "css")
    bundle.add_file(write(tmp_path, "b.css", "b{}"), "css")
    assert bundle.css() == "b{}"
    bundle.add_file(write(tmp_path, "img.png", "zz"), "image")
    bundle.add_file(write(tmp_path, "bad.css", b"c{}\xff"), "css")
    assert bundle.css() == "b{}\n\nc{}\ufffd"
    assert q.AssetBundle().css() == ""


class _Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        body = b"p { color: green }" if self.path.endswith(".css") else b"\x00\x01"
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


@pytest.fixture
def server():
    httpd = http.server.HTTPServer(("127.0.0.1", 0), _Handler)
    t = threading.Thread(target=httpd.serve_forever, daemon=True)
    t.start()
    yield "http://127.0.0.1:%d" % httpd.server_address[1]
    httpd.shutdown()
    httpd.server_close()


def test_remote_assets_through_a_local_server(server):
    url = server + "/styles/site.css"
    with pytest.raises(ValueError, match=r"^remote asset disabled \(set remote=True to fetch\)$"):
        q.vendored_asset(url, "css")
    a = q.vendored_asset(url, "css", remote=True)
    assert a.info() == {"name": "site.css", "kind": "css", "bytes": 18, "trusted": False, "source": url}
    body = q.fetch_asset(url)
    assert body == b"p { color: green }"
    assert q.vendored_asset(server + "/", "other", remote=True).info()["name"] == "remote_asset"
    # A remote font skips the extension check and is judged by parsing.
    with pytest.raises(ValueError, match=r"^invalid font data"):
        q.vendored_asset(server + "/font.woff2", "font", remote=True)


@pytest.fixture
def raw_server():
    """A TCP server on 127.0.0.1 whose connections are served by the given
    function (each in its own thread); yields a function to start it."""
    servers = []

    def start(serve):
        listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        listener.bind(("127.0.0.1", 0))
        listener.listen(8)
        stop = threading.Event()

        def accept():
            while not stop.is_set():
                try:
                    conn, _ = listener.accept()
                except OSError:
                    return
                threading.Thread(target=serve, args=(conn, stop), daemon=True).start()

        threading.Thread(target=accept, daemon=True).start()
        servers.append((listener, stop))
        return "http://127.0.0.1:%d/asset.css" % listener.getsockname()[1]

    yield start
    for listener, stop in servers:
        stop.set()
        listener.close()


def _silent(conn, stop):
    # Accepts the request and never answers.
    stop.wait(60)
    conn.close()


def _endless(conn, stop):
    # A body without a length that never ends.
    conn.recv(65536)
    try:
        conn.sendall(b"HTTP/1.0 200 OK\r\nContent-Type: text/css\r\n\r\n")
        block = b"/* */" * 200000
        while not stop.is_set():
            conn.sendall(block)
    except OSError:
        pass
    conn.close()


@pytest.fixture
def short_timeout(monkeypatch):
    """Checks that every open of a remote fetch asks for the 30 s timeout and
    lets the test wait only a fraction of a second instead."""
    real = urllib.request.OpenerDirector.open
    asked = []

    def open_(self, url, data=None, timeout=None):
        asked.append(timeout)
        return real(self, url, data, 0.3)

    monkeypatch.setattr(urllib.request.OpenerDirector, "open", open_)
    return asked


FETCHES = {
    "fetch_asset": lambda url: q.fetch_asset(url),
    "vendored_asset": lambda url: q.vendored_asset(url, "css", remote=True),
    "add_file": lambda url: q.AssetBundle().add_file(url, "css", remote=True),
}


@pytest.mark.parametrize("fetch", FETCHES.values(), ids=FETCHES.keys())
def test_remote_fetch_from_a_silent_server_times_out(raw_server, short_timeout, fetch):
    url = raw_server(_silent)
    with pytest.raises(TimeoutError, match=r"^remote asset fetch timed out after 30 seconds: " + re.escape(url)):
        fetch(url)
    assert short_timeout == [30.0]


def _trickle(conn, stop):
    # A complete header, then a body that comes one byte at a time, each
    # well within the per-read timeout.
    conn.recv(65536)
    try:
        conn.sendall(b"HTTP/1.0 200 OK\r\nContent-Type: text/css\r\nContent-Length: 100000\r\n\r\n")
        for _ in range(100000):
            if stop.wait(0.02):
                break
            conn.sendall(b"a")
    except OSError:
        pass
    conn.close()


@pytest.fixture
def fast_clock(monkeypatch):
    """The interpreter's monotonic clock running 400 times as fast, so that
    the fetch deadline passes after a fraction of a second."""
    real = time.monotonic
    start = real()
    monkeypatch.setattr(time, "monotonic", lambda: start + (real() - start) * 400)


@pytest.mark.parametrize("fetch", FETCHES.values(), ids=FETCHES.keys())
def test_remote_fetch_from_a_trickling_server_stops_at_the_deadline(raw_server, fast_clock, fetch):
    url = raw_server(_trickle)
    with pytest.raises(TimeoutError, match=r"^remote asset fetch exceeded its deadline of 120 seconds: " + re.escape(url)):
        fetch(url)


def _trickle_headers(conn, stop):
    # A status line, then header lines that come one byte at a time and
    # never end, each byte well within the per-read timeout.
    conn.recv(65536)
    try:
        conn.sendall(b"HTTP/1.0 200 OK\r\n")
        while not stop.wait(0.02):
            conn.sendall(b"X")
    except OSError:
        pass
    conn.close()


def _short_body(conn, stop):
    # Announces 1000 bytes, sends 10 and closes.
    conn.recv(65536)
    try:
        conn.sendall(b"HTTP/1.0 200 OK\r\nContent-Length: 1000\r\n\r\n0123456789")
    except OSError:
        pass
    conn.close()


@pytest.mark.parametrize("fetch", FETCHES.values(), ids=FETCHES.keys())
def test_remote_fetch_whose_headers_trickle_stops_at_the_deadline(raw_server, fast_clock, fetch):
    url = raw_server(_trickle_headers)
    with pytest.raises(TimeoutError, match=r"^remote asset fetch exceeded its deadline of 120 seconds: " + re.escape(url)):
        fetch(url)


@pytest.mark.parametrize("fetch", FETCHES.values(), ids=FETCHES.keys())
def test_remote_body_shorter_than_its_length_is_an_error(raw_server, fetch):
    url = raw_server(_short_body)
    with pytest.raises(ValueError, match=r"^remote asset incomplete: received 10 of 1000 bytes: " + re.escape(url)):
        fetch(url)


@pytest.mark.parametrize("fetch", FETCHES.values(), ids=FETCHES.keys())
def test_remote_fetch_of_an_endless_body_stops_at_the_size_cap(raw_server, fetch):
    url = raw_server(_endless)
    with pytest.raises(ValueError, match=r"^remote asset exceeds the size limit of 268435456 bytes: "):
        fetch(url)


_REDIRECT_CHILD = r"""
import socket, threading, urllib.error
import _quirevane as q

def listen(serve):
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(8)
    def accept():
        while True:
            conn, _ = listener.accept()
            threading.Thread(target=serve, args=(conn,), daemon=True).start()
    threading.Thread(target=accept, daemon=True).start()
    return listener.getsockname()[1]

# An FTP server that accepts and never greets: a client waits for ever.
silent = listen(lambda conn: threading.Event().wait())

def redirect_to(location):
    def serve(conn):
        conn.recv(65536)
        conn.sendall(b"HTTP/1.0 302 Found\r\nLocation: " + location.encode() + b"\r\nContent-Length: 0\r\n\r\n")
        conn.close()
    return "http://127.0.0.1:%d/asset.css" % listen(serve)

def body(conn):
    conn.recv(65536)
    conn.sendall(b"HTTP/1.0 200 OK\r\nContent-Length: 7\r\n\r\na { b }")
    conn.close()

ftp = "ftp://127.0.0.1:%d/asset.css" % silent
fetches = {
    "fetch_asset": lambda url: q.fetch_asset(url),
    "vendored_asset": lambda url: q.vendored_asset(url, "css", remote=True).info()["bytes"],
    "add_file": lambda url: q.AssetBundle().add_file(url, "css", remote=True).info()["bytes"],
}
urls = [ftp, redirect_to(ftp), redirect_to("file:///etc/hostname"),
        redirect_to("http://127.0.0.1:%d/next.css" % listen(body))]
for name, fetch in fetches.items():
    for url in urls:
        if name != "fetch_asset" and url == ftp:
            continue
        try:
            print(name, "ok", fetch(url))
        except Exception as e:
            print(name, type(e).__name__, e)
"""


def test_remote_fetch_refuses_schemes_outside_the_deadline(tmp_path):
    # FTP (asked for, or redirected to) would wait for a silent server for
    # ever: it is refused before any connection; a redirect goes only to
    # HTTP or HTTPS (urllib itself refuses one to a file), and one to HTTP is
    # still followed.
    done = run_child("", _REDIRECT_CHILD, tmp_path, timeout=60)
    assert done.returncode == 0, done.stderr[-3000:]
    refused = "URLError <urlopen error unsupported URL scheme: %s>"
    to_file = "HTTPError HTTP Error 302: Found - Redirection to url 'file:///etc/hostname' is not allowed"
    expected = []
    for name in ("fetch_asset", "vendored_asset", "add_file"):
        if name == "fetch_asset":
            expected.append(name + " " + refused % "ftp")
        expected += [name + " " + refused % "ftp", name + " " + to_file]
        expected.append(name + " ok " + ("b'a { b }'" if name == "fetch_asset" else "7"))
    assert done.stdout.splitlines() == expected


def test_module_functions():
    f = q.build_features()
    assert f == {"schema": "quirevane.build_features.v1", "python": True, "svg_raster": True}
    f["python"] = False
    assert q.build_features()["python"] is True
    assert q.concat_css(["a{}", "b{}"]) == "a{}\nb{}"
    assert q.concat_css(("a{}",)) == "a{}"
    assert q.concat_css([]) == ""
    for bad in ["a{}", 5, ["a", 1]]:
        with pytest.raises(TypeError, match="^argument 'parts': "):
            q.concat_css(bad)
    with pytest.raises(TypeError, match="^argument 'url': "):
        q.fetch_asset(5)
    with pytest.raises(TypeError, match="^argument 'asset': "):
        q.AssetBundle().add("x")
    names = q.__all__
    assert names.index("build_features") < names.index("vendored_asset") < names.index("fetch_asset") < names.index(
        "concat_css"
    )
