#!/usr/bin/python3
"""Times an Indic story through the Python module: N paragraphs of
Devanagari (Hindi) and N of Tamil text, alternating, in the Noto Sans faces
of Debian's fonts-noto-core, rendered to a PDF in memory under the `none`
and the tagged `pdfua1` profile (clusters whose glyphs cannot spell their
text carry replacement text in every profile). One warm engine per profile;
prints the median wall time of REPEAT renders after one warm-up render, and
the pages.

    indic_story.py [--build DIR] [--paragraphs N] [--repeat N] [--json]

DIR is the build folder holding _quirevane (build-bench by default, a
Release build with -DQV_BUILD_BENCH=ON).
"""

import argparse
import json
import os
import re
import statistics
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
NOTO = "/usr/share/fonts/truetype/noto"
FACES = ("NotoSansDevanagari-Regular.ttf", "NotoSansTamil-Regular.ttf")

# Words with conjuncts, reordered vowel signs and split vowels, so that the
# shaper reorders, ligates and splits glyphs in every line.
HINDI = ("प्रिय हिन्दी भाषा में क्षेत्र की प्रगति स्वतंत्रता कृषि विद्यार्थी "
         "राष्ट्र संस्कृति श्रद्धा द्वार ज्ञान पत्र कार्यक्रम").split()
TAMIL = ("தமிழ் மொழி கொண்டு பெண்கள் கோவில் நூல் சொற்கள் வௌவால் "
         "கை பௌத்தம் ஸ்ரீ க்ஷேத்திரம் தொழில் மக்கள் நிலம்").split()

CSS = """
@page { size: A4; margin: 20mm }
body { font-size: 11pt; line-height: 1.4 }
.hi { font-family: 'Noto Sans Devanagari' }
.ta { font-family: 'Noto Sans Tamil' }
p { margin: 0 0 6pt 0 }
"""


def paragraph(words, seed, count=40):
    return " ".join(words[(seed * 5 + i * 7) % len(words)] for i in range(count))


def story(paragraphs):
    parts = ["<!doctype html><html lang='hi'><head><title>Indic story</title></head><body>"]
    for i in range(paragraphs):
        parts.append("<p class='hi'>%s</p>" % paragraph(HINDI, i))
        parts.append("<p class='ta' lang='ta'>%s</p>" % paragraph(TAMIL, i))
    parts.append("</body></html>")
    return "\n".join(parts)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(ROOT, "build-bench"))
    parser.add_argument("--paragraphs", type=int, default=500)
    parser.add_argument("--repeat", type=int, default=7)
    parser.add_argument("--json", action="store_true")
    args = parser.parse_args()
    missing = [f for f in FACES if not os.path.exists(os.path.join(NOTO, f))]
    if missing:
        sys.exit("indic_story.py: %s not found in %s (install fonts-noto-core)" % (", ".join(missing), NOTO))
    sys.path.insert(0, os.path.abspath(args.build))
    import _quirevane as q

    html = story(args.paragraphs)
    results = []
    for profile in ("none", "pdfua1"):
        options = {"font_dirs": [NOTO], "document_title": "Indic story", "document_lang": "hi"}
        if profile != "none":
            options["pdf_profile"] = profile
        engine = q.PdfEngine(**options)
        pdf = engine.render_pdf(html, CSS)
        pages = len(re.findall(rb"/Type\s*/Page\b", pdf))
        times = []
        for _ in range(args.repeat):
            start = time.perf_counter()
            engine.render_pdf(html, CSS)
            times.append(time.perf_counter() - start)
        results.append({"profile": profile, "paragraphs": 2 * args.paragraphs, "pages": pages,
                        "median_ms": statistics.median(times) * 1000.0,
                        "min_ms": min(times) * 1000.0})
    if args.json:
        print(json.dumps(results, indent=2))
        return
    for r in results:
        print("%-7s %5d paragraphs %4d pages  median %8.1f ms  (min %.1f)" %
              (r["profile"], r["paragraphs"], r["pages"], r["median_ms"], r["min_ms"]))


if __name__ == "__main__":
    main()
