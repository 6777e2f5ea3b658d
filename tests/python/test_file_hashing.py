"""The deterministic hash of a file output is the digest of the bytes as they
were written, taken in the same pass: a FIFO read by another thread, a
character device and a regular file all get the digest of what went out, and
the byte count returned is the count written."""

import hashlib
import os
import stat
import threading

import pytest

import _quirevane as q

# Text that compresses badly, so the PDF is larger than a pipe's buffer.
HTML = "<h1>Title</h1>" + "".join(
    "<p>%s</p>" % hashlib.sha256(str(i).encode()).hexdigest() for i in range(1500)
)


def file_methods():
    e = q.PdfEngine()
    return {
        "render_pdf_to_file": lambda p, h: e.render_pdf_to_file(HTML, "", p, deterministic_hash=h),
        "render_pdf_batch_to_file": lambda p, h: e.render_pdf_batch_to_file([HTML, HTML], "", p, h),
        "render_pdf_batch_with_css_to_file": lambda p, h: e.render_pdf_batch_with_css_to_file([(HTML, "")], p, h),
        "render_pdf_batch_to_file_parallel": lambda p, h: e.render_pdf_batch_to_file_parallel([HTML, HTML], "", p, h),
        "render_pdf_batch_to_file_parallel_with_page_data": lambda p, h: (
            e.render_pdf_batch_to_file_parallel_with_page_data([HTML, HTML], "", p, h)[0]
        ),
    }


METHODS = list(file_methods())


def read_in_thread(path):
    got = []
    reader = threading.Thread(target=lambda: got.append(open(path, "rb").read()), daemon=True)
    reader.start()
    return reader, got


@pytest.mark.parametrize("name", METHODS)
def test_fifo_output_is_hashed_as_written(tmp_path, name):
    fifo = tmp_path / "pipe"
    os.mkfifo(fifo)
    reader, got = read_in_thread(fifo)
    count = file_methods()[name](str(fifo), str(tmp_path / "hash"))
    reader.join(timeout=60)
    assert not reader.is_alive()
    data = got[0]
    assert data.startswith(b"%PDF-") and len(data) > 65536
    assert count == len(data)
    assert (tmp_path / "hash").read_text() == hashlib.sha256(data).hexdigest()
    assert stat.S_ISFIFO(os.lstat(fifo).st_mode)


@pytest.mark.parametrize("name", METHODS)
def test_device_and_regular_file_get_the_digest_of_the_same_bytes(tmp_path, name):
    write = file_methods()[name]
    out = tmp_path / "out.pdf"
    count = write(str(out), str(tmp_path / "file.hash"))
    data = out.read_bytes()
    assert count == len(data)
    assert (tmp_path / "file.hash").read_text() == hashlib.sha256(data).hexdigest()

    # Output is deterministic, so the device saw the same bytes: its digest
    # is theirs, not the digest of the empty file read back from it.
    count = write(os.devnull, str(tmp_path / "null.hash"))
    assert count == len(data)
    assert (tmp_path / "null.hash").read_text() == hashlib.sha256(data).hexdigest()
    assert stat.S_ISCHR(os.stat(os.devnull).st_mode)


def test_hash_file_may_itself_be_a_fifo(tmp_path):
    fifo = tmp_path / "hash"
    os.mkfifo(fifo)
    reader, got = read_in_thread(fifo)
    q.PdfEngine().render_pdf_to_file(HTML, "", str(tmp_path / "out.pdf"), deterministic_hash=str(fifo))
    reader.join(timeout=60)
    assert got == [hashlib.sha256((tmp_path / "out.pdf").read_bytes()).hexdigest().encode()]
