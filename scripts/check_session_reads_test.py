#!/usr/bin/env python3
"""Tests of check_session_reads.py on small made-up sources.

The spellings of a session read that the earlier, line-by-line check let through (an alias, a
line break, a `using`, a store made by hand, the stored entry read by its name) are cases here. The
reads that types now stop (a user's id, the session's learner, a client's view for an account, a
request's account) cannot be spelt at all: tests/session/session_reads_test.cpp compiles them.
"""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import check_session_reads  # noqa: E402


def write_tree(root, files):
    """Writes each (path relative to `root`, text) of `files`."""
    for relative, text in files.items():
        path = os.path.join(root, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as out:
            out.write(text)


def names(source, owner=False):
    return [name for _, name, _ in check_session_reads.reads_in(source, owner)]


def names_in_presentation(source):
    return [name for _, name, _ in check_session_reads.reads_in(source, presentation=True)]


class CheckSessionReadsTest(unittest.TestCase):
    def test_every_spelling_of_a_way_to_the_stored_session_is_found(self):
        cases = [
            ("auto store = ref.read(sessionStoreProvider);", ["sessionStoreProvider"]),
            # Spellings the line-by-line check let through.
            ("auto store = ref.read(\n    sessionStoreProvider);", ["sessionStoreProvider"]),
            ("const auto& provider = sessionStoreProvider;\nauto store = ref.read(provider);", ["sessionStoreProvider"]),
            ("using Store = PrefsSessionStore;\nStore store(secure, prefs);", ["PrefsSessionStore"]),
            ("auto store = std::make_shared<PrefsSessionStore>(\n    secure,\n    prefs);", ["PrefsSessionStore"]),
            ("std::shared_ptr<SessionStore> store = make();\nco_await store\n    ->readUserId();", ["SessionStore"]),
            ('co_await secure->read(QStringLiteral("session.token"));', ['"session.token"']),
            ('settings.value("session.userId");', ['"session.userId"']),
            ("co_await SecureKeys(secure).read(Stores::sessionToken);", ["Stores::sessionToken"]),
            ("co_await SecureKeys(secure).read(\n    Stores::\n    sessionToken);", ["Stores::sessionToken"]),
            ('auto id = QSettings(path).value(PreferenceKey(Stores::sessionUserId).text());', ["Stores::sessionUserId"]),
            ("const PreferenceKey old = Stores::legacySessionToken;", ["Stores::legacySessionToken"]),
            ("const QString sessionToken = reply.token;", []),
            ('co_await secure->read(QStringLiteral(R"(session.token)"));', ['"session.token"']),
            # The tests' keys, wherever they are used.
            ("const qint64 id = user.id(SessionKeyInTests::key());", ["SessionKeyInTests"]),
            ("HttpClientInTests::forAccount(*client, 7);", ["HttpClientInTests"]),
            ("auto list = c.read(localMaterialsProvider(LearnerKeyInTests::of(c)));", ["LearnerKeyInTests"]),
            # What the guard answers, and what a screen shows.
            ("const AccountGuard guard = AccountGuard::ofLearner(container);", []),
            ("const qint64 owner = guard.ownerId();", []),
            ("_name->setText(session->user->nickname.value_or(QString()));", []),
            ("if (!session || !session->isSignedIn()) {", []),
            # Comments and other texts do not count, nor does a name that only contains one.
            ("// the sessionStoreProvider is not read here", []),
            ("/* PrefsSessionStore\n   is the store */ int x = 0;", []),
            ('showMessage(QStringLiteral("sessionStoreProvider"));', []),
            ("const auto mySessionStoreProviderLike = 1;", []),
            ("friend struct SessionKeyInTests;", []),
            ("friend struct LearnerKeyInTests;", []),
            ("friend struct BackgroundWorkInTests;", []),
            ("AccountGuard::ofLearner(container, BackgroundWorkInTests::work());", ["BackgroundWorkInTests"]),
            # The learner of the moment counts in presentation code only.
            ("auto guard = ref.watch(learnerGuardProvider);", []),
        ]
        for source, found in cases:
            with self.subTest(source=source):
                self.assertEqual(names(source), found)

    def test_a_line_break_or_a_comment_keeps_the_line_numbers(self):
        source = "/* one\n two */\nint a;\nauto s = ref.read(\n    sessionStoreProvider);\n"
        self.assertEqual([line for line, _, _ in check_session_reads.reads_in(source)], [5])

    def test_presentation_code_does_not_read_the_learner_of_the_moment(self):
        cases = [
            ("const AccountGuard guard = container->read(learnerGuardProvider);", ["learnerGuardProvider"]),
            ("auto client = ref.watch(\n    learnerDioProvider);", ["learnerDioProvider"]),
            ("const auto& moment = learnerGuardProvider;\nauto guard = read(moment);", ["learnerGuardProvider"]),
            ("inline const Provider<AccountGuard> mine(AccountGuard::watchLearner);", ["watchLearner"]),
            ("const AccountGuard guard = _learner.key().guard();", []),
            ("// not the learnerGuardProvider", []),
        ]
        for source, found in cases:
            with self.subTest(source=source):
                self.assertEqual(names_in_presentation(source), found)

    def test_only_presentation_files_are_held_to_the_key(self):
        with tempfile.TemporaryDirectory() as root:
            moment = "auto guard = ref.watch(learnerGuardProvider);\n"
            files = {
                "features/notes/presentation/notes_page.cpp": moment,
                "features/notes/notes_providers.cpp": moment,
                "shared/widgets/panel.cpp": moment,
                "app/router.cpp": moment,
                "core/session/learner_watcher.cpp": moment,
            }
            write_tree(root, files)
            found = check_session_reads.check(root)
            self.assertEqual(
                [relative for relative, _, _, _ in found],
                ["app/router.cpp", "features/notes/presentation/notes_page.cpp", "shared/widgets/panel.cpp"],
            )

    def test_the_owners_may_reach_the_store_but_no_one_uses_a_tests_key(self):
        self.assertEqual(names("co_await store->readToken(); sessionStoreProvider;", owner=True), [])
        self.assertEqual(names("user.id(SessionKeyInTests::key());", owner=True), ["SessionKeyInTests"])

    def test_the_owners_of_the_session_and_the_allowed_files_may_reach_the_store(self):
        with tempfile.TemporaryDirectory() as root:
            files = {
                "features/notes/data/importer.cpp": "auto store =\n  ref.read(sessionStoreProvider);\n",
                "features/auth/auth_providers.cpp": "auto store = ref.read(sessionStoreProvider);\n",
                "core/network/session_interceptor.cpp": "std::shared_ptr<SessionStore> _store;\n",
                "core/persistence/persistence_providers.cpp": "ref.read(sessionStoreProvider);\n",
                "core/session/account_guard.h": "SessionLearnerInTests::override(learner);\n",
            }
            write_tree(root, files)
            found = check_session_reads.check(root)
            self.assertEqual(
                [(relative, line) for relative, line, _, _ in found],
                [("core/session/account_guard.h", 1), ("features/notes/data/importer.cpp", 2)],
            )


if __name__ == "__main__":
    unittest.main()
