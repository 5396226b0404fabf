#!/usr/bin/env python3
"""Checks that every test CTest knows in a build folder runs with the pinned
time zone and locale, a time limit and at least one label.
Usage: check-test-properties.py CTEST BUILD_DIR. Exit status 1 naming each
test that lacks one of them."""
import json
import subprocess
import sys

ctest, build = sys.argv[1], sys.argv[2]
listing = subprocess.run([ctest, "--test-dir", build, "--show-only=json-v1"],
                         check=True, capture_output=True, text=True).stdout
tests = json.loads(listing)["tests"]
wanted_env = {"TZ=Europe/Rome", "LC_ALL=C.UTF-8"}
labels_known = {"unit", "process", "gui", "slow"}
faults = []
for test in tests:
    props = {p["name"]: p["value"] for p in test.get("properties", [])}
    env = set(props.get("ENVIRONMENT", []))
    if not wanted_env <= env:
        faults.append(f"{test['name']}: ENVIRONMENT lacks {sorted(wanted_env - env)}")
    if not props.get("TIMEOUT"):
        faults.append(f"{test['name']}: no TIMEOUT")
    labels = set(props.get("LABELS", []))
    if not labels or not labels <= labels_known:
        faults.append(f"{test['name']}: labels {sorted(labels)} (known: {sorted(labels_known)})")
for fault in faults:
    print(fault)
if len(tests) < 2:
    print(f"only {len(tests)} tests listed in {build}")
    sys.exit(1)
sys.exit(1 if faults else 0)
