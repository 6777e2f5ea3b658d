#!/usr/bin/python3
"""Times tinycss2 (Debian's python3-tinycss2) on the CSS benchmark's
real-world corpus, for comparison with qv_bench_css_parse in the same run:
tokenize (parse_component_value_list) and tokenize+parse
(parse_stylesheet) MB/s over the installed sheets, and the nested hostile
input `a:{ ... } x` at depth 250 (100 KB: the 1 MB form takes minutes).

tinycss2 not installed, or a sheet missing: skipped with a line saying so.

    css_peers.py [--repeat N]
"""

import argparse
from pathlib import Path
import sys
import time

# The corpus list, shared with qv_bench_css_parse.
CORPUS_LIST = Path(__file__).resolve().parent / "corpus.txt"
CORPUS = [
    line for line in CORPUS_LIST.read_text().splitlines() if line and not line.startswith("#")
]


def read_corpus():
    texts = []
    for path in CORPUS:
        try:
            with open(path, encoding="utf-8", errors="replace") as f:
                texts.append(f.read())
        except OSError:
            print(f"css_peers: {path} is not installed, skipped")
    return texts


def best_time(fn, repeat):
    best = float("inf")
    for _ in range(repeat):
        start = time.perf_counter()
        fn()
        best = min(best, time.perf_counter() - start)
    return best


def hostile(target_bytes):
    level = "a:{" * 250 + "} x " * 250
    out = "p{"
    while len(out) + len(level) + 8 < target_bytes:
        out += level
    return out + "} q{c:d}"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--repeat", type=int, default=3)
    args = parser.parse_args()
    try:
        import tinycss2
    except ImportError:
        print("css_peers: python3-tinycss2 is not installed, skipped")
        return 0
    texts = read_corpus()
    if not texts:
        return 0
    size = sum(len(t.encode("utf-8")) for t in texts)
    mb = size / 1e6

    def tokenize():
        for t in texts:
            tinycss2.parse_component_value_list(t)

    def parse():
        for t in texts:
            tinycss2.parse_stylesheet(t)

    t_tok = best_time(tokenize, args.repeat)
    t_parse = best_time(parse, args.repeat)
    print(f"tinycss2 corpus ({len(texts)} files, {mb:.2f} MB): "
          f"tokenize {mb / t_tok:.2f} MB/s, tokenize+parse {mb / t_parse:.2f} MB/s")

    nested = hostile(100_000)
    # Versions before 1.3 have no nesting-aware block reader; their
    # declaration list reader is the nearest (it does not descend).
    read_block = getattr(tinycss2, "parse_blocks_contents", tinycss2.parse_declaration_list)

    def parse_nested():
        for rule in tinycss2.parse_stylesheet(nested):
            if rule.type == "qualified-rule":
                read_block(rule.content)

    t_nested = best_time(parse_nested, 1)
    print(f"tinycss2 {tinycss2.__version__} nested a:{{...}} x, depth 250, {len(nested) / 1e3:.0f} KB "
          f"({read_block.__name__}): {t_nested * 1e3:.1f} ms")
    return 0


if __name__ == "__main__":
    sys.exit(main())
