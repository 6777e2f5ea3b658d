"""PNG images of the pages of existing PDF files, in memory and as files."""

import os
import threading

import pytest

import _quirevane as q
from pdf_raster_support import PNG_SIGNATURE, decode_png, pages_pdf, png_size, raw_pdf

RED_CORNER = b"1 0 0 rg 0 0 100 50 re f"
BLUE_CORNER = b"0 0 1 rg 200 100 100 50 re f"
TWO_SIZES = [(b"0 0 200 100", RED_CORNER), (b"0 0 300 150", BLUE_CORNER)]


@pytest.fixture
def two_sizes(tmp_path):
    path = tmp_path / "two.pdf"
    path.write_bytes(pages_pdf(TWO_SIZES))
    return str(path)


def ten_pages(tmp_path):
    path = tmp_path / "ten.pdf"
    path.write_bytes(pages_pdf([(b"0 0 36 36", b"0 g 0 0 %d 36 re f" % (i + 1)) for i in range(10)]))
    return str(path)


@pytest.mark.parametrize(
    "dpi, sizes",
    [
        (72, [(200, 100), (300, 150)]),
        # 200 pt at 150 dpi is 416.67 pixels: rounded, not cut.
        (150, [(417, 208), (625, 313)]),
        (0, [(417, 208), (625, 313)]),
    ],
)
def test_each_page_is_a_png_of_its_own_size(two_sizes, dpi, sizes):
    images = q.PdfEngine().render_finalized_pdf_image_pages(two_sizes, dpi=dpi)
    assert isinstance(images, list) and all(isinstance(i, bytes) for i in images)
    assert [i[:8] for i in images] == [PNG_SIGNATURE] * 2
    assert [png_size(i) for i in images] == sizes


def test_default_dpi_is_150(two_sizes):
    engine = q.PdfEngine()
    assert engine.render_finalized_pdf_image_pages(two_sizes) == engine.render_finalized_pdf_image_pages(two_sizes, 150)


def test_content_lands_in_page_order(two_sizes):
    first, second = (decode_png(i) for i in q.PdfEngine().render_finalized_pdf_image_pages(two_sizes, dpi=72))
    # PDF space is bottom-up: the red corner is at the bottom left of page 1,
    # the blue one at the top right of page 2.
    assert first.pixel(10, 90) == (255, 0, 0)
    assert first.pixel(150, 10) == (255, 255, 255)
    assert second.pixel(290, 10) == (0, 0, 255)
    assert second.pixel(10, 140) == (255, 255, 255)


def test_our_own_files_round_trip(tmp_path):
    # A registered face is embedded, so the text is drawn without system fonts.
    engine = q.PdfEngine(font_dirs=["/usr/share/fonts/truetype/dejavu"])
    path = tmp_path / "ours.pdf"
    html = "<div style='break-after:page'>First page</div><div>Second page</div>"
    engine.render_pdf_to_file(html, "body { font-family: 'DejaVu Sans'; font-size: 40pt }", str(path))
    images = engine.render_finalized_pdf_image_pages(str(path), dpi=36)
    assert len(images) == 2
    for image in images:
        pixels = decode_png(image)
        assert (pixels.width, pixels.height) == (298, 421)  # A4
        assert any(v < 128 for v in pixels.rgb), "the text is drawn"
    # The engine's own page settings play no part in a finalized file.
    other = q.PdfEngine(font_dirs=["/usr/share/fonts/truetype/dejavu"], page_width=300.0, page_height=200.0, header_each="a header")
    assert other.render_finalized_pdf_image_pages(str(path), dpi=36) == images


