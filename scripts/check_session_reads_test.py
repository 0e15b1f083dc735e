#!/usr/bin/env python3
"""Tests of check_session_reads.py on small made-up sources."""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import check_session_reads  # noqa: E402


class CheckSessionReadsTest(unittest.TestCase):
    def test_reads_of_the_owner_or_the_token_are_found_and_the_rest_passes(self):
        cases = [
            ("const qint64 id = session->user->id;", True),
            ("userId = QString::number(session.value().user->id);", True),
            ("const qint64 owner = snapshot->ownerId();", True),
            ("return session ? session->ownerId() : -1;", True),
            ("ref.watch(sessionControllerProvider).valueOrNull()->ownerId();", True),
            ("auto store = ref.read(sessionStoreProvider);", True),
            ("auto token = co_await store->readToken();", True),
            ("const auto account = container.read(sessionAccountProvider);", True),
            ("return signedInAccount(session).has_value();", True),
            # What the guard answers, and what a screen shows.
            ("const AccountGuard guard = AccountGuard::ofLearner(container);", False),
            ("const qint64 owner = guard.ownerId();", False),
            ("const qint64 owner = _repository->ownerId();", False),
            ("_name->setText(session->user->nickname.value_or(QString()));", False),
            ("if (!session || !session->isSignedIn()) {", False),
            ("// the session's user->id is not read here", False),
        ]
        for source, offends in cases:
            with self.subTest(source=source):
                self.assertEqual(bool(check_session_reads.reads_in(source)), offends)

    def test_the_owners_of_the_session_and_the_allowed_files_may_read_it(self):
        with tempfile.TemporaryDirectory() as root:
            files = {
                "features/notes/data/importer.cpp": "auto id = session->user->id;\n",
                "features/auth/auth_providers.cpp": "auto id = session->user->id;\n",
                "core/network/session_interceptor.cpp": "co_await _store->readToken();\n",
                "core/persistence/persistence_providers.cpp": "ref.read(sessionStoreProvider);\n",
            }
            for relative, text in files.items():
                path = os.path.join(root, relative)
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, "w", encoding="utf-8") as out:
                    out.write(text)
            found = check_session_reads.check(root)
            self.assertEqual([(relative, line) for relative, line, _, _ in found], [("features/notes/data/importer.cpp", 1)])


if __name__ == "__main__":
    unittest.main()
