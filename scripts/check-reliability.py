#!/usr/bin/env python3
"""Checks that every test docs/RELIABILITY.md names as proof (`Suite.Case`)
is defined under tests/, so that the page cannot go on citing a test that
was renamed or removed. Exit status 1 naming each missing test."""
import pathlib
import re
import sys

root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent)
page = (root / "docs" / "RELIABILITY.md").read_text(encoding="utf-8")
defined = set()
for source in (root / "tests").rglob("*.cpp"):
    for suite, case in re.findall(r"^TEST(?:_F|_P)?\(\s*(\w+)\s*,\s*(\w+)", source.read_text(encoding="utf-8"), re.M):
        defined.add(f"{suite}.{case}")
cited = set(re.findall(r"`([A-Z]\w+\.[A-Z]\w+)`", page)) - {"Suite.Case"}
missing = sorted(cited - defined)
for name in missing:
    print(f"docs/RELIABILITY.md names {name}, which no test defines")
if not cited:
    print("docs/RELIABILITY.md names no test")
sys.exit(1 if missing or not cited else 0)
