"""Running out of memory is a MemoryError, never a crash: each case runs in
its own interpreter under an address-space limit and must end with its
result or a clean MemoryError (exit status 0, a known last line)."""

import textwrap

import pytest

from child_process import run_child


def run_limited(code, tmp_path, limit_mb=None, headroom_mb=None):
    """Runs `code` in a fresh interpreter after `import _quirevane as q`,
    under an address-space limit: `limit_mb` in all, or `headroom_mb` above
    what the interpreter holds once the module is imported. Returns the last
    line the child printed."""
    prelude = textwrap.dedent(
        f"""
        import resource
        import _quirevane as q
        limit_mb, headroom_mb = {limit_mb!r}, {headroom_mb!r}
        if headroom_mb is not None:
            with open("/proc/self/status") as status:
                vm = next(int(l.split()[1]) for l in status if l.startswith("VmSize:"))
            limit = (vm << 10) + (headroom_mb << 20)
        else:
            limit = limit_mb << 20
        resource.setrlimit(resource.RLIMIT_AS, (limit, limit))

        def outcome(call):
            try:
                call()
                return "ok"
            except MemoryError:
                return "MemoryError"
            except Exception as e:
                return "%s: %s" % (type(e).__name__, e)
        """
    )
    done = run_child(prelude, code, tmp_path, timeout=300)
    assert done.returncode == 0, (done.returncode, done.stderr[-3000:])
    return done.stdout.strip().splitlines()[-1]


@pytest.mark.parametrize("limit_mb", [250, 320, 400])
def test_parser_out_of_memory_is_a_memory_error(tmp_path, limit_mb):
    out = run_limited(
        """
        html = "<div>x</div>" * 1000000
        print(outcome(lambda: q.PdfEngine().render_pdf(html, "")))
        """,
        tmp_path,
        limit_mb=limit_mb,
    )
    assert out == "MemoryError"


def test_parallel_batch_out_of_memory_is_a_memory_error(tmp_path):
    # Each document alone runs out of memory under this limit (as in the
    # parser case above), so the batch must too, with or without workers.
    out = run_limited(
        """
        docs = ["<div>x</div>" * 1000000] * 8
        print(outcome(lambda: q.PdfEngine().render_pdf_batch_parallel(docs, "")))
        """,
        tmp_path,
        limit_mb=320,
    )
    assert out == "MemoryError"


def test_workers_that_cannot_start_leave_the_calling_thread_to_do_the_work(tmp_path):
    # So little room that the pool's thread stacks cannot be had: the
    # parallel methods still finish on the calling thread or say MemoryError.
    out = run_limited(
        """
        e = q.PdfEngine()
        docs = ["<p>document %d</p>" % i for i in range(16)]
        results = [
            outcome(lambda: e.render_pdf_batch_parallel(docs, "")),
            outcome(lambda: e.render_pdf_batch_to_file_parallel(docs, "", "out.pdf")),
            outcome(lambda: e.render_pdf_batch_to_file_parallel_with_page_data(docs, "", "out2.pdf")),
        ]
        print(",".join(results))
        """,
        tmp_path,
        headroom_mb=6,
    )
    assert set(out.split(",")) <= {"ok", "MemoryError"}, out


def test_png_encoding_out_of_memory_is_a_memory_error(tmp_path):
    # Growing page images under a fixed limit: each either encodes or runs
    # out of memory; none reports running out as a fault of the image.
    out = run_limited(
        """
        e = q.PdfEngine()
        seen = []
        for dpi in (100, 150, 200, 250, 300):
            seen.append(outcome(lambda: e.render_image_pages("<p>x</p>", "@page { size: 40in 40in }", dpi)))
        print("|".join(seen))
        """,
        tmp_path,
        headroom_mb=600,
    )
    results = out.split("|")
    assert "MemoryError" in results, results
    for r in results:
        assert r == "ok" or r == "MemoryError" or ("out of memory" not in r and r.startswith("ValueError")), results


RENDER_METHODS = {
    "render_pdf": "e.render_pdf(html, '')",
    "render_pdf_batch_parallel": "e.render_pdf_batch_parallel([html] * 4, '')",
    "render_pdf_with_page_data": "e.render_pdf_with_page_data(html, '')",
    "pagination_trace": "e.export_render_time_pagination_trace(html, '')",
    # Every paragraph on one page: a content stream long enough for the
    # DEFLATE encoder's parallel pipeline.
    "render_pdf_one_long_stream": "e.render_pdf(html, '@page { size: 150in 150in } p { font-size: 2px; margin: 0 }')",
}


@pytest.mark.parametrize("headroom_mb", [48, 64, 128])
@pytest.mark.parametrize("method", RENDER_METHODS)
def test_every_render_method_ends_with_a_result_or_memory_error(tmp_path, method, headroom_mb):
    # Worker threads run out of memory mid-document: the first exception a
    # thread throws, and its first use of a library, must not end the
    # process (the child's exit status is checked by run_limited). Page
    # images are left out: the rasteriser can still fail inside its own
    # scan converter when memory runs out at the wrong moment.
    out = run_limited(
        f"""
        html = "".join("<p>Paragraph %d lorem ipsum dolor sit amet, consectetur.</p>" % i for i in range(3000))
        e = q.PdfEngine()
        print(outcome(lambda: {RENDER_METHODS[method]}))
        """,
        tmp_path,
        headroom_mb=headroom_mb,
    )
    assert out in ("ok", "MemoryError")


@pytest.mark.parametrize("headroom_mb", [150, 250])
def test_svg_raster_fallback_under_a_limit_ends_with_a_result_or_memory_error(tmp_path, headroom_mb):
    # The rasteriser behind the fallback ends the process when it cannot
    # allocate or start a thread: it is only called with room to spare
    # (where the room is checked and then taken by others between the check
    # and the call, it can still fail).
    out = run_limited(
        """
        svg = ('<svg width="400" height="400"><text y="100" font-size="40">Hi there</text>'
               '<rect width="300" height="300" fill="red" opacity=".5"/></svg>')
        html = "".join("<p>para %d</p>%s" % (i, svg) for i in range(20))
        e = q.PdfEngine(svg_raster_fallback=True)
        print(outcome(lambda: e.render_pdf(html, "")))
        """,
        tmp_path,
        headroom_mb=headroom_mb,
    )
    assert out in ("ok", "MemoryError")
