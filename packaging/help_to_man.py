#!/usr/bin/env python3
"""Turns a program's --help text into a manual page (roff, section 1).

    help_to_man.py --version 1.2.1 --date 2026-12-14 < help.txt > prog.1

The help text has this shape:
    usage: PROG ARGS...           the first line; more usage lines follow,
           PROG OTHER ARGS        indented under the first
    (blank)
    Paragraphs of description. The first sentence becomes the summary of
    the NAME section.
    section name:                 a line of its own, ending with a colon
      TERM    description         entries start two spaces in; the term ends
      LONG TERM                   at two spaces or at the end of the line;
              description         deeper lines carry the description on
Every entry of every section is kept, so the page says what the help says.
"""
import argparse
import re
import sys

SECTION = re.compile(r"^([a-z][a-z ]*):$")
ENTRY = re.compile(r"^  (\S.*)$")
MORE = re.compile(r"^ {3,}(\S.*)$")


def escape(text):
    """Roff text: backslashes kept, minus signs of options as minus signs."""
    text = text.replace("\\", "\\e")
    # Options and other words that start with a dash are written with minus
    # signs throughout, so that they can be copied from the page.
    text = re.sub(r"(?<![\w-])-[\w-]*", lambda m: m.group(0).replace("-", "\\-"), text)
    return text


def line(text):
    """One input line of roff: a leading dot or quote is not a request."""
    text = escape(text)
    if text.startswith((".", "'")):
        text = "\\&" + text
    return text


def parse(lines):
    if not lines or not lines[0].startswith("usage: "):
        raise SystemExit("help_to_man: the help text does not start with 'usage: '")
    usage = [lines[0][len("usage: "):].strip()]
    i = 1
    while i < len(lines) and lines[i].strip() and lines[i].startswith(" "):
        usage.append(lines[i].strip())
        i += 1
    description, sections = [], []
    paragraph = []
    current = None  # (name, entries); entries: [term, [description lines]]
    for raw in lines[i:]:
        if not raw.strip():
            if paragraph:
                (description if current is None else current[2]).append(" ".join(paragraph))
                paragraph = []
            continue
        m = SECTION.match(raw)
        if m:
            current = (m.group(1), [], [])
            sections.append(current)
            continue
        if current is not None:
            m = ENTRY.match(raw)
            if m:
                parts = re.split(r" {2,}", m.group(1), maxsplit=1)
                term = parts[0].strip()
                rest = parts[1].strip() if len(parts) > 1 else ""
                current[1].append([term, [rest] if rest else []])
                continue
            m = MORE.match(raw)
            if m and current[1]:
                current[1][-1][1].append(m.group(1))
                continue
        paragraph.append(raw.strip())
    if paragraph:
        (description if current is None else current[2]).append(" ".join(paragraph))
    return usage, description, sections


def render(usage, description, sections, version, date):
    program = usage[0].split()[0]
    summary = description[0] if description else program
    summary = re.split(r"(?<=\.)\s", summary, maxsplit=1)[0].rstrip(".")
    out = [
        '.TH "%s" 1 "%s" "Vidorra %s" "User Commands"' % (program.upper(), date, version),
        ".SH NAME",
        "%s \\- %s" % (escape(program), escape(summary)),
        ".SH SYNOPSIS",
        ".nf",
    ]
    for u in usage:
        name, _, args = u.partition(" ")
        out.append("\\fB%s\\fR %s" % (escape(name), escape(args)))
    out.append(".fi")
    if description:
        out.append(".SH DESCRIPTION")
        for k, p in enumerate(description):
            if k:
                out.append(".PP")
            out.append(line(p))
    for name, entries, paragraphs in sections:
        out.append(".SH " + name.upper())
        for term, text in entries:
            out.append(".TP")
            out.append("\\fB%s\\fR" % escape(term))
            out.append(line(" ".join(text)) if text else "")
        for p in paragraphs:
            out.append(".PP")
            out.append(line(p))
    return "\n".join(l for l in out if l != "") + "\n"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--version", required=True)
    ap.add_argument("--date", required=True)
    args = ap.parse_args()
    text = sys.stdin.read()
    usage, description, sections = parse(text.splitlines())
    if not sections:
        raise SystemExit("help_to_man: the help text has no sections")
    sys.stdout.write(render(usage, description, sections, args.version, args.date))


if __name__ == "__main__":
    main()
