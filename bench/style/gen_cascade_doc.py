#!/usr/bin/env python3
"""Writes the cascade benchmark's inputs: a document of 10,000 elements and a
sheet of 2,000 rules, both fixed by the seed so every run measures the same
text.

The document holds sections with headings, paragraphs, lists, tables and runs
of repeated siblings; 5 % of the elements carry an id, most carry one to three
of 200 classes, many carry data-* attributes. The sheet mixes type, class,
compound, descendant, child, sibling, attribute, :nth-child() and :not()
selectors, marks 5 % of its rules !important, files rules in two layers, lets
10 % of them read one of 50 custom properties set on :root, and keeps some
rules under @media print.

    gen_cascade_doc.py --out DIR [--seed N]

writes DIR/cascade_doc.html and DIR/cascade_sheet.css.
"""

import argparse
import os
import random

ELEMENTS = 10_000
RULES = 2_000
CLASSES = 200
ROOT_PROPERTIES = 50

TAGS = ["section", "h2", "p", "ul", "ol", "li", "table", "tbody", "tr", "td", "th",
        "div", "span", "a", "em", "strong"]
KINDS = ["note", "card", "warn", "item", "hero", "aside", "meta", "lead"]

# Properties a rule may set, with a value maker each; the colour and length
# families are also what the custom properties hold.
COLORS = ["red", "navy", "teal", "#336699", "#c0c0c0", "rgb(10, 120, 200)", "black", "olive"]
LENGTH_PROPS = ["margin-top", "margin-bottom", "margin-left", "padding-top", "padding-left",
                "padding-right", "border-top-width", "text-indent", "letter-spacing"]
COLOR_PROPS = ["color", "background-color", "border-top-color", "border-left-color"]
KEYWORD_PROPS = {
    "font-weight": ["normal", "bold", "600"],
    "font-style": ["normal", "italic"],
    "text-align": ["left", "right", "center", "justify"],
    "display": ["block", "inline", "inline-block"],
    "text-decoration-line": ["none", "underline"],
    "white-space": ["normal", "nowrap", "pre-wrap"],
    "border-top-style": ["solid", "dashed", "none"],
    "line-height": ["1.2", "1.5", "normal", "14pt"],
    "font-size": ["10pt", "12pt", "1.2em", "90%"],
}


class DocWriter:
    """Emits elements until the budget is spent; every tag is written with its
    end tag and tables carry their tbody, so a parser adds no element."""

    def __init__(self, rng):
        self.rng = rng
        self.count = 0
        self.out = []
        self.next_id = 0

    def left(self):
        return ELEMENTS - self.count

    def attrs(self):
        rng = self.rng
        parts = []
        # Some elements (tbody, repeated rows) never get attributes; this keeps
        # the id share of the whole document near 5 %.
        if rng.random() < 0.062:
            parts.append(f'id="e{self.next_id}"')
            self.next_id += 1
        if rng.random() < 0.85:
            n = rng.choice((1, 1, 2, 2, 3))
            classes = rng.sample(range(CLASSES), n)
            parts.append('class="' + " ".join(f"c{c}" for c in classes) + '"')
        if rng.random() < 0.30:
            parts.append(f'data-kind="{rng.choice(KINDS)}"')
        if rng.random() < 0.15:
            parts.append(f'data-k="{rng.randrange(10)}"')
        return (" " + " ".join(parts)) if parts else ""

    def open(self, tag, plain=False):
        self.count += 1
        self.out.append(f"<{tag}{'' if plain else self.attrs()}>")

    def close(self, tag):
        self.out.append(f"</{tag}>")

    def leaf(self, tag, text):
        self.open(tag)
        self.out.append(text)
        self.close(tag)

    def inline_run(self, budget):
        # A paragraph's text with a few inline children.
        rng = self.rng
        for _ in range(min(budget, rng.randrange(0, 4))):
            if self.left() <= 0:
                return
            self.out.append(" words ")
            self.leaf(rng.choice(("span", "a", "em", "strong")), "x")
        self.out.append(" end.")

    def paragraph(self):
        self.open("p")
        self.inline_run(self.left() - 1)
        self.close("p")

    def list_block(self):
        tag = self.rng.choice(("ul", "ol"))
        self.open(tag)
        for _ in range(self.rng.randrange(3, 12)):
            if self.left() < 2:
                break
            self.open("li")
            self.inline_run(1)
            self.close("li")
        self.close(tag)

    def table_block(self):
        rng = self.rng
        cols = rng.randrange(2, 6)
        if self.left() < 3 + cols:
            return
        self.open("table")
        self.open("tbody", plain=True)
        for r in range(rng.randrange(2, 8)):
            if self.left() < 1 + cols:
                break
            self.open("tr")
            for _ in range(cols):
                cell = "th" if r == 0 else "td"
                self.count += 1
                col = f' data-col="{_}"' if rng.random() < 0.5 else ""
                self.out.append(f"<{cell}{self.attrs()}{col}>v</{cell}>")
            self.close("tr")
        self.close("tbody")
        self.close("table")

    def repeated_block(self):
        # Runs of like siblings: the case style sharing is for.
        cls = f"c{self.rng.randrange(CLASSES)}"
        self.open("div")
        for _ in range(self.rng.randrange(6, 20)):
            if self.left() < 1:
                break
            self.count += 1
            self.out.append(f'<div class="{cls} row">r</div>')
        self.close("div")

    def section(self, depth):
        self.open("section")
        self.leaf("h2", "Heading")
        blocks = self.rng.randrange(3, 9)
        for _ in range(blocks):
            if self.left() < 30:
                break
            pick = self.rng.random()
            if pick < 0.35:
                self.paragraph()
            elif pick < 0.55:
                self.list_block()
            elif pick < 0.70:
                self.table_block()
            elif pick < 0.85:
                self.repeated_block()
            elif depth < 4:
                self.section(depth + 1)
            else:
                self.paragraph()
        self.close("section")

    def document(self):
        self.count = 4  # html, head, title, body
        self.out.append("<!DOCTYPE html>\n<html><head><title>bench</title></head><body>")
        while self.left() >= 30:
            self.section(0)
            self.out.append("\n")
        while self.left() > 0:
            self.paragraph()
        self.out.append("</body></html>\n")
        assert self.count == ELEMENTS, self.count
        return "".join(self.out)


