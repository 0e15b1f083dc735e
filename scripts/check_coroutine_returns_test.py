#!/usr/bin/env python3
"""Tests of check_coroutine_returns.py on small made-up sources."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import check_coroutine_returns  # noqa: E402


class CheckCoroutineReturnsTest(unittest.TestCase):
    def test_members_are_found_and_everything_else_passes(self):
        cases = [
            ("co_return _text;", ["_text"]),
            ("co_return *_snapshot;", ["*_snapshot"]),
            ("co_return this->_text;", ["this->_text"]),
            ("co_return _state.page;", ["_state.page"]),
            ("co_return _pending->page;", ["_pending->page"]),
            ("co_return *this;", ["*this"]),
            ("co_return\n        _frozenText;", ["_frozenText"]),
            ("co_return QString(_text);", []),
            ("co_return _field->noteText().mid(0, 2);", []),
            ("co_return _preferences->sessionUserId();", []),
            ("co_return text;", []),
            ("co_return *row;", []),
            ("co_return co_await std::move(_reading);", []),
            ("co_return;", []),
        ]
        for source, expected in cases:
            with self.subTest(source=source):
                found = [expression for _, expression in check_coroutine_returns.moved_members(source)]
                self.assertEqual(found, expected)

    def test_the_line_is_where_the_statement_starts(self):
        source = "QCoro::Task<QString> f()\n{\n    co_return _text;\n}\n"
        self.assertEqual(check_coroutine_returns.moved_members(source), [(3, "_text")])


if __name__ == "__main__":
    unittest.main()
