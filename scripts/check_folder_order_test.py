#!/usr/bin/env python3
"""Tests of check_folder_order.py on small made-up source trees with their own compile commands."""

import contextlib
import io
import json
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import check_folder_order  # noqa: E402


class CheckFolderOrderTest(unittest.TestCase):
    def tree(self, files, include_folders=("src",)):
        """A source tree with a build folder whose app library searches include_folders."""
        root = tempfile.TemporaryDirectory()
        self.addCleanup(root.cleanup)
        for path, text in files.items():
            full = os.path.join(root.name, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w", encoding="utf-8") as out:
                out.write(text)
        build = os.path.join(root.name, "build")
        os.makedirs(build)
        flags = " ".join("-I%s" % os.path.join(root.name, folder) for folder in include_folders)
        commands = [
            {"directory": build, "command": "clang++ -DOTHER -Isomewhere -c other.cpp", "file": "other.cpp"},
            {
                "directory": build,
                "command": "clang++ -DKESTRINE_APP_LIBRARY %s -isystem /usr/include -c unity_0.cxx" % flags,
                "file": "unity_0.cxx",
            },
        ]
        with open(os.path.join(build, "compile_commands.json"), "w", encoding="utf-8") as out:
            json.dump(commands, out)
        return root.name, build

    def run_check(self, files, include_folders=("src",)):
        root, build = self.tree(files, include_folders)
        quoted, bracketed = check_folder_order.include_path(build)
        edges = check_folder_order.dependencies(os.path.join(root, "src"), quoted, bracketed)
        return check_folder_order.problems(edges), edges

    def test_includes_that_go_one_way_pass(self):
        found, edges = self.run_check(
            {
                "src/features/notes/notes_providers.h": '#include "features/sync/sync_providers.h"\n',
                "src/features/sync/sync_providers.h": '#include "core/session/learner.h"\n#include <QString>\n',
                "src/core/session/learner.h": "// #include \"features/notes/notes_providers.h\"\n",
                "src/core/session/guard.cpp": '/*\n#include "features/sync/sync_providers.h"\n*/\n',
                "src/features/notes/data/store.cpp": '#include "features/notes/notes_providers.h"\n',
            }
        )
        self.assertEqual(found, [])
        self.assertEqual(set(edges), {("features/notes", "features/sync"), ("features/sync", "core/session")})

    def test_a_pair_is_named_once_with_an_include_of_each_side(self):
        found, _ = self.run_check(
            {
                "src/features/notes/presentation/saving.cpp": '#include <QWidget>\n\n#include "features/sync/sync_providers.h"\n',
                "src/features/sync/sync_providers.h": "#pragma once\n",
                "src/features/sync/data/queue.h": '#include "features/notes/notes_providers.h"\n',
                "src/features/notes/notes_providers.h": "#pragma once\n",
            }
        )
        self.assertEqual(
            found,
            [
                "features/notes and features/sync include each other: "
                "src/features/notes/presentation/saving.cpp:3 includes features/sync/sync_providers.h; "
                "src/features/sync/data/queue.h:1 includes features/notes/notes_providers.h"
            ],
        )

    def test_a_circle_of_three_names_each_step_and_the_way_back(self):
        found, _ = self.run_check(
            {
                "src/features/reader/reader.h": '#include "features/study/study.h"\n',
                "src/features/study/study.h": '#include "features/notebooks/notebooks.h"\n',
                "src/features/notebooks/notebooks.h": '#include "features/reader/reader.h"\n',
                "src/features/home/home.h": '#include "features/reader/reader.h"\n',
            }
        )
        self.assertEqual(len(found), 3)
        self.assertIn(
            "features/notebooks depends on features/reader, which depends back on it "
            "(features/reader -> features/study -> features/notebooks): "
            "src/features/notebooks/notebooks.h:1 includes features/reader/reader.h",
            found,
        )
        self.assertFalse(any("features/home" in message for message in found))

    def test_an_include_counts_for_the_folder_it_reaches_whatever_its_spelling(self):
        # A relative path from the including file, and a name found through another include
        # folder, reach the sync folder as surely as its usual spelling.
        for spelling, include_folders in (
            ('"../../sync/sync_providers.h"', ("src",)),
            ('"sync/sync_providers.h"', ("src", "src/features")),
            ("<features/sync/sync_providers.h>", ("src",)),
            ('"features/notes/../sync/sync_providers.h"', ("src",)),
        ):
            with self.subTest(spelling=spelling):
                found, _ = self.run_check(
                    {
                        "src/features/notes/presentation/saving.cpp": "#include %s\n" % spelling,
                        "src/features/sync/sync_providers.h": '#include "features/notes/notes_providers.h"\n',
                        "src/features/notes/notes_providers.h": "#pragma once\n",
                    },
                    include_folders,
                )
                self.assertEqual(len(found), 1)
                self.assertTrue(found[0].startswith("features/notes and features/sync include each other"))

    def test_a_header_the_build_cannot_reach_or_from_outside_counts_for_nothing(self):
        found, edges = self.run_check(
            {
                # Not on the include path as spelled: the compiler would not find it either.
                "src/features/notes/a.cpp": '#include "sync_providers.h"\n#include <QWidget>\n',
                "src/features/sync/sync_providers.h": '#include "features/notes/notes_providers.h"\n',
                "src/features/notes/notes_providers.h": "#pragma once\n",
            }
        )
        self.assertEqual(found, [])
        self.assertEqual(set(edges), {("features/sync", "features/notes")})

    def test_the_files_at_the_top_belong_to_the_app(self):
        self.assertEqual(check_folder_order.folder_of("main.cpp"), "app")
        self.assertEqual(check_folder_order.folder_of("app/app_router.h"), "app")
        self.assertEqual(check_folder_order.folder_of("app/routing/route_state.h"), "app")
        self.assertEqual(check_folder_order.folder_of("platform/connectivity.h"), "platform")
        self.assertEqual(check_folder_order.folder_of("features/notes/data/store.h"), "features/notes")
        self.assertIsNone(check_folder_order.folder_of("generated/build_info.h"))

    def test_the_command_fails_with_the_two_folders_named(self):
        root, build = self.tree(
            {
                "src/core/session/guard.cpp": '#include "core/network/client.h"\n',
                "src/core/network/client.h": '#include "core/session/learner.h"\n',
                "src/core/session/learner.h": "#pragma once\n",
            }
        )
        output = io.StringIO()
        with contextlib.redirect_stdout(output):
            self.assertEqual(check_folder_order.main(["check", build, root]), 1)
        self.assertIn("core/network and core/session include each other", output.getvalue())
        root, build = self.tree({"src/core/session/guard.cpp": '#include "core/network/client.h"\n',
                                 "src/core/network/client.h": "#pragma once\n"})
        with contextlib.redirect_stdout(io.StringIO()):
            self.assertEqual(check_folder_order.main(["check", build, root]), 0)


if __name__ == "__main__":
    unittest.main()
