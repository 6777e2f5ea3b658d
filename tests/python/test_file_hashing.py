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
from child_process import run_child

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


def test_the_crypto_library_loads_with_the_first_hash(tmp_path):
    # Importing the module and rendering without a hash leave libcrypto
    # unloaded; the first hash loads it.
    code = """
        def mapped():
            with open("/proc/self/maps") as maps:
                return "libcrypto" in maps.read()
        import _quirevane as q
        e = q.PdfEngine()
        print("import", mapped())
        e.render_pdf_to_file("<p>x</p>", "", "plain.pdf")
        print("render", mapped())
        e.render_pdf_to_file("<p>x</p>", "", "hashed.pdf", deterministic_hash="hash")
        print("hash", mapped())
    """
    done = run_child("", code, tmp_path, 120)
    assert done.returncode == 0, done.stderr[-2000:]
    assert done.stdout.split("\n")[:3] == ["import False", "render False", "hash True"], done.stdout
    assert (tmp_path / "hash").read_text() == hashlib.sha256((tmp_path / "hashed.pdf").read_bytes()).hexdigest()


def test_a_crypto_library_that_does_not_load_fails_the_hash_naming_it(tmp_path, monkeypatch):
    # A file in the loader's path that is not a library stands in for a
    # missing or broken libcrypto: the hashed output fails with its name and
    # writes nothing; output without a hash is unaffected.
    (tmp_path / "libcrypto.so.3").write_bytes(b"not a library")
    monkeypatch.setenv("LD_LIBRARY_PATH", str(tmp_path))
    code = """
        import os
        import _quirevane as q
        e = q.PdfEngine()
        for _ in range(2):
            try:
                e.render_pdf_to_file("<p>x</p>", "", "hashed.pdf", deterministic_hash="hash")
                print("no error")
            except Exception as error:
                print(error)
        print(os.path.exists("hashed.pdf"), os.path.exists("hash"))
        print(e.render_pdf_to_file("<p>x</p>", "", "plain.pdf") > 0)
    """
    done = run_child("", code, tmp_path, 120)
    assert done.returncode == 0, done.stderr[-2000:]
    lines = done.stdout.split("\n")
    assert all(line.startswith("sha256: libcrypto.so.3 could not be loaded (") for line in lines[:2]), done.stdout
    assert lines[2:4] == ["False False", "True"], done.stdout
