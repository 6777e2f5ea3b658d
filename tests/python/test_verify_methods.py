"""The four verification methods: argument handling, the staged temporary
files of the html forms, the artifact reads and the order of the errors."""

import hashlib
import json
import os
import re
import shutil
import subprocess
import sys
import textwrap

import pytest

import _quirevane as q

HTML = "<!doctype html><html lang='en'><head><title>T</title></head><body><p>x</p></body></html>"
PREFIXES = ("quirevane_a11y_verify_", "quirevane_pmr_")


@pytest.fixture
def engine():
    return q.PdfEngine()


@pytest.fixture
def tmpdir_env(tmp_path, monkeypatch):
    """A private temporary directory for the staged files."""
    d = tmp_path / "tmp"
    d.mkdir()
    monkeypatch.setenv("TMPDIR", str(d))
    return d


def staged_left(d):
    return [n for n in os.listdir(d) if n.startswith(PREFIXES)]


def strings(value):
    if isinstance(value, dict):
        for v in value.values():
            yield from strings(v)
    elif isinstance(value, (list, tuple)):
        for v in value:
            yield from strings(v)
    elif isinstance(value, str):
        yield value


def staged_paths(report):
    return sorted({s for s in strings(report) if any(p in s for p in PREFIXES)})


def normalized(report):
    """The report without the values that change between calls: the staged
    paths and the time stamps."""

    def walk(v, key=""):
        if isinstance(v, dict):
            return {k: walk(x, k) for k, x in v.items()}
        if isinstance(v, list):
            return [walk(x) for x in v]
        if isinstance(v, str) and any(p in v for p in PREFIXES):
            return "<staged>"
        if "generated_at" in key or key.endswith("_unix_ms"):
            return "<time>"
        return v

    return walk(report)


A11Y_HTML = "verify_accessibility_html"
PMR_HTML = "verify_paged_media_rank_html"
A11Y_FILES = "verify_accessibility_artifacts"
PMR_FILES = "verify_paged_media_rank_artifacts"


# --- staged files of the html forms ---


@pytest.mark.parametrize(
    "method, kwargs, error",
    [
        (A11Y_HTML, {}, None),
        (PMR_HTML, {}, None),
        (A11Y_HTML, {"mode": "bogus"}, ValueError),
        (PMR_HTML, {"pagination_trace_summary": []}, ValueError),
        (PMR_HTML, {"diagnostic_signals": {"page_count_mismatch": 1}}, TypeError),
        (A11Y_HTML, {"pagination_trace_summary": {"page_count": "x"}}, TypeError),
        (A11Y_HTML, {"render_preview_png_path": "/nonexistent/preview.png"}, None),
    ],
)
def test_no_staged_file_is_left(engine, tmpdir_env, method, kwargs, error):
    call = getattr(engine, method)
    if error is None:
        report = call(HTML, "p { color: red }", **kwargs)
        # The report names the staged files, which are gone now.
        paths = staged_paths(report)
        assert paths and all(os.path.dirname(p) == str(tmpdir_env) for p in paths)
        assert not any(os.path.exists(p) for p in paths)
    else:
        with pytest.raises(error):
            call(HTML, "", **kwargs)
    assert staged_left(tmpdir_env) == []


def test_error_order_of_the_html_forms(engine, tmp_path, monkeypatch):
    # The temporary directory cannot be written: accessibility parses its
    # inputs first, the paged-media form writes first.
    monkeypatch.setenv("TMPDIR", str(tmp_path / "missing"))
    with pytest.raises(ValueError, match="^pagination_trace_summary must be a dict when supplied$"):
        engine.verify_accessibility_html(HTML, pagination_trace_summary=[1])
    with pytest.raises(ValueError, match="^diagnostic_signals must be a dict when supplied$"):
        engine.verify_accessibility_html(HTML, diagnostic_signals="x")
    with pytest.raises(ValueError) as info:
        engine.verify_accessibility_html(HTML)
    assert str(info.value) == "failed to write temp html for verification: No such file or directory (os error 2)"
    with pytest.raises(ValueError) as info:
        engine.verify_paged_media_rank_html(HTML, pagination_trace_summary=[1])
    assert str(info.value) == "failed to write temp html for PMR verification: No such file or directory (os error 2)"


