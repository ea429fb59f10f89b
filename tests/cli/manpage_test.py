#!/usr/bin/env python3
"""Every command and option that a program's --help names appears in its manual page.

usage: manpage_test.py PROGRAM MANPAGE [ARGS...]

Runs PROGRAM --help (with ARGS before it, e.g. a wrapper), takes the commands from the
usage lines ("PROGRAM NAME ...") and every option token (-x, --name), and looks for each
as a word in the manual page's text, with roff's escapes undone.
"""
import re
import subprocess
import sys


def roff_text(path):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    text = text.replace("\\-", "-")
    text = re.sub(r"\\f[BIRP]|\\f\(..|\\&|\\\(dq", "", text)
    return text


def main():
    program, manpage = sys.argv[1], sys.argv[2]
    name = program.rsplit("/", 1)[-1]
    result = subprocess.run([program, "--help"], capture_output=True, text=True,
                            env={"LANG": "C.UTF-8", "PATH": "/usr/bin:/bin"}, timeout=60)
    if result.returncode != 0:
        sys.exit(f"{name} --help failed ({result.returncode}): {result.stderr}")
    help_text = result.stdout
    commands = set(re.findall(r"^\s*(?:usage:\s*)?" + re.escape(name) + r" ([a-z]+)\b",
                              help_text, re.M))
    options = set(re.findall(r"(?<![\w-])(--[a-z][a-z0-9-]*|-[A-Za-z](?![\w-]))", help_text))
    if not options:
        sys.exit(f"found no option in {name} --help:\n{help_text}")
    page = roff_text(manpage)
    missing = []
    for token in sorted(commands) + sorted(options):
        if not re.search(r"(?<![\w-])" + re.escape(token) + r"(?![\w-])", page):
            missing.append(token)
    print(f"{name}: commands {sorted(commands)}; {len(options)} options")
    if missing:
        sys.exit(f"{manpage} lacks what {name} --help names: {' '.join(missing)}")


if __name__ == "__main__":
    main()
