#!/usr/bin/env python3
"""Checks the user guides under lng/: balanced tags, unique ids, every in-page
link resolves, no external resources or scripts, the help anchors the windows
open are present, and every language carries the same ids so that a window's
anchor works whatever the language. Exit status 1 on any fault."""
import glob
import os
import re
import sys
from html.parser import HTMLParser

REQUIRED_ANCHORS = {"help-1", "help-2", "help-9999"}
VOID = {"meta", "br", "hr", "img", "link", "input", "col", "area", "base", "wbr", "source", "track", "embed"}


class Guide(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.open, self.ids, self.links, self.faults = [], [], [], []

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if "id" in attrs:
            self.ids.append(attrs["id"])
        if tag in ("script", "link", "img", "iframe", "object", "embed"):
            self.faults.append(f"<{tag}> at line {self.getpos()[0]}: the guide must be self-contained")
        for name in ("href", "src"):
            value = attrs.get(name)
            if value is not None and not value.startswith("#"):
                self.faults.append(f'{name}="{value}" at line {self.getpos()[0]} leaves the page')
            elif value is not None and name == "href":
                self.links.append(value[1:])
        if tag not in VOID:
            self.open.append((tag, self.getpos()[0]))

    def handle_startendtag(self, tag, attrs):
        self.handle_starttag(tag, attrs)
        if tag not in VOID:
            self.open.pop()

    def handle_endtag(self, tag):
        if tag in VOID:
            return
        if not self.open or self.open[-1][0] != tag:
            expected = self.open[-1] if self.open else None
            self.faults.append(f"</{tag}> at line {self.getpos()[0]} while {expected} is open")
            return
        self.open.pop()


def check(path):
    guide = Guide()
    with open(path, encoding="utf-8") as f:
        text = f.read()
    guide.feed(text)
    guide.close()
    faults = list(guide.faults)
    if not text.lstrip().lower().startswith("<!doctype html>"):
        faults.append("missing <!DOCTYPE html>")
    faults += [f"<{tag}> opened at line {line} is never closed" for tag, line in guide.open]
    faults += [f'id "{i}" used twice' for i in sorted({i for i in guide.ids if guide.ids.count(i) > 1})]
    faults += [f'link to "#{t}" has no target' for t in guide.links if t not in guide.ids]
    faults += [f'anchor "{a}" is missing' for a in sorted(REQUIRED_ANCHORS - set(guide.ids))]
    return set(guide.ids), faults


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    paths = sys.argv[1:] or sorted(glob.glob(os.path.join(root, "lng", "*.html")))
    if not paths:
        print("no guide found")
        return 1
    failed = False
    ids_by_path = {}
    for path in paths:
        ids, faults = check(path)
        ids_by_path[path] = ids
        for fault in faults:
            print(f"{path}: {fault}")
        failed |= bool(faults)
    reference_path, reference = next(iter(ids_by_path.items()))
    for path, ids in ids_by_path.items():
        for missing in sorted(reference - ids):
            print(f'{path}: id "{missing}" of {os.path.basename(reference_path)} is missing')
            failed = True
        for extra in sorted(ids - reference):
            print(f'{path}: id "{extra}" is not in {os.path.basename(reference_path)}')
            failed = True
    anchors = sorted((i for i in reference if re.fullmatch(r"help-\d+", i)), key=lambda a: int(a[5:]))
    print(("FAIL" if failed else "ok") + f": {len(paths)} guide(s), help anchors {', '.join(anchors)}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
