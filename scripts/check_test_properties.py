#!/usr/bin/env python3
"""Every test of the run has the run's time limit and its two environment variables.

A test that hangs must fail at its limit rather than stall the run until CI gives up, and every
test runs offscreen with Qt's debug output off. The properties are easy to lose: a ";" inside one
value of the list that gtest_discover_tests hands on splits it, and the generated properties then
quietly leave the rest out. So the run checks what CTest itself will apply.

    check_test_properties.py CTEST BUILD_DIR

Asks CTEST for the tests of BUILD_DIR (`--show-only=json-v1`) and exits 1 naming each test that
lacks the limit or a variable.
"""

import json
import subprocess
import sys

MAX_TIMEOUT_SECONDS = 300
REQUIRED_ENVIRONMENT = {
    "QT_QPA_PLATFORM": "offscreen",
    "QT_LOGGING_RULES": "*.debug=false",
}


def environment_of(properties):
    """The variables a test's ENVIRONMENT and ENVIRONMENT_MODIFICATION ("set:" entries) give it."""
    environment = {}
    for entry in properties.get("ENVIRONMENT", []):
        name, _, value = entry.partition("=")
        environment[name] = value
    for entry in properties.get("ENVIRONMENT_MODIFICATION", []):
        name, _, change = entry.partition("=")
        operation, _, value = change.partition(":")
        if operation == "set":
            environment[name] = value
        elif operation in ("reset", "unset"):
            environment.pop(name, None)
    return environment


def problems_of(test):
    properties = {entry["name"]: entry["value"] for entry in test.get("properties", [])}
    found = []
    timeout = properties.get("TIMEOUT")
    if not isinstance(timeout, (int, float)) or not 0 < timeout <= MAX_TIMEOUT_SECONDS:
        found.append("no time limit of at most %d s (TIMEOUT is %r)" % (MAX_TIMEOUT_SECONDS, timeout))
    environment = environment_of(properties)
    for name, value in REQUIRED_ENVIRONMENT.items():
        if environment.get(name) != value:
            found.append("%s is %r, not %r" % (name, environment.get(name), value))
    return found


def check(listing):
    """Returns (test name, problem) for every problem of the tests in CTest's JSON listing."""
    tests = listing.get("tests", [])
    if not tests:
        return [("", "no tests listed")]
    return [(test.get("name", ""), problem) for test in tests for problem in problems_of(test)]


def main(argv):
    if len(argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    ctest, build_dir = argv[1], argv[2]
    shown = subprocess.run(
        [ctest, "--show-only=json-v1"], cwd=build_dir, check=True, capture_output=True, text=True
    )
    problems = check(json.loads(shown.stdout))
    for name, problem in problems:
        print("%s: %s" % (name, problem), file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
