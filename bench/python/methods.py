"""The verification methods and the traces built in the module, from Python.

- verify_accessibility_html and verify_paged_media_rank_html on the 1 MB,
  100-chapter document of the rule benchmarks, against the *_artifacts
  methods on the same files (those run the same rule run and report but
  write no temporary files). The builders alone are timed by
  qv_bench_a11y_report (BM_A11yRulesAndReport, BM_PmrAuditsAndReport):
  frame and temporary files = the method's time minus that figure.
- the structure, asset-resolution, typography-drift and region
  text-alignment traces on the justified DejaVu Serif story of the layout
  benchmarks (400 paragraphs of 95 words, A4, 36 pt margins: 61 pages),
  each against render_pdf of the same document (the asset trace also on
  the story with one img element). A trace method renders the
  document itself but writes no PDF, so its time minus render_pdf is
  negative. Each is shown over the structure trace method, whose builder
  costs well under 1 ms; qv_bench_a11y_report (BM_StoryTraceBuilder) times
  each builder alone over the rendered document.

Medians of REPEATS runs after a warm-up.

Usage: PYTHONPATH=<build> python3 bench/python/methods.py
"""

import os
import statistics
import tempfile
import time

import _quirevane

REPEATS = 11
FONT_DIR = "/usr/share/fonts/truetype/dejavu"


def chapter(n):
    i = str(n)
    s = f"<section id='page-{i}' aria-labelledby='h-{i}'><h2 id='h-{i}'>Chapter {i}</h2>\n"
    for p in range(12):
        s += (
            f"<p>Paragraph {p} of chapter {i}: the quarterly figures are summarised below in the table and the "
            f"chart, with <a href='#note-{i}'>notes on method</a> and <em>emphasis</em> where the wording needs "
            "it. Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor incididunt.</p>\n"
        )
    s += f"<table><caption>Results {i}</caption><thead><tr>"
    s += "".join(f"<th scope='col'>Column {c}</th>" for c in range(5))
    s += "</tr></thead><tbody>"
    for r in range(12):
        s += f"<tr><th scope='row'>Row {r}</th>" + "".join(f"<td>{r * c + n}.00</td>" for c in range(4)) + "</tr>"
    s += "</tbody></table>\n"
    s += (
        f"<figure><img src='chart{i}.png' alt='Bar chart of quarterly sales by region for chapter {i}'>"
        f"<figcaption>Quarterly sales by region, chapter {i}</figcaption></figure>\n"
    )
    s += (
        f"<form><label for='f{i}'>Name</label><input id='f{i}' type='text'>"
        "<label>Amount <input type='number' aria-invalid='false'></label><select aria-label='Choice'>"
        "<option>a</option><option selected>b</option></select><textarea aria-label='Notes'></textarea>"
        "<button type='submit'>Send</button></form>\n"
    )
    s += f"<dl><dt>Term</dt><dd>Definition of the term used in chapter {i}.</dd><dt>Other</dt><dd>More.</dd></dl>\n"
    s += "<ul>" + "".join(f"<li><a href='/c/{i}/{l}'>Related item {l}</a></li>" for l in range(6))
    s += f"</ul><p id='note-{i}'>Notes for chapter {i}.</p></section>\n"
    return s


def hundred_pages():
    s = (
        "<!doctype html><html lang='en'><head><title>Report</title>"
        "<link rel='stylesheet' href='report.css'></head><body><main>\n"
    )
    n = 0
    while n < 100 or len(s) < 1_000_000:
        s += chapter(n)
        n += 1
    return s + "</main></body></html>"


REPORT_CSS = "body { font-family: 'DejaVu Serif'; font-size: 11pt; line-height: 1.35 }\n"

POOL = (
    "the of and a in to layout paragraph justified river stone lantern meadow harbour ember orchard willow "
    "compass saffron granite beneath northern copper silent morning across valley"
).split()


def story_words(seed):
    return " ".join(POOL[(seed * 131 + i * 17 + i * i) % len(POOL)] for i in range(95))


STORY_HTML = "<html><body>" + "".join(f"<p>{story_words(i)}</p>" for i in range(400)) + "</body></html>"
STORY_CSS = (
    "@page { size: A4; margin: 36pt }\n"
    "body { margin: 0 }\n"
    "p { font-family: 'DejaVu Serif'; font-size: 11pt; line-height: 14.85pt; text-align: justify; margin: 0 }\n"
)


