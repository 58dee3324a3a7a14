#!/usr/bin/env python3
"""Checks vidorra-cli's manual page against its option and command tables.

    check_man_page.py <cli_args.h> <cli_args.cpp> <vidorra-cli.1>

Every option the argument parser knows and every command it accepts must
be described under OPTIONS and COMMANDS, every exit status under EXIT
STATUS, and groff must format the page without a warning.
"""
import re
import subprocess
import sys

*sources, page = sys.argv[1:]
source = " ".join(sources)
code = "\n".join(open(s, encoding="utf-8").read() for s in sources)
options = re.findall(r'\{"(--[a-z0-9-]+)", (?:true|false),', code)
specs = code[code.index("commandSpecs()"):]
commands = re.findall(r'\{"([a-z]+)", \{', specs[: specs.index("return specs;")])
statuses = sorted(set(re.findall(r"constexpr int k\w+ = (\d+);", code)))
if len(options) < 5 or len(commands) < 3 or not statuses:
    sys.exit("could not read the option and command tables from " + source)

run = subprocess.run(["groff", "-man", "-Tutf8", "-ww", "-P-cbou"], stdin=open(page, "rb"),
                     capture_output=True)
if run.returncode != 0 or run.stderr:
    sys.exit("groff: " + run.stderr.decode("utf-8", "replace"))
text = run.stdout.decode("utf-8")


def section(name):
    m = re.search(r"^%s\n(.*?)(?=^\S|\Z)" % re.escape(name), text, re.S | re.M)
    return m.group(1) if m else ""


failures = []
# The names each entry under OPTIONS describes: "--format text|aria2|json"
# names --format, "--help, -h" names both.
described = set()
for line in section("OPTIONS").splitlines():
    if line.startswith("       -"):
        described.update(part.split()[0] for part in line.strip().split(", ") if part)
for option in options:
    if option not in described:
        failures.append("option %s is not described under OPTIONS" % option)
command_lines = [l.strip() for l in section("COMMANDS").splitlines() if l.startswith("       ") and not l.startswith("        ")]
for command in commands:
    if not any(l == command or l.startswith(command + " ") for l in command_lines):
        failures.append("command %s is not described under COMMANDS" % command)
status_lines = section("EXIT STATUS")
for status in statuses:
    if not re.search(r"^\s+%s\s+\S" % status, status_lines, re.M):
        failures.append("exit status %s is not described under EXIT STATUS" % status)
for f in failures:
    print(f)
print("%d options, %d commands, %d exit statuses checked" % (len(options), len(commands), len(statuses)))
sys.exit(1 if failures else 0)
