"""Helpers of the tests that rasterise existing PDF files: hand-written
pages over the raw PDF builder, a small PNG and PNM reader, and pixel
comparisons."""

import struct
import zlib

from pdf_fixtures import raw_pdf, stream  # noqa: F401  (stream is used by the tests through this module)

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


def pages_pdf(pages, resources=b"<< >>", extra_objects=()):
    """A PDF of pages given as (media box text, content bytes); objects
    after the pages (numbered from 3 + 2 * len(pages)) come from
    `extra_objects`, so resources can refer to them."""
    kids = b" ".join(b"%d 0 R" % (3 + 2 * i) for i in range(len(pages)))
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>",
               b"<< /Type /Pages /Kids [" + kids + b"] /Count %d >>" % len(pages)]
    for i, (box, content) in enumerate(pages):
        objects.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [" + box + b"] /Resources " + resources
                       + b" /Contents %d 0 R >>" % (4 + 2 * i))
        objects.append(stream(b"", content))
    objects.extend(extra_objects)
    return raw_pdf(objects)


class Image:
    """Straight RGB pixels, rows from the top."""

    def __init__(self, width, height, rgb):
        self.width = width
        self.height = height
        self.rgb = rgb

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.rgb[i:i + 3])


def png_size(data):
    assert data[:8] == PNG_SIGNATURE
    assert data[12:16] == b"IHDR"
    return struct.unpack(">II", data[16:24])


def _unfilter(raw, width, height, bpp):
    stride = width * bpp
    out = bytearray(stride * height)
    prev = bytearray(stride)
    pos = 0
    for y in range(height):
        ftype = raw[pos]
        line = bytearray(raw[pos + 1:pos + 1 + stride])
        pos += 1 + stride
        if ftype == 1:
            for i in range(bpp, stride):
                line[i] = (line[i] + line[i - bpp]) & 0xFF
        elif ftype == 2:
            line = bytearray((a + b) & 0xFF for a, b in zip(line, prev))
        elif ftype == 3:
            for i in range(stride):
                left = line[i - bpp] if i >= bpp else 0
                line[i] = (line[i] + ((left + prev[i]) >> 1)) & 0xFF
        elif ftype == 4:
            for i in range(stride):
                a = line[i - bpp] if i >= bpp else 0
                b = prev[i]
                c = prev[i - bpp] if i >= bpp else 0
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[i] = (line[i] + pred) & 0xFF
        else:
            assert ftype == 0, "unknown PNG filter %d" % ftype
        out[y * stride:(y + 1) * stride] = line
        prev = line
    return out


def decode_png(data):
    """8-bit RGB or RGBA, not interlaced (what the rasteriser writes); alpha
    is composited on white."""
    width, height = png_size(data)
    depth, colour, _, _, interlace = data[24:29]
    assert depth == 8 and colour in (2, 6) and interlace == 0, (depth, colour, interlace)
    pos = 8
    idat = bytearray()
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        if kind == b"IDAT":
            idat += data[pos + 8:pos + 8 + length]
        pos += 12 + length
    bpp = 3 if colour == 2 else 4
    pixels = _unfilter(zlib.decompress(bytes(idat)), width, height, bpp)
    if bpp == 3:
        return Image(width, height, bytes(pixels))
    rgb = bytearray(width * height * 3)
    for i in range(width * height):
        r, g, b, a = pixels[4 * i:4 * i + 4]
        rgb[3 * i] = (r * a + 255 * (255 - a) + 127) // 255
        rgb[3 * i + 1] = (g * a + 255 * (255 - a) + 127) // 255
        rgb[3 * i + 2] = (b * a + 255 * (255 - a) + 127) // 255
    return Image(width, height, bytes(rgb))


def decode_ppm(data):
    """A binary P6 file with a maximum value of 255."""
    fields = []
    pos = 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos) + 1
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    assert fields[0] == b"P6" and fields[3] == b"255", fields
    width, height = int(fields[1]), int(fields[2])
    pos += 1
    return Image(width, height, data[pos:pos + width * height * 3])


def difference(a, b, block=16):
    """(mean channel difference, worst mean difference of a block x block
    square) over the area both images cover."""
    width, height = min(a.width, b.width), min(a.height, b.height)
    bw = (width + block - 1) // block
    bh = (height + block - 1) // block
    sums = [0] * (bw * bh)
    counts = [0] * (bw * bh)
    total = 0
    for y in range(height):
        ra = a.rgb[y * a.width * 3:(y * a.width + width) * 3]
        rb = b.rgb[y * b.width * 3:(y * b.width + width) * 3]
        if ra == rb:
            row = (y // block) * bw
            for bx in range(bw):
                counts[row + bx] += 3 * (min(width, (bx + 1) * block) - bx * block)
            continue
        row = (y // block) * bw
        for bx in range(bw):
            x0, x1 = bx * block * 3, min(width, (bx + 1) * block) * 3
            s = sum(abs(p - q) for p, q in zip(ra[x0:x1], rb[x0:x1]))
            sums[row + bx] += s
            counts[row + bx] += x1 - x0
            total += s
    worst = max(s / c for s, c in zip(sums, counts) if c)
    return total / (width * height * 3), worst
