#!/usr/bin/python3
"""Times two peer tools on the cascade benchmark's inputs, for comparison with
qv_bench_style_cascade in the same run:

  - WeasyPrint's style step: `get_all_computed_styles` with the sheet built
    from text inside the timed region (the document is parsed before), then
    the computed style of every element asked for once; a second figure also
    reads every property of every style, since WeasyPrint computes values on
    first access;
  - cssselect2's `Matcher.match` over every element, the matcher filled with
    every style rule's selectors beforehand.

Both are Debian packages (weasyprint, python3-cssselect2); when one cannot be
imported its figures are skipped, and when neither can the script says so and
exits 0. Nothing builds or tests against them.

    cascade_peers.py [--dir DIR] [--repeat N] [--json]

DIR holds cascade_doc.html and cascade_sheet.css (gen_cascade_doc.py); when
omitted, the files are generated into a temporary directory.
"""

import argparse
import json
import os
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def load_inputs(directory):
    paths = [os.path.join(directory, n) for n in ("cascade_doc.html", "cascade_sheet.css")]
    texts = []
    for p in paths:
        with open(p, encoding="utf-8") as f:
            texts.append(f.read())
    return texts


def best_of(repeat, fn):
    best = None
    result = None
    for _ in range(repeat):
        start = time.perf_counter()
        result = fn()
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
    return best, result


def weasyprint_figures(html_text, css_text, base_url, repeat):
    try:
        import weasyprint
        from weasyprint.css import get_all_computed_styles
        from weasyprint.css.properties import INITIAL_VALUES
    except ImportError as e:
        return {"skipped": f"weasyprint not importable ({e})"}

    document = weasyprint.HTML(string=html_text, base_url=base_url)
    elements = list(document.wrapper_element.etree_element.iter())
    elements = [e for e in elements if isinstance(e.tag, str)]
    names = list(INITIAL_VALUES)

    def step(read_all):
        def run():
            sheet = weasyprint.CSS(string=css_text, base_url=base_url)
            style_for = get_all_computed_styles(document, user_stylesheets=[sheet])
            for element in elements:
                style = style_for(element)
                if read_all and style is not None:
                    for name in names:
                        style[name]
            return style_for
        return run

    seconds, _ = best_of(repeat, step(False))
    seconds_all, _ = best_of(repeat, step(True))
    n = len(elements)
    return {
        "version": weasyprint.__version__,
        "elements": n,
        "style_step_s": seconds,
        "us_per_element": seconds / n * 1e6,
        "style_step_all_properties_s": seconds_all,
        "us_per_element_all_properties": seconds_all / n * 1e6,
    }


def style_rule_preludes(rules, tinycss2):
    # Style rules at any depth of @layer, @media and @supports blocks.
    for rule in rules:
        if rule.type == "qualified-rule":
            yield rule.prelude
        elif rule.type == "at-rule" and rule.content is not None:
            inner = tinycss2.parse_rule_list(rule.content, skip_comments=True, skip_whitespace=True)
            yield from style_rule_preludes(inner, tinycss2)


def cssselect2_figures(html_text, css_text, repeat):
    try:
        import cssselect2
        import html5lib
        import tinycss2
    except ImportError as e:
        return {"skipped": f"cssselect2 not importable ({e})"}

    root = html5lib.parse(html_text, namespaceHTMLElements=False)
    wrapper = cssselect2.ElementWrapper.from_html_root(root)
    matcher = cssselect2.Matcher()
    selectors = 0
    rules = tinycss2.parse_stylesheet(css_text, skip_comments=True, skip_whitespace=True)
    for index, prelude in enumerate(style_rule_preludes(rules, tinycss2)):
        try:
            compiled = cssselect2.compile_selector_list(prelude)
        except cssselect2.SelectorError:
            continue
        for selector in compiled:
            matcher.add_selector(selector, index)
            selectors += 1
    elements = list(wrapper.iter_subtree())

    def run():
        matched = 0
        for element in elements:
            matched += len(matcher.match(element))
        return matched

    seconds, matched = best_of(repeat, run)
    n = len(elements)
    return {
        "version": cssselect2.__version__,
        "elements": n,
        "selectors": selectors,
        "matched_per_element": matched / n,
        "match_loop_s": seconds,
        "us_per_element": seconds / n * 1e6,
    }


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--dir")
    ap.add_argument("--repeat", type=int, default=3)
    ap.add_argument("--json", action="store_true")
    args = ap.parse_args()
    repeat = max(1, args.repeat)

    with tempfile.TemporaryDirectory() as tmp:
        directory = args.dir
        if directory is None:
            directory = tmp
            subprocess.run([sys.executable, os.path.join(HERE, "gen_cascade_doc.py"), "--out", tmp], check=True)
        html_text, css_text = load_inputs(directory)
        base_url = os.path.abspath(directory) + os.sep
        figures = {
            "weasyprint": weasyprint_figures(html_text, css_text, base_url, repeat),
            "cssselect2": cssselect2_figures(html_text, css_text, repeat),
        }

    if args.json:
        print(json.dumps(figures, indent=2, sort_keys=True))
        return
    for tool, f in figures.items():
        if "skipped" in f:
            print(f"{tool}: skipped: {f['skipped']}")
            continue
        if tool == "weasyprint":
            print(f"weasyprint {f['version']}: style step {f['style_step_s'] * 1e3:.1f} ms over "
                  f"{f['elements']} elements, {f['us_per_element']:.1f} us/element "
                  f"({f['us_per_element_all_properties']:.1f} us/element reading every property)")
        else:
            print(f"cssselect2 {f['version']}: Matcher.match loop {f['match_loop_s'] * 1e3:.1f} ms over "
                  f"{f['elements']} elements, {f['us_per_element']:.1f} us/element "
                  f"({f['selectors']} selectors, {f['matched_per_element']:.1f} matched/element)")


if __name__ == "__main__":
    main()