def make_value(rng, prop):
    if prop in LENGTH_PROPS:
        return f"{rng.randrange(0, 13)}pt"
    if prop in COLOR_PROPS:
        return rng.choice(COLORS)
    return rng.choice(KEYWORD_PROPS[prop])


def root_properties(rng):
    # Even-numbered custom properties hold lengths, odd ones colours.
    lines = []
    for i in range(ROOT_PROPERTIES):
        value = f"{rng.randrange(1, 9)}pt" if i % 2 == 0 else rng.choice(COLORS)
        lines.append(f"  --p{i}: {value};")
    return ":root {\n" + "\n".join(lines) + "\n}\n"


def cls(rng):
    return f".c{rng.randrange(CLASSES)}"


def selector(rng):
    t = lambda: rng.choice(TAGS)  # noqa: E731
    shape = rng.randrange(12)
    if shape == 0:
        return t()
    if shape in (1, 2):
        return cls(rng)
    if shape == 3:
        return f"{t()}{cls(rng)}{cls(rng)}"
    if shape == 4:
        return f"section {cls(rng)} {rng.choice(('span', 'a', 'em', 'li', 'td'))}"
    if shape == 5:
        return f"{rng.choice(('ul', 'ol', 'tr', 'div'))} > {rng.choice(('li', 'td', 'div'))}{cls(rng)}"
    if shape == 6:
        return rng.choice((f"h2 + p{cls(rng)}", f"li ~ li{cls(rng)}", f"{cls(rng)} + {cls(rng)}",
                           f"td{cls(rng)} ~ td"))
    if shape == 7:
        return rng.choice((f'[data-kind="{rng.choice(KINDS)}"]', f"td[data-col]{cls(rng)}",
                           f'{t()}[data-k="{rng.randrange(10)}"]', f"{cls(rng)}[data-kind]"))
    if shape == 8:
        return rng.choice((f"li:nth-child({rng.randrange(1, 6)})", f"tr:nth-child(2n+1) td{cls(rng)}",
                           f"{cls(rng)}:nth-child(odd)", "div.row:nth-child(3n)"))
    if shape == 9:
        return rng.choice((f"{t()}:not({cls(rng)})", f"li{cls(rng)}:not([data-k])", f"{cls(rng)}:not(div)"))
    if shape == 10:
        return f"#e{rng.randrange(500)}"
    return f"section section {t()}{cls(rng)}"


def rule(rng):
    sel = selector(rng)
    if rng.random() < 0.15:
        sel += ", " + selector(rng)
    decls = []
    props = rng.sample(LENGTH_PROPS + COLOR_PROPS + list(KEYWORD_PROPS), rng.randrange(1, 5))
    uses_var = rng.random() < 0.10
    important = rng.random() < 0.05
    for i, prop in enumerate(props):
        if uses_var and i == 0:
            if prop in LENGTH_PROPS:
                value = f"var(--p{2 * rng.randrange(ROOT_PROPERTIES // 2)})"
            elif prop in COLOR_PROPS:
                value = f"var(--p{2 * rng.randrange(ROOT_PROPERTIES // 2) + 1}, black)"
            else:
                prop = rng.choice(LENGTH_PROPS)
                value = f"var(--p{2 * rng.randrange(ROOT_PROPERTIES // 2)}, 1pt)"
        else:
            value = make_value(rng, prop)
        decls.append(f"{prop}: {value}{' !important' if important and i == 0 else ''}")
    return f"{sel} {{ {'; '.join(decls)} }}"


def sheet(rng):
    # 1 :root rule + RULES - 1 others: 30 % in layer base, 20 % in layer
    # theme, 5 % under @media print, the rest unlayered.
    out = ["@layer base, theme;\n", root_properties(rng)]
    base, theme, printed, plain = [], [], [], []
    for _ in range(RULES - 1):
        r = rule(rng)
        pick = rng.random()
        (base if pick < 0.30 else theme if pick < 0.50 else printed if pick < 0.55 else plain).append(r)
    out.append("@layer base {\n" + "\n".join(base) + "\n}\n")
    out.append("@layer theme {\n" + "\n".join(theme) + "\n}\n")
    out.append("@media print {\n" + "\n".join(printed) + "\n}\n")
    out.append("\n".join(plain) + "\n")
    return "".join(out)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--out", required=True)
    ap.add_argument("--seed", type=int, default=20261215)
    args = ap.parse_args()
    os.makedirs(args.out, exist_ok=True)
    doc = DocWriter(random.Random(args.seed)).document()
    css = sheet(random.Random(args.seed + 1))
    for name, text in (("cascade_doc.html", doc), ("cascade_sheet.css", css)):
        path = os.path.join(args.out, name)
        tmp = path + ".tmp"
        with open(tmp, "w", encoding="utf-8", newline="\n") as f:
            f.write(text)
        os.replace(tmp, path)


if __name__ == "__main__":
    main()
