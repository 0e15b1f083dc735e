#!/usr/bin/env python3
"""Tests of check_repo_size.py on small made-up repositories."""

import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import check_repo_size  # noqa: E402

BIG = check_repo_size.MAX_BYTES + 1


class CheckRepoSizeTest(unittest.TestCase):
    def tree(self, files, tracked=True):
        root = tempfile.TemporaryDirectory()
        self.addCleanup(root.cleanup)
        for path, size in files.items():
            full = os.path.join(root.name, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "wb") as out:
                out.write(b"x" * size)
        if tracked:
            subprocess.run(["git", "init", "-q", root.name], check=True)
            subprocess.run(["git", "-C", root.name, "add", "-A"], check=True)
        return root.name

    def test_files_and_where_they_may_be_large(self):
        cases = [
            # (files, expected problems)
            ({"0": BIG}, [("0", BIG)]),
            ({"src/core/data.cpp": BIG}, [("src/core/data.cpp", BIG)]),
            ({"docs/profile.folded": BIG, "README.md": 10}, [("docs/profile.folded", BIG)]),
            ({"assets/fonts/big.otf": BIG, "third_party/npm/big.js": BIG}, []),
            # A folder merely named like an allowed one elsewhere is not allowed.
            ({"tests/assets/big.bin": BIG}, [("tests/assets/big.bin", BIG)]),
            ({"src/exactly.bin": check_repo_size.MAX_BYTES}, []),
        ]
        for files, expected in cases:
            with self.subTest(files=list(files)):
                self.assertEqual(check_repo_size.check(self.tree(files)), expected)

    def test_untracked_and_ignored_files_of_a_checkout_are_not_counted(self):
        root = self.tree({"README.md": 10})
        with open(os.path.join(root, ".gitignore"), "w") as out:
            out.write("/build/\n")
        os.makedirs(os.path.join(root, "build"))
        for name in ("build/libapp.so", "scratch.bin"):
            with open(os.path.join(root, name), "wb") as out:
                out.write(b"x" * BIG)
        self.assertEqual(check_repo_size.check(root), [])

    def test_a_tree_outside_git_is_walked_without_its_build_folders(self):
        root = self.tree({"0": BIG, "build-release/lib.so": BIG, "node_modules/x.js": BIG}, tracked=False)
        self.assertEqual(check_repo_size.check(root), [("0", BIG)])

    def test_the_program_names_each_file_and_fails(self):
        root = self.tree({"0": BIG, "src/a.cpp": 10})
        run = subprocess.run(
            [sys.executable, check_repo_size.__file__, root], capture_output=True, text=True
        )
        self.assertEqual(run.returncode, 1)
        self.assertIn("0:", run.stdout)
        self.assertNotIn("a.cpp", run.stdout)


if __name__ == "__main__":
    unittest.main()