def test_same_pixels_on_every_run_and_thread(tmp_path):
    path = ten_pages(tmp_path)
    engine = q.PdfEngine()
    expected = engine.render_finalized_pdf_image_pages(path, dpi=72)
    results = [None] * 4

    def work(i):
        results[i] = engine.render_finalized_pdf_image_pages(path, dpi=72)

    threads = [threading.Thread(target=work, args=(i,)) for i in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert results == [expected] * 4


NOT_A_PDF = b"just some text, no PDF here\n"
PAGELESS = raw_pdf([b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [] /Count 0 >>"])


@pytest.mark.parametrize(
    "name, data, message",
    [
        ("missing.pdf", None, "io error: No such file or directory"),
        ("a_directory", "dir", "io error: Is a directory"),
        ("text.pdf", NOT_A_PDF, "invalid configuration: pdf raster error: "),
        ("empty.pdf", b"", "invalid configuration: pdf raster error: "),
        ("pageless.pdf", PAGELESS, "invalid configuration: pdf raster error: no pages"),
    ],
)
def test_file_errors_are_value_errors(tmp_path, name, data, message):
    path = tmp_path / name
    if data == "dir":
        path.mkdir()
    elif data is not None:
        path.write_bytes(data)
    engine = q.PdfEngine()
    with pytest.raises(ValueError) as info:
        engine.render_finalized_pdf_image_pages(str(path))
    assert str(info.value).startswith(message)
    out = tmp_path / "out" / "nested"
    with pytest.raises(ValueError) as info:
        engine.render_finalized_pdf_image_pages_to_dir(str(path), str(out))
    assert str(info.value).startswith(message)
    # Nothing is written, not even the directory, when no image results.
    assert not (tmp_path / "out").exists()


def test_pixel_sizes_out_of_range_are_value_errors(two_sizes):
    with pytest.raises(ValueError, match="^invalid configuration: pixel dimension out of range: "):
        q.PdfEngine().render_finalized_pdf_image_pages(two_sizes, dpi=4294967295)


@pytest.mark.parametrize(
    "kwargs, error",
    [
        ({"dpi": None}, TypeError),
        ({"dpi": -1}, OverflowError),
        ({"dpi": 2**32}, OverflowError),
        ({"dpi": "72"}, TypeError),
    ],
)
def test_argument_errors_render_nothing(tmp_path, two_sizes, kwargs, error):
    engine = q.PdfEngine()
    with pytest.raises(error):
        engine.render_finalized_pdf_image_pages(two_sizes, **kwargs)
    with pytest.raises(error):
        engine.render_finalized_pdf_image_pages_to_dir(two_sizes, str(tmp_path / "out"), **kwargs)
    assert not (tmp_path / "out").exists()
    with pytest.raises(TypeError):
        engine.render_finalized_pdf_image_pages(b"/bytes/path.pdf")


@pytest.mark.parametrize(
    "stem, prefix",
    [
        ("omitted", "render"),
        (None, "render"),
        ("", "render"),
        ("  \t", "render"),
        ("book", "book"),
        (" spaced ", " spaced "),  # used untrimmed
    ],
)
def test_files_are_named_after_the_stem(tmp_path, two_sizes, stem, prefix):
    engine = q.PdfEngine()
    out = tmp_path / "a" / "b"  # missing parents are created
    if stem == "omitted":
        paths = engine.render_finalized_pdf_image_pages_to_dir(two_sizes, str(out), 72)
    else:
        paths = engine.render_finalized_pdf_image_pages_to_dir(two_sizes, str(out), 72, stem)
    assert paths == [os.path.join(str(out), prefix + "_page%d.png" % n) for n in (1, 2)]
    assert all(isinstance(p, str) for p in paths)
    images = engine.render_finalized_pdf_image_pages(two_sizes, 72)
    assert [open(p, "rb").read() for p in paths] == images
    assert sorted(os.listdir(out)) == sorted(os.path.basename(p) for p in paths)


def test_page_numbers_have_no_leading_zeros_and_other_files_stay(tmp_path):
    out = tmp_path / "out"
    out.mkdir()
    (out / "render_page11.png").write_bytes(b"left from before")
    (out / "render_page3.png").write_bytes(b"replaced")
    paths = q.PdfEngine().render_finalized_pdf_image_pages_to_dir(ten_pages(tmp_path), out_dir=str(out), dpi=72)
    assert [os.path.basename(p) for p in paths] == ["render_page%d.png" % n for n in range(1, 11)]
    assert (out / "render_page11.png").read_bytes() == b"left from before"
    assert (out / "render_page3.png").read_bytes()[:8] == PNG_SIGNATURE
    # Page n draws a bar n points wide.
    widths = [sum(1 for x in range(36) if decode_png(open(p, "rb").read()).pixel(x, 18) == (0, 0, 0)) for p in paths]
    assert widths == list(range(1, 11))


def test_an_output_directory_that_is_a_file_is_an_io_error(tmp_path, two_sizes):
    blocker = tmp_path / "blocker"
    blocker.write_bytes(b"")
    with pytest.raises(ValueError, match="^io error: "):
        q.PdfEngine().render_finalized_pdf_image_pages_to_dir(two_sizes, str(blocker / "sub"))
