#!/usr/bin/env python3
"""Tests of check_test_properties.py on made-up CTest listings."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import check_test_properties  # noqa: E402


def test(name, **properties):
    return {"name": name, "properties": [{"name": key, "value": value} for key, value in properties.items()]}


GOOD = {
    "ENVIRONMENT": ["QT_QPA_PLATFORM=offscreen"],
    "ENVIRONMENT_MODIFICATION": ["QT_LOGGING_RULES=set:*.debug=false"],
    "TIMEOUT": 300.0,
}


class CheckTestPropertiesTest(unittest.TestCase):
    def test_listings(self):
        cases = [
            # (tests, names of the tests with problems)
            ([test("A.b", **GOOD), test("Script", **GOOD)], []),
            # Both variables in one ENVIRONMENT list are as good.
            ([test("A.b", ENVIRONMENT=["QT_QPA_PLATFORM=offscreen", "QT_LOGGING_RULES=*.debug=false"],
                   TIMEOUT=60)], []),
            # What a ";" inside the discovery's property list left: one variable, and no limit.
            ([test("A.b", ENVIRONMENT=["QT_QPA_PLATFORM=offscreen"])], ["A.b", "A.b"]),
            ([test("A.b", **dict(GOOD, TIMEOUT=0))], ["A.b"]),
            ([test("A.b", **dict(GOOD, TIMEOUT=1500))], ["A.b"]),
            ([test("A.b", **dict(GOOD, ENVIRONMENT=["QT_QPA_PLATFORM=xcb"]))], ["A.b"]),
            ([test("A.b", **dict(GOOD, ENVIRONMENT_MODIFICATION=["QT_LOGGING_RULES=unset:"]))], ["A.b"]),
            ([test("Script", TIMEOUT=300)], ["Script", "Script"]),
            ([], [""]),
        ]
        for tests, expected in cases:
            with self.subTest(tests=tests):
                problems = check_test_properties.check({"tests": tests})
                self.assertEqual([name for name, _ in problems], expected)


if __name__ == "__main__":
    unittest.main()
