"""The example documents that `make demo` renders: valid PDFs, the invoice
total and footer, the report's repeated table header, one PNG per page."""

import os
import re
import shutil
import subprocess
import sys

import pytest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
TOOLS = ("qpdf", "pdftotext", "pdfinfo")


@pytest.fixture(scope="module")
def demo(tmp_path_factory):
    missing = [t for t in TOOLS if shutil.which(t) is None]
    if missing:
        pytest.skip("missing tools: " + ", ".join(missing))
    out = tmp_path_factory.mktemp("examples")
    run = subprocess.run(
        [sys.executable, os.path.join(ROOT, "scripts", "render_examples.py"), os.path.join(ROOT, "examples"), str(out)],
        capture_output=True,
        text=True,
        env=dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path)),
    )
    assert run.returncode == 0, run.stderr
    printed = run.stdout.split()
    assert printed and all(os.path.isfile(p) for p in printed)
    return out


def pages_of(pdf):
    info = subprocess.run(["pdfinfo", str(pdf)], capture_output=True, text=True, check=True).stdout
    return int(re.search(r"^Pages:\s+(\d+)", info, re.M).group(1))


def page_text(pdf, page):
    return subprocess.run(
        ["pdftotext", "-f", str(page), "-l", str(page), "-layout", str(pdf), "-"],
        capture_output=True,
        text=True,
        check=True,
    ).stdout


@pytest.mark.parametrize("name", ["invoice", "report", "styled"])
def test_pdf_is_valid_and_has_one_png_per_page(demo, name):
    pdf = demo / (name + ".pdf")
    check = subprocess.run(["qpdf", "--check", str(pdf)], capture_output=True, text=True)
    assert check.returncode == 0, check.stdout + check.stderr
    n = pages_of(pdf)
    pngs = sorted(p for p in os.listdir(demo) if re.fullmatch(re.escape(name) + r"_page\d+\.png", p))
    assert len(pngs) == n
    for i in range(1, n + 1):
        with open(demo / ("%s_page%d.png" % (name, i)), "rb") as f:
            assert f.read(8) == b"\x89PNG\r\n\x1a\n"


def test_invoice_total_header_and_footer(demo):
    pdf = demo / "invoice.pdf"
    n = pages_of(pdf)
    text = "".join(page_text(pdf, p) for p in range(1, n + 1))
    assert "686.50" in text and "Total (GBP)" in text
    assert "Northwind Paper Mill - Invoice 2026-0042" in page_text(pdf, 1)
    for p in range(1, n + 1):
        assert "Page %d/%d" % (p, n) in page_text(pdf, p)


def test_report_repeats_its_table_header(demo):
    pdf = demo / "report.pdf"
    n = pages_of(pdf)
    assert n >= 2
    for p in range(1, n + 1):
        assert re.search(r"No\.\s+Region\s+Product\s+Qty\s+Unit price\s+Amount", page_text(pdf, p)), p