def test_invalid_mode_only_for_accessibility(engine, tmpdir_env):
    with pytest.raises(ValueError) as info:
        engine.verify_accessibility_html(HTML, "", "strict", "bogus")
    assert str(info.value) == "invalid mode bogus (expected off|warn|error)"
    with pytest.raises(ValueError, match="^invalid mode  Nope  "):
        engine.verify_accessibility_html(HTML, mode=" Nope ")
    assert staged_left(tmpdir_env) == []
    # The paged-media gate takes an unknown mode as "error". A document
    # without language or title fails audits, so the modes differ.
    bare = "<p>x</p>"
    gates = {m: dict(engine.verify_paged_media_rank_html(bare, mode=m)["gate"]) for m in ("bogus", "error", " WARN ", "")}
    assert [gates[m].pop("mode") for m in ("bogus", "error", " WARN ", "")] == ["bogus", "error", "warn", "error"]
    assert gates["bogus"] == gates["error"] == gates[""]
    assert gates["error"]["ok"] is False and gates["error"]["error_count"] > 0
    assert gates[" WARN "]["ok"] is True and gates[" WARN "]["error_count"] == 0
    # The accessibility builder accepts the same spellings.
    for mode in (" WARN ", "", "Off"):
        assert engine.verify_accessibility_html(bare, mode=mode)["schema"] == "quirevane.a11y.verify.v1"
    assert staged_left(tmpdir_env) == []


def test_two_calls_differ_in_paths_not_hashes(engine, tmpdir_env):
    for method in (A11Y_HTML, PMR_HTML):
        a = getattr(engine, method)(HTML, "p{}")
        b = getattr(engine, method)(HTML, "p{}")
        assert a["target"]["html_path"] != b["target"]["html_path"]
        assert a["artifacts"] == b["artifacts"]
        assert normalized(a) == normalized(b)


def test_staged_names_follow_the_pattern(engine, tmpdir_env):
    report = engine.verify_paged_media_rank_html(HTML)
    names = sorted(os.path.basename(p) for p in staged_paths(report))
    m = re.fullmatch(r"quirevane_pmr_(\d+)_(\d+)\.css", names[0])
    assert m and int(m.group(1)) == os.getpid()
    assert names[1] == names[0][: -len(".css")] + ".html"
    report = engine.verify_accessibility_html(HTML)
    assert all(
        re.fullmatch(r"quirevane_a11y_verify_%d_\d+\.(html|css)" % os.getpid(), os.path.basename(p))
        for p in staged_paths(report)
    )


def test_staged_files_hold_the_texts_byte_for_byte(engine, tmp_path, tmpdir_env):
    html = "<p>caf\u00e9 \U0001F600</p>"
    css = "p::after { content: '\u2713' }"
    (tmp_path / "a.html").write_bytes(html.encode())
    (tmp_path / "a.css").write_bytes(css.encode())
    expected = {
        "html_hash": "sha256:" + hashlib.sha256(html.encode()).hexdigest(),
        "css_hash": "sha256:" + hashlib.sha256(css.encode()).hexdigest(),
    }
    for staged, files in ((A11Y_HTML, A11Y_FILES), (PMR_HTML, PMR_FILES)):
        r1 = getattr(engine, staged)(html, css)
        r2 = getattr(engine, files)(str(tmp_path / "a.html"), str(tmp_path / "a.css"))
        for r in (r1, r2):
            assert {k: r["artifacts"][k] for k in expected} == expected


# --- None and omitted, counts ---


def test_none_means_omitted(engine, tmp_path):
    h, c = tmp_path / "a.html", tmp_path / "a.css"
    h.write_text(HTML)
    c.write_text("")
    base = normalized(engine.verify_accessibility_artifacts(str(h), str(c)))
    nones = dict.fromkeys(
        ["render_preview_png_path", "a11y_report", "claim_evidence", "pagination_trace_summary", "diagnostic_signals"]
    )
    assert normalized(engine.verify_accessibility_artifacts(str(h), str(c), **nones)) == base
    pmr_nones = dict.fromkeys(
        [
            "overflow_count",
            "known_loss_count",
            "source_page_count",
            "render_page_count",
            "review_queue_items",
            "pagination_trace_summary",
            "diagnostic_signals",
        ]
    )
    base = normalized(engine.verify_paged_media_rank_artifacts(str(h), str(c)))
    assert normalized(engine.verify_paged_media_rank_artifacts(str(h), str(c), **pmr_nones)) == base
    assert normalized(engine.verify_paged_media_rank_artifacts(str(h), str(c), "strict", "error")) == base


