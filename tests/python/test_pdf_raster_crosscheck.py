"""Pages of existing PDF files drawn by us and by independent renderers at
150 dpi: the mean channel difference stays under 3 and no 16x16 block is
off by 64 or more on average, so nothing is missing or moved and only
anti-aliasing, hinting and image smoothing differ.

Our images are made in a separate process with the Liberation fonts as
the system fonts, for the files whose fonts are not usable as embedded."""

import base64
import os
import shutil
import struct
import subprocess
import sys
import zlib

import pytest

import _quirevane as q
from pdf_raster_support import decode_png, decode_ppm, difference, pages_pdf, stream

LIBERATION = "/usr/share/fonts/truetype/liberation2"
DEJAVU = "/usr/share/fonts/truetype/dejavu"
DPI = 150


def rgba_png(width, height, pixel):
    raw = b"".join(b"\0" + b"".join(bytes(pixel(x, y)) for x in range(width)) for y in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b"")


QUADRANTS = base64.b64encode(
    rgba_png(32, 32, lambda x, y: (255 * (x < 16), 255 * (y < 16), 128, 255 if x + y < 40 else 60))
).decode()

SHAPES_SVG = (
    "<svg width='200' height='100'><rect x='10' y='10' width='80' height='50' fill='green'/>"
    "<circle cx='150' cy='50' r='40' fill='orange' stroke='black' stroke-width='3'/></svg>"
    "<svg width='100' height='50'><rect x='10' y='10' width='80' height='30' fill='red' opacity='0.5'/></svg>"
)

# (name, html, css, extra engine options): our writer's output.
OUR_DOCUMENTS = [
    ("text", "<p style='font-size:20pt'>Quirevane raster text</p>"
             "<p>small second line of text, 10pt, with more words</p>", "", {}),
    ("turned_text", "<p style='font-size:16pt;transform:rotate(-20deg);margin-top:60px'>Turned text line</p>"
                    "<p style='color:#c03;opacity:0.6;font-size:14pt'>Translucent red</p>", "", {}),
    ("dashes", "<div style='border:3px dashed #c00;height:40px'></div>"
               "<div style='border:4px dotted #06c;height:40px;margin-top:10px'></div>"
               "<div style='border-top:5px double black;margin-top:8px'></div>", "", {}),
    ("shadings", "<div style='height:60px;background:linear-gradient(90deg,#06f,red,yellow)'></div>"
                 "<div style='height:80px;margin-top:10px;background:radial-gradient(circle,white,#009)'></div>",
     "", {}),
    ("soft_masks", "<img src='data:image/png;base64,%s' style='width:120px;height:120px'>"
                   "<div style='opacity:0.5;background:blue;width:100px;height:30px'></div>" % QUADRANTS, "", {}),
    ("forms", SHAPES_SVG, "", {"svg_form_xobjects": True, "reuse_xobjects": True}),
]

# A page written by hand: scaled line widths and dashes, v and y curves,
# axial and stitched radial shadings, a form with its own matrix and BBox
# whose colour must not leak, turned and mirrored images, a stencil mask
# in the fill colour, an indexed image, device CMYK, and a media box whose
# origin is not at zero.
RAW_CONTENT = b"""1 0 0 1 50 50 cm
0.1 0 0 0.1 0 0 cm 10 w 1 0 0 RG 600 2300 m 1400 2500 l S
[40 20] 0 d 0 0 1 RG 600 2100 m 1400 2300 l S [] 0 d
10 0 0 10 0 0 cm
q 0 0.5 0 RG 3 w 160 230 m 200 290 240 230 v 260 200 280 260 y S Q
q 20 150 120 50 re W n /Ax sh Q
q 160 150 100 60 re W n /Rad sh Q
q 0.8 0.8 0 rg /Fm Do 270 20 20 20 re f Q
q 40 0 0 40 60 40 cm /Im Do Q
q 28.28 28.28 -28.28 28.28 150 60 cm /Im Do Q
q -40 0 0 40 260 40 cm /Im Do Q
q 0 0.6 0 rg 30 0 0 30 20 80 cm /Mk Do Q
q 30 0 0 30 60 90 cm /Ix Do Q
q 0 0 0 0.5 k 20 20 30 30 re f 1 0 0 0 k 20 20 m 50 50 l 20 50 l h f Q
"""


