"""Every file output reaches its path the same way: a regular file is
replaced whole and keeps its mode, a link is followed, a FIFO or character
device is written to and stays what it is, anything else is refused, and a
NUL in the path is refused."""

import os
import socket
import stat
import threading

import pytest

import _quirevane as q

HTML = "<p>text</p>"


@pytest.fixture(scope="module")
def inputs(tmp_path_factory):
    d = tmp_path_factory.mktemp("inputs")
    pdf = str(d / "page.pdf")
    q.PdfEngine().render_pdf_to_file(HTML, "", pdf)
    return pdf


def writers(pdf):
    e = q.PdfEngine()
    return {
        "render_pdf_to_file": lambda p: e.render_pdf_to_file(HTML, "", p),
        "render_pdf_batch_to_file": lambda p: e.render_pdf_batch_to_file([HTML], "", p),
        "render_pdf_batch_with_css_to_file": lambda p: e.render_pdf_batch_with_css_to_file([(HTML, "")], p),
        "render_pdf_batch_to_file_parallel": lambda p: e.render_pdf_batch_to_file_parallel([HTML], "", p),
        "hash_file": lambda p: e.render_pdf(HTML, "", deterministic_hash=p),
        "emit_html": lambda p: e.emit_html(HTML, p),
        "emit_css": lambda p: e.emit_css("p { color: red }", p),
        "finalize_stamp_pdf": lambda p: q.finalize_stamp_pdf(pdf, pdf, p),
        "finalize_compose_pdf": lambda p: q.finalize_compose_pdf([("t", pdf)], [("t", 0, 0, 0.0, 0.0)], pdf, p),
    }


WRITERS = list(writers("unused"))


@pytest.mark.parametrize("name", WRITERS)
def test_regular_file_is_replaced_and_keeps_its_mode(tmp_path, inputs, name):
    target = tmp_path / "out"
    target.write_bytes(b"old")
    os.chmod(target, 0o600)
    writers(inputs)[name](str(target))
    assert target.read_bytes() not in (b"", b"old")
    assert stat.S_IMODE(os.stat(target).st_mode) == 0o600
    assert sorted(os.listdir(tmp_path)) == ["out"]


@pytest.mark.parametrize("name", WRITERS)
def test_link_is_followed(tmp_path, inputs, name):
    (tmp_path / "real").write_bytes(b"old")
    os.symlink("real", tmp_path / "link")
    os.symlink("made", tmp_path / "dangling")
    writers(inputs)[name](str(tmp_path / "link"))
    writers(inputs)[name](str(tmp_path / "dangling"))
    assert os.path.islink(tmp_path / "link") and os.path.islink(tmp_path / "dangling")
    assert (tmp_path / "real").read_bytes() not in (b"", b"old")
    assert (tmp_path / "made").read_bytes() == (tmp_path / "real").read_bytes()


@pytest.mark.parametrize("name", WRITERS)
def test_fifo_is_written_to_not_replaced(tmp_path, inputs, name):
    fifo = tmp_path / "pipe"
    os.mkfifo(fifo)
    got = []
    reader = threading.Thread(target=lambda: got.append(fifo.read_bytes()))
    reader.start()
    try:
        writers(inputs)[name](str(fifo))
    finally:
        reader.join(timeout=10)
        if reader.is_alive():
            # The writer failed before opening the FIFO: unblock the reader.
            os.close(os.open(fifo, os.O_WRONLY | os.O_NONBLOCK))
            reader.join()
    assert stat.S_ISFIFO(os.lstat(fifo).st_mode)
    assert len(got[0]) > 0
    assert sorted(os.listdir(tmp_path)) == ["pipe"]


@pytest.mark.parametrize("name", WRITERS)
def test_character_device_is_written_to_not_replaced(tmp_path, inputs, name):
    device = tmp_path / "null"
    try:
        os.mknod(device, 0o666 | stat.S_IFCHR, os.makedev(1, 3))
        os.close(os.open(device, os.O_WRONLY))
    except OSError:
        pytest.skip("cannot make and open a device copy here (needs root and a file system without nodev)")
    writers(inputs)[name](str(device))
    assert stat.S_ISCHR(os.lstat(device).st_mode)
    assert sorted(os.listdir(tmp_path)) == ["null"]


@pytest.mark.parametrize("name", WRITERS)
def test_other_kinds_and_nul_are_refused(tmp_path, inputs, name):
    write = writers(inputs)[name]
    (tmp_path / "dir").mkdir()
    with pytest.raises(ValueError, match=r"Is a directory \(os error 21\)"):
        write(str(tmp_path / "dir"))
    sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    try:
        sock.bind(str(tmp_path / "sock"))
        with pytest.raises(ValueError, match="not a regular file, a character device or a FIFO"):
            write(str(tmp_path / "sock"))
    finally:
        sock.close()
    assert stat.S_ISSOCK(os.lstat(tmp_path / "sock").st_mode)
    with pytest.raises(ValueError, match="path contains a NUL byte"):
        write(str(tmp_path / "cut") + "\0.pdf")
    assert sorted(os.listdir(tmp_path)) == ["dir", "sock"]


@pytest.mark.parametrize("name", WRITERS + ["debug_log"])
def test_fifo_without_reader_waits_with_the_lock_released_until_interrupted(tmp_path, inputs, name):
    # Nobody opens the FIFO for reading. Another thread sends SIGINT while
    # the call waits: it can only run if the wait released the interpreter
    # lock, and the call then ends with KeyboardInterrupt (a wait that could
    # not be interrupted would run into the child's timeout).
    from child_process import run_child

    fifo = tmp_path / "pipe"
    os.mkfifo(fifo)
    code = f"""
        import os, signal, threading
        import _quirevane as q
        import test_output_paths as t
        fifo = {str(fifo)!r}
        call = (lambda p: q.PdfEngine(debug=True, debug_out=p)) if {name!r} == "debug_log" else t.writers({inputs!r})[{name!r}]
        threading.Timer(0.5, lambda: os.kill(os.getpid(), signal.SIGINT)).start()
        try:
            call(fifo)
            print("returned")
        except KeyboardInterrupt:
            print("interrupted")
    """
    done = run_child("import sys; sys.path.insert(0, %r)\n" % os.path.dirname(__file__), code, tmp_path, timeout=60)
    assert done.returncode == 0, done.stderr[-2000:]
    assert done.stdout.split() == ["interrupted"]
    assert stat.S_ISFIFO(os.lstat(fifo).st_mode)