def test_optional_inputs_reach_the_reports(engine, tmp_path, tmpdir_env):
    h, c = tmp_path / "a.html", tmp_path / "a.css"
    h.write_text(HTML)
    c.write_text("")
    extras = {"pagination_trace_summary": {"page_count": 3, "split_count": None},
              "diagnostic_signals": {"page_count_mismatch": True}}
    reports = [
        engine.verify_accessibility_html(HTML, **extras),
        engine.verify_accessibility_artifacts(str(h), str(c), **extras),
        engine.verify_paged_media_rank_html(HTML, **extras),
        engine.verify_paged_media_rank_artifacts(str(h), str(c), **extras),
    ]
    for r in reports:
        assert r["pagination_trace_summary"] == {"page_count": 3}
        assert r["diagnostic_signals"] == {"page_count_mismatch": True}
    assert "pmr.layout.page_count_guard" in reports[3]["gate"]["failed_audit_ids"]
    # A preview that cannot be read records the contrast check as not run.
    seed = "qv.a11y.contrast.minimum_render_seed"
    plain = engine.verify_accessibility_artifacts(str(h), str(c))
    with_preview = engine.verify_accessibility_artifacts(str(h), str(c), render_preview_png_path=str(tmp_path / "no.png"))
    assert seed not in {f["rule_id"] for f in plain["findings"]}
    assert {f["rule_id"]: f["verdict"] for f in with_preview["findings"]}[seed] == "manual_needed"


def test_counts_accept_64_bit_signed_values(engine, tmpdir_env):
    r = engine.verify_paged_media_rank_html(HTML, overflow_count=-1)
    assert r["schema"] == "quirevane.pmr.v1"
    assert normalized(r) != normalized(engine.verify_paged_media_rank_html(HTML, overflow_count=5))
    engine.verify_paged_media_rank_html(HTML, review_queue_items=True, source_page_count=2**63 - 1)
    with pytest.raises(OverflowError):
        engine.verify_paged_media_rank_html(HTML, overflow_count=2**63)
    with pytest.raises(OverflowError):
        engine.verify_paged_media_rank_html(HTML, known_loss_count=-(2**63) - 1)
    with pytest.raises(TypeError, match="^argument 'render_page_count': "):
        engine.verify_paged_media_rank_html(HTML, render_page_count=1.0)
    with pytest.raises(TypeError, match="^argument 'review_queue_items': "):
        engine.verify_paged_media_rank_artifacts("a", "b", review_queue_items="3")
    assert staged_left(tmpdir_env) == []


@pytest.mark.parametrize(
    "method, kwargs, name",
    [
        (A11Y_HTML, {"html": 1}, "html"),
        (A11Y_HTML, {"html": "", "css": None}, "css"),
        (A11Y_HTML, {"html": "", "profile": None}, "profile"),
        (A11Y_HTML, {"html": "", "mode": b"warn"}, "mode"),
        (A11Y_HTML, {"html": "", "render_preview_png_path": 3}, "render_preview_png_path"),
        (A11Y_FILES, {"html_path": "a", "css_path": None}, "css_path"),
        (PMR_HTML, {"html": "", "overflow_count": "1"}, "overflow_count"),
        (PMR_FILES, {"html_path": 2, "css_path": "b"}, "html_path"),
    ],
)
def test_argument_errors_name_the_argument(engine, tmpdir_env, method, kwargs, name):
    with pytest.raises(TypeError, match="^argument '%s': " % name):
        getattr(engine, method)(**kwargs)
    assert staged_left(tmpdir_env) == []


def test_lone_surrogate_is_a_unicode_error(engine, tmpdir_env):
    with pytest.raises(UnicodeEncodeError):
        engine.verify_paged_media_rank_html(HTML, "\ud800")
    assert staged_left(tmpdir_env) == []


def test_signatures():
    pe = q.PdfEngine
    assert pe.verify_accessibility_html.__text_signature__ == (
        '($self, html, css="", profile="strict", mode="error", render_preview_png_path=None, a11y_report=None, '
        "claim_evidence=None, pagination_trace_summary=None, diagnostic_signals=None)"
    )
    assert pe.verify_paged_media_rank_artifacts.__text_signature__ == (
        '($self, html_path, css_path, profile="strict", mode="error", overflow_count=None, known_loss_count=None, '
        "source_page_count=None, render_page_count=None, review_queue_items=None, pagination_trace_summary=None, "
        "diagnostic_signals=None)"
    )


# --- artifact reads ---