def raw_file():
    rgb = bytes(v for y in range(8) for x in range(8) for v in ((255, 0, 0) if (x // 4 + y // 4) % 2 else (0, 0, 255)))
    mask = bytes(0b11110000 if y < 4 else 0b00001111 for y in range(8))
    indexed = b"".join((0b00000000_01010101 if y < 4 else 0b10101010_11111111).to_bytes(2, "big") for y in range(8))
    axial = b"<< /FunctionType 2 /Domain [0 1] /C0 [0 0.5 1] /C1 [1 0 0] /N 1 >>"
    stitched = (b"<< /FunctionType 3 /Domain [0 1] /Bounds [0.4] /Encode [0 1 0 1] /Functions ["
                b"<< /FunctionType 2 /Domain [0 1] /C0 [1 1 1] /C1 [1 1 0] /N 1 >>"
                b" << /FunctionType 2 /Domain [0 1] /C0 [1 1 0] /C1 [0 0 0.6] /N 1 >>] >>")
    resources = (
        b"<< /Shading << /Ax << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [20 0 140 0] /Extend [true true]"
        b" /Function " + axial + b" >> /Rad << /ShadingType 3 /ColorSpace /DeviceRGB /Coords [210 180 0 210 180 40]"
        b" /Extend [true true] /Function " + stitched + b" >> >> /XObject << /Fm 5 0 R /Im 6 0 R /Mk 7 0 R /Ix 8 0 R >> >>"
    )
    form = stream(b"/Type /XObject /Subtype /Form /BBox [0 0 40 40] /Matrix [1 0 0 1 200 100] /Resources << >>",
                  b"1 0 0 rg 20 w -10 -10 80 80 re f 0 0 1 rg 10 10 20 20 re f")
    image = stream(b"/Type /XObject /Subtype /Image /Width 8 /Height 8 /ColorSpace /DeviceRGB /BitsPerComponent 8"
                   b" /Filter /FlateDecode", zlib.compress(rgb))
    stencil = stream(b"/Type /XObject /Subtype /Image /Width 8 /Height 8 /ImageMask true /BitsPerComponent 1", mask)
    palette = stream(b"/Type /XObject /Subtype /Image /Width 8 /Height 8 /BitsPerComponent 2"
                     b" /ColorSpace [/Indexed /DeviceRGB 3 <ff000000ff000000ffffff00>]", indexed)
    return pages_pdf([(b"50 50 350 360", RAW_CONTENT)], resources=resources,
                     extra_objects=[form, image, stencil, palette])


POSTSCRIPT = b"""%!PS
<< /PageSize [300 200] >> setpagedevice
/Helvetica findfont 18 scalefont setfont
20 150 moveto (Ghostscript wrote this) show
/Times-Roman findfont 12 scalefont setfont
20 120 moveto (A serif line of smaller text, 12 points.) show
0.8 0.1 0.1 setrgbcolor 20 20 120 60 rectfill
0 0 1 setrgbcolor 3 setlinewidth [6 3] 0 setdash 160 20 moveto 280 80 lineto stroke
0 0.6 0 setrgbcolor newpath 220 60 30 0 360 arc fill
showpage
"""


def tool(name):
    return shutil.which(name)


@pytest.fixture(scope="module")
def files(tmp_path_factory):
    """name -> path of every file to compare; files whose writer is not
    installed are missing."""
    base = tmp_path_factory.mktemp("crosscheck")
    out = {}
    for name, html, css, options in OUR_DOCUMENTS:
        engine = q.PdfEngine(font_dirs=[DEJAVU], page_width=300.0, page_height=200.0, margin=10.0, **options)
        path = base / (name + ".pdf")
        engine.render_pdf_to_file(html, "body { font-family: 'DejaVu Sans' }" + css, str(path))
        out[name] = path
    out["hand_written"] = base / "hand_written.pdf"
    out["hand_written"].write_bytes(raw_file())
    if tool("pdftocairo"):
        for name in ("text", "forms", "hand_written"):
            copy = base / ("cairo_" + name + ".pdf")
            subprocess.run(["pdftocairo", "-pdf", str(out[name]), str(copy)], check=True, capture_output=True)
            out["cairo_" + name] = copy
    if tool("ps2pdf"):
        source = base / "page.ps"
        source.write_bytes(POSTSCRIPT)
        # The fonts are embedded (as bare CFF programs, which are drawn with
        # the system fonts): a base font without Widths is laid out at half
        # its size per character and would not compare.
        path = base / "ghostscript.pdf"
        subprocess.run(["ps2pdf", "-dPDFSETTINGS=/prepress", "-dEmbedAllFonts=true", str(source), str(path)],
                       check=True, capture_output=True)
        out["ghostscript"] = path
    return out


@pytest.fixture(scope="module")
def ours(files):
    """name -> our first page image, made in one child process."""
    script = (
        "import _quirevane as q, sys\n"
        "for path in sys.argv[1:]:\n"
        "    open(path + '.png', 'wb').write(q.PdfEngine().render_finalized_pdf_image_pages(path, %d)[0])\n" % DPI
    )
    env = {k: v for k, v in os.environ.items() if not k.startswith("QUIREVANE_")}
    env.update({"QUIREVANE_FONT_DIR": LIBERATION, "PYTHONPATH": os.path.dirname(q.__file__)})
    paths = [str(p) for p in files.values()]
    done = subprocess.run([sys.executable, "-c", script] + paths, env=env, capture_output=True, text=True,
                          timeout=300)
    assert done.returncode == 0, done.stderr
    return {name: decode_png(open(str(path) + ".png", "rb").read()) for name, path in files.items()}


def pdftoppm(path, out):
    subprocess.run(["pdftoppm", "-r", str(DPI), "-f", "1", "-singlefile", str(path), str(out)], check=True,
                   capture_output=True)
    return decode_ppm(open(str(out) + ".ppm", "rb").read())


def mutool(path, out):
    subprocess.run(["mutool", "draw", "-q", "-r", str(DPI), "-o", str(out) + ".ppm", str(path), "1"], check=True,
                   capture_output=True)
    return decode_ppm(open(str(out) + ".ppm", "rb").read())


RENDERERS = {"pdftoppm": pdftoppm, "mutool": mutool}
NAMES = [d[0] for d in OUR_DOCUMENTS] + ["hand_written", "cairo_text", "cairo_forms", "cairo_hand_written",
                                         "ghostscript"]


@pytest.mark.parametrize("renderer", sorted(RENDERERS))
@pytest.mark.parametrize("name", NAMES)
def test_pages_agree_with_independent_renderers(files, ours, tmp_path, name, renderer):
    if not tool(renderer):
        pytest.skip(renderer + " is not installed")
    if name not in files:
        pytest.skip("the writer of %s is not installed" % name)
    reference = RENDERERS[renderer](files[name], tmp_path / name)
    image = ours[name]
    assert (image.width, image.height) == (reference.width, reference.height)
    mean, worst = difference(image, reference)
    assert mean < 3.0 and worst < 64.0, (name, renderer, mean, worst)
