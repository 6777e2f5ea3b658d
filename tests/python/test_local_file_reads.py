"""Local files named by a document are read at most once per render, and
judged by their first bytes before the rest is read. Measured with the
bytes this process reads (rchar of /proc/self/io)."""

import os
import zlib

import pytest

import _quirevane as q


def bytes_read():
    with open("/proc/self/io") as f:
        for line in f:
            if line.startswith("rchar:"):
                return int(line.split()[1])
    raise AssertionError("no rchar")


def read_during(html):
    engine = q.PdfEngine()
    engine.render_pdf("<p>warm</p>", "")
    before = bytes_read()
    engine.render_pdf(html, "")
    return bytes_read() - before


def noisy_png(width, height):
    """A PNG whose pixel data does not compress (so the file is big)."""
    raw = b"".join(b"\0" + os.urandom(width * 3) for _ in range(height))

    def chunk(kind, data):
        return (
            len(data).to_bytes(4, "big") + kind + data + (zlib.crc32(kind + data) & 0xFFFFFFFF).to_bytes(4, "big")
        )

    ihdr = width.to_bytes(4, "big") + height.to_bytes(4, "big") + bytes([8, 2, 0, 0, 0])
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(raw, 0)) + chunk(b"IEND", b"")


@pytest.fixture(scope="module")
def files(tmp_path_factory):
    d = tmp_path_factory.mktemp("files")
    big = d / "library.so"
    big.write_bytes(b"\x7fELF" + b"\0" * (40 << 20))
    photo = d / "photo.png"
    photo.write_bytes(noisy_png(1200, 1200))
    drawing = d / "drawing.svg"
    drawing.write_text('<svg xmlns="http://www.w3.org/2000/svg" width="4" height="4"><!--' + "x" * (4 << 20) + "--></svg>")
    return {"big": str(big), "photo": str(photo), "drawing": str(drawing)}


def ten_references(source):
    return (
        "".join('<img src="%s" width="20" height="20">' % source for _ in range(5))
        + '<ul style="list-style-image: url(%s)"><li>a</li><li>b</li><li>c</li></ul>' % source
        + '<div style="width:20px;height:20px;background-image:url(%s)"></div>' % source
        + '<img src="file://%s">' % source
    )


@pytest.mark.parametrize(
    "name, whole_reads",
    [
        ("big", 0),  # not an image: only its first bytes
        ("photo", 1),  # an image: its size from the first bytes, the pixels once for the PDF
        ("drawing", 1),  # SVG: its text once
    ],
)
def test_each_file_is_read_at_most_once_per_render(files, name, whole_reads):
    size = os.path.getsize(files[name])
    read = read_during(ten_references(files[name]))
    # The references to one file (img, file URI, list marker, background)
    # read it once whole at most, plus a few first-byte looks.
    assert read <= whole_reads * size + (2 << 20), (read, size)