def median_ms(fn):
    fn()
    times = []
    for _ in range(REPEATS):
        t = time.perf_counter()
        fn()
        times.append(time.perf_counter() - t)
    return statistics.median(times) * 1e3


def stage_files(directory, html, css):
    """Writes and removes the two files as the verification methods do."""
    paths = []
    for suffix, text in ((".html", html), (".css", css)):
        path = os.path.join(directory, f"quirevane_bench_stage_{time.time_ns()}{suffix}")
        fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_NOFOLLOW, 0o600)
        with os.fdopen(fd, "wb") as f:
            f.write(text.encode("utf-8"))
        paths.append(path)
    for path in paths:
        os.unlink(path)


def pdf_page_count(pdf):
    return pdf.count(b"/Type /Page") - pdf.count(b"/Type /Pages")


def main():
    engine = _quirevane.PdfEngine(font_dirs=[FONT_DIR] if os.path.isdir(FONT_DIR) else [])
    html = hundred_pages()
    print(f"verification document: {len(html)} bytes; medians of {REPEATS}")
    with tempfile.TemporaryDirectory(prefix="qv_methods_bench_") as tmp:
        html_path = os.path.join(tmp, "doc.html")
        css_path = os.path.join(tmp, "doc.css")
        with open(html_path, "w", encoding="utf-8") as f:
            f.write(html)
        with open(css_path, "w", encoding="utf-8") as f:
            f.write(REPORT_CSS)
        pairs = [
            (
                "verify_accessibility",
                lambda: engine.verify_accessibility_html(html, REPORT_CSS),
                lambda: engine.verify_accessibility_artifacts(html_path, css_path),
            ),
            (
                "verify_paged_media_rank",
                lambda: engine.verify_paged_media_rank_html(html, REPORT_CSS),
                lambda: engine.verify_paged_media_rank_artifacts(html_path, css_path),
            ),
        ]
        stage_ms = median_ms(lambda: stage_files(tempfile.gettempdir(), html, REPORT_CSS))
        print(f"two temporary files written and removed from Python: {stage_ms:.2f} ms")
        for name, from_text, from_files in pairs:
            text_ms = median_ms(from_text)
            files_ms = median_ms(from_files)
            print(
                f"{name}_html: {text_ms:.2f} ms; {name}_artifacts: {files_ms:.2f} ms; "
                f"difference {text_ms - files_ms:+.2f} ms"
            )

    pdf = engine.render_pdf(STORY_HTML, STORY_CSS)
    render_ms = median_ms(lambda: engine.render_pdf(STORY_HTML, STORY_CSS))
    print(f"story: {pdf_page_count(pdf)} pages; render_pdf {render_ms:.1f} ms")
    traces = [
        "export_render_time_structure_trace",
        "export_render_time_asset_resolution_trace",
        "export_render_time_typography_drift_trace",
        "export_render_time_region_text_alignment_trace",
    ]
    times = {}
    for name in traces:
        method = getattr(engine, name)
        times[name] = median_ms(lambda: method(STORY_HTML, STORY_CSS))
    # The structure builder is a walk of the command lists (well under 1 ms),
    # so the structure trace method stands for the render it shares with the
    # others.
    base = times[traces[0]]
    for name in traces:
        extra = times[name] - base
        print(
            f"{name}: {times[name]:.1f} ms ({times[name] / render_ms * 100:.0f}% of render_pdf); "
            f"over the structure trace {extra:+.1f} ms ({extra / render_ms * 100:+.1f}% of render_pdf; aim <= 10%)"
        )
    # A document without an image tag needs no parse of its own for the
    # asset trace; one image tag brings the parse back.
    with_image = STORY_HTML.replace("<body>", "<body><img src='missing.png'>", 1)
    base = median_ms(lambda: engine.export_render_time_structure_trace(with_image, STORY_CSS))
    asset = median_ms(lambda: engine.export_render_time_asset_resolution_trace(with_image, STORY_CSS))
    print(
        f"with one img: export_render_time_asset_resolution_trace {asset:.1f} ms, over the structure trace "
        f"{asset - base:+.1f} ms ({(asset - base) / render_ms * 100:+.1f}% of render_pdf)"
    )

if __name__ == "__main__":
    main()
