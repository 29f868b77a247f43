#!/usr/bin/env python3
"""Sums up CTest runs from their JUnit files in one closing line; exits 1 when any test failed or a run left no
results. usage: summarise-tests.py NAME=RESULTS.xml ..."""
import sys
import xml.etree.ElementTree as ET

passed, failed, skipped = 0, [], []
for argument in sys.argv[1:]:
    run, _, path = argument.partition("=")
    try:
        cases = ET.parse(path).getroot().iter("testcase")
    except (OSError, ET.ParseError) as e:
        failed.append(f"{run} (no results: {e})")
        continue
    for case in cases:
        name, status = f"{run}/{case.get('name')}", case.get("status")
        reason = case.find("skipped")
        if status == "run":
            passed += 1
        elif status == "notrun" and reason is not None and reason.get("message", "").startswith("SKIP_"):
            output = (case.findtext("system-out") or "").strip().splitlines()
            skipped.append(f"{name}: {output[-1] if output else reason.get('message')}")
        elif status != "disabled":
            failed.append(name)

for line in skipped:
    print("skipped", line)
summary = f"{' and '.join(a.partition('=')[0] for a in sys.argv[1:])}: {passed} passed, {len(failed)} failed"
if skipped:
    summary += f", {len(skipped)} skipped"
if failed:
    summary += ": " + ", ".join(failed)
print(summary)
sys.exit(1 if failed else 0)
