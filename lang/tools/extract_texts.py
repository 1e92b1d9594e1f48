#!/usr/bin/env python3
"""Developer tool: builds lang/texts/en.txt from the reference listing of the English text table.

The listing is a Markdown document in which every text stands on a line of its own as
    - NNNN "text"
(blanks inside the quotes belong to the text) and the field captions as a run of
    NNNN "Caption", NNNN "Caption", ...
in one paragraph that starts with "The field captions 6000-6062". The three texts we word
ourselves (1508-1510) are added here.

Usage: extract_texts.py LISTING.md FIRST_LINE LAST_LINE > lang/texts/en.txt
"""
import re
import sys

OWN_TEXTS = {
    1508: "Korvella is free software, written by cavers for cavers. ",  # 1509 follows directly
    1509: "If it serves you well, please consider a donation",  # a line break, then 1510
    1510: "to your caving club or to your local cave rescue team.",
}

RANGES = [(1000, 1519), (3501, 3560), (4018, 4260), (6000, 6062), (7000, 7079), (8000, 8091)]


def escape(text):
    return (text.replace("\\", "\\\\").replace("\n", "\\n")
                .replace("\r", "\\r").replace("\t", "\\t"))


def main():
    path, first, last = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")[first - 1:last]
    texts = {}

    def put(number, text):
        if number in texts:
            sys.exit(f"text {number} listed twice")
        texts[number] = text

    item = re.compile(r'^- (\d{4}) "(.*)"$')
    caption = re.compile(r'(\d{4}) "([^"]*)"')
    for line in lines:
        m = item.match(line)
        if m:
            put(int(m.group(1)), m.group(2))
        elif line.startswith("The field captions 6000-6062"):
            for m in caption.finditer(line):
                put(int(m.group(1)), m.group(2))
    for number, text in OWN_TEXTS.items():
        put(number, text)

    for number in texts:
        if not any(lo <= number <= hi for lo, hi in RANGES):
            sys.exit(f"text {number} outside the ranges")
    if len(texts) != 1003:
        sys.exit(f"{len(texts)} texts, expected 1003")

    out = sys.stdout
    out.write("# English text table of KVEnglish.DLL: <number><TAB><text>, UTF-8.\n")
    out.write("# Escapes inside a text: \\\\ \\n \\r \\t. Leading and trailing blanks are part of the text.\n")
    for number in sorted(texts):
        out.write(f"{number}\t{escape(texts[number])}\n")


if __name__ == "__main__":
    main()