def test_artifact_read_errors(engine, tmp_path):
    good = tmp_path / "good.css"
    good.write_text("")
    bad = tmp_path / "bad.css"
    bad.write_bytes(b"p { content: '\xff' }")
    html = tmp_path / "a.html"
    html.write_text(HTML)
    missing = str(tmp_path / "missing")
    cases = [
        (A11Y_FILES, str(html), str(bad), "failed to read css artifact for accessibility verification: "
         "stream did not contain valid UTF-8"),
        (PMR_FILES, str(html), str(bad), "failed to read css artifact for PMR verification: "
         "stream did not contain valid UTF-8"),
        (PMR_FILES, missing, missing, "failed to read html artifact for PMR verification: "
         "No such file or directory (os error 2)"),
        (A11Y_FILES, missing, str(good), "failed to read html artifact for accessibility verification: "
         "No such file or directory (os error 2)"),
        (A11Y_FILES, str(bad), str(good), "failed to read html artifact for accessibility verification: "
         "stream did not contain valid UTF-8"),
        (PMR_FILES, str(tmp_path), str(good), "failed to read html artifact for PMR verification: "
         "Is a directory (os error 21)"),
    ]
    for method, h, c, message in cases:
        with pytest.raises(ValueError) as info:
            getattr(engine, method)(h, c, pagination_trace_summary=[])
        assert str(info.value) == message, (method, h, c)


def test_artifact_path_with_nul_is_refused(engine, tmp_path):
    (tmp_path / "a").write_text(HTML)
    with pytest.raises(ValueError) as info:
        engine.verify_paged_media_rank_artifacts(str(tmp_path / "a") + "\0.html", str(tmp_path / "a"))
    assert str(info.value) == "failed to read html artifact for PMR verification: path contains a NUL byte"


def test_artifact_read_refuses_a_fifo(engine, tmp_path):
    fifo = tmp_path / "fifo"
    os.mkfifo(fifo)
    html = tmp_path / "a.html"
    html.write_text(HTML)
    # Reading a FIFO with no writer would block the call for ever.
    with pytest.raises(ValueError, match="^failed to read css artifact for PMR verification: not a regular file$"):
        engine.verify_paged_media_rank_artifacts(str(html), str(fifo))


def test_artifacts_are_read_in_place_and_kept(engine, tmp_path):
    r = engine.emit_artifacts("<p>x</p>", "p{}", str(tmp_path / "a.html"), str(tmp_path / "a.css"))
    before = (tmp_path / "a.html").read_bytes(), (tmp_path / "a.css").read_bytes()
    pmr = engine.verify_paged_media_rank_artifacts(r["html_path"], r["css_path"])
    assert pmr["target"] == {"html_path": r["html_path"], "css_path": r["css_path"]}
    assert pmr["artifacts"]["css_linked"] is True
    a11y = engine.verify_accessibility_artifacts(r["html_path"], r["css_path"])
    assert r["html_path"] in set(strings(a11y))
    assert ((tmp_path / "a.html").read_bytes(), (tmp_path / "a.css").read_bytes()) == before


def test_empty_html_counts_zero_bytes(engine, tmp_path, tmpdir_env):
    empty = engine.verify_paged_media_rank_html("")
    full = engine.verify_paged_media_rank_html(HTML)
    audits = lambda r: {a["audit_id"]: a["verdict"] for a in r["audits"]}  # noqa: E731
    assert audits(empty)["pmr.artifacts.html_emitted"] != audits(full)["pmr.artifacts.html_emitted"]


# --- the staged files under a controlled clock ---

SHIM = r"""
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static long ticks;

/* QV_FAKE_CLOCK=seconds: the wall clock reads that second, one nanosecond
   later at each call. */
int clock_gettime(clockid_t id, struct timespec* ts) {
  static int (*real)(clockid_t, struct timespec*);
  if (!real) real = (int (*)(clockid_t, struct timespec*))dlsym(RTLD_NEXT, "clock_gettime");
  const char* fake = getenv("QV_FAKE_CLOCK");
  if (id == CLOCK_REALTIME && fake) {
    ts->tv_sec = atol(fake);
    ts->tv_nsec = ticks++;
    return 0;
  }
  return real(id, ts);
}

/* QV_KEEP_STAGED: staged files are not removed, so they can be looked at. */
int unlink(const char* path) {
  static int (*real)(const char*);
  if (!real) real = (int (*)(const char*))dlsym(RTLD_NEXT, "unlink");
  if (getenv("QV_KEEP_STAGED") && strstr(path, "quirevane_")) return 0;
  return real(path);
}
"""


@pytest.fixture(scope="module")
def shim(tmp_path_factory):
    cc = shutil.which("cc") or shutil.which("gcc")
    if cc is None:
        pytest.skip("no C compiler for the clock shim")
    d = tmp_path_factory.mktemp("shim")
    (d / "shim.c").write_text(SHIM)
    lib = d / "shim.so"
    subprocess.run([cc, "-shared", "-fPIC", "-o", str(lib), str(d / "shim.c"), "-ldl"], check=True)
    return str(lib)


def run_shimmed(shim, tmpdir, body, **env):
    script = "import json, os, _quirevane as q\ne = q.PdfEngine()\n" + textwrap.dedent(body)
    environ = dict(os.environ, TMPDIR=str(tmpdir), **env)
    environ["LD_PRELOAD"] = " ".join(filter(None, [os.environ.get("LD_PRELOAD"), shim]))
    out = subprocess.run([sys.executable, "-c", script], env=environ, capture_output=True, text=True, timeout=120)
    assert out.returncode == 0, out.stderr
    return json.loads(out.stdout.strip().splitlines()[-1])


def test_staged_files_are_private_and_exact(shim, tmpdir_env):
    body = """
    r = e.verify_paged_media_rank_html("<p>\\u00e9</p>", "p{}")
    a = e.verify_accessibility_html("<p>a</p>")
    print(json.dumps(sorted(os.listdir(os.environ["TMPDIR"]))))
    """
    names = run_shimmed(shim, tmpdir_env, body, QV_KEEP_STAGED="1", QV_FAKE_CLOCK="1700000000")
    assert len(names) == 4
    for name in names:
        st = os.stat(tmpdir_env / name)
        assert st.st_mode & 0o777 == 0o600, name
    pmr = [n for n in names if n.startswith("quirevane_pmr_")]
    assert re.fullmatch(r"quirevane_pmr_\d+_1700000000\d{9}\.css", pmr[0])
    by_ext = {n.rsplit(".", 1)[1]: (tmpdir_env / n).read_bytes() for n in pmr}
    assert by_ext == {"html": "<p>\u00e9</p>".encode(), "css": b"p{}"}
    a11y_css = [n for n in names if n.startswith("quirevane_a11y_verify_") and n.endswith(".css")]
    assert (tmpdir_env / a11y_css[0]).read_bytes() == b""


def test_planted_symlink_is_not_followed(shim, tmpdir_env, tmp_path):
    victim = tmp_path / "victim.txt"
    victim.write_text("precious")
    # Before 1970 the nanosecond count is always 0, so the names are known.
    body = """
    pid = os.getpid()
    tmp = os.environ["TMPDIR"]
    os.symlink(os.environ["VICTIM"], os.path.join(tmp, "quirevane_pmr_%d_0.html" % pid))
    os.symlink(os.environ["VICTIM"], os.path.join(tmp, "quirevane_a11y_verify_%d_0.css" % pid))
    out = {}
    for name in ("verify_paged_media_rank_html", "verify_accessibility_html"):
        try:
            getattr(e, name)("<p>attack</p>", "p{}")
            out[name] = "ok"
        except ValueError as err:
            out[name] = str(err)
    out["left"] = sorted(os.listdir(tmp))
    out["pid"] = pid
    print(json.dumps(out))
    """
    out = run_shimmed(shim, tmpdir_env, body, QV_FAKE_CLOCK="-5", VICTIM=str(victim))
    assert out["verify_paged_media_rank_html"] == (
        "failed to write temp html for PMR verification: File exists (os error 17)"
    )
    assert out["verify_accessibility_html"] == "failed to write temp css for verification: File exists (os error 17)"
    assert victim.read_text() == "precious"
    # The planted links stay; the HTML written before the CSS collided is gone.
    pid = out["pid"]
    assert out["left"] == sorted(["quirevane_pmr_%d_0.html" % pid, "quirevane_a11y_verify_%d_0.css" % pid])


def test_taken_name_reads_the_clock_again(shim, tmpdir_env, tmp_path):
    victim = tmp_path / "victim.txt"
    victim.write_text("precious")
    body = """
    pid = os.getpid()
    tmp = os.environ["TMPDIR"]
    # Probe which nanosecond the next call would use, then take the next
    # few names: the call must skip them, never write through them.
    first = e.verify_paged_media_rank_html("<p>1</p>")["target"]["html_path"]
    n = int(first.rsplit("_", 1)[1].split(".")[0])
    for k in range(1, 6):
        os.symlink(os.environ["VICTIM"], os.path.join(tmp, "quirevane_pmr_%d_%d.html" % (pid, n + k)))
    second = e.verify_paged_media_rank_html("<p>2</p>")["target"]["html_path"]
    print(json.dumps({"first": n, "second": int(second.rsplit("_", 1)[1].split(".")[0]),
                      "left": len(os.listdir(tmp))}))
    """
    out = run_shimmed(shim, tmpdir_env, body, QV_FAKE_CLOCK="1000", VICTIM=str(victim))
    assert out["second"] > out["first"] + 1
    assert out["left"] == 5  # only the planted links
    assert victim.read_text() == "precious"
