#!/usr/bin/env python3
"""Tests of check_layers.py on small made-up source trees."""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import check_layers  # noqa: E402


class CheckLayersTest(unittest.TestCase):
    def tree(self, files):
        root = tempfile.TemporaryDirectory()
        self.addCleanup(root.cleanup)
        for path, text in files.items():
            full = os.path.join(root.name, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w", encoding="utf-8") as out:
                out.write(text)
        return root.name

    def problems(self, files):
        root = self.tree(files)
        return [
            (relative, line, text)
            for relative, line, text, _ in check_layers.check(os.path.join(root, "src"), os.path.join(root, "tests"))
        ]

    def test_includes_to_the_right_and_within_a_layer_pass(self):
        files = {
            "src/main.cpp": '#include "bootstrap.h"\n#include "app/app_router.h"\n',
            "src/bootstrap.cpp": '#include "features/auth/auth_providers.h"\n',
            "src/app/app_routes.cpp": '#include "features/notebooks/presentation/page.h"\n',
            "src/features/notebooks/presentation/page.cpp": (
                '#include "features/notebooks/data/repo.h"\n'
                '#include "features/reader/reader_providers.h"\n'
                '#include "features/reader/domain/reading_summary.h"\n'
                '#include "shared/widgets/page_app_bar.h"\n'
                '#include <QWidget>\n'
                '#include "build_info.h"\n'
            ),
            "src/shared/widgets/page_app_bar.cpp": '#include "core/navigation/navigator.h"\n',
            "src/core/network/client.cpp": '#include "platform/secure_storage.h"\n',
            "src/features/reader/data/store.cpp": '// #include "app/app_router.h" in a comment\n',
        }
        self.assertEqual(self.problems(files), [])

    def test_every_wrong_direction_is_named_with_its_line(self):
        files = {
            "src/features/a/presentation/page.cpp": '#include <QWidget>\n#include "app/app_router.h"\n',
            "src/shared/widgets/bar.cpp": '#include "features/a/a_providers.h"\n',
            "src/core/net/client.cpp": '\n\n  #  include "shared/widgets/overlay_host.h"\n',
            "src/platform/providers.h": '#include "core/providers/providers.h"\n',
            "src/core/x.h": '#include "bootstrap.h"\n',
        }
        self.assertEqual(
            self.problems(files),
            [
                ("core/net/client.cpp", 3, '#  include "shared/widgets/overlay_host.h"'),
                ("core/x.h", 1, '#include "bootstrap.h"'),
                ("features/a/presentation/page.cpp", 2, '#include "app/app_router.h"'),
                ("platform/providers.h", 1, '#include "core/providers/providers.h"'),
                ("shared/widgets/bar.cpp", 1, '#include "features/a/a_providers.h"'),
            ],
        )

    def test_a_feature_reaches_another_only_through_providers_and_domain(self):
        files = {
            "src/features/a/presentation/page.cpp": (
                '#include "features/b/data/store.h"\n'
                '#include "features/b/presentation/widget.h"\n'
                '#include "features/b/b_providers.h"\n'
                '#include "features/b/domain/model.h"\n'
                '#include "features/b/data/b_providers.h"\n'
            ),
        }
        self.assertEqual(
            [line for _, line, _ in self.problems(files)],
            [1, 2, 5],
        )

    def test_data_and_domain_show_nothing_and_domain_knows_no_database(self):
        files = {
            "src/features/a/data/service.cpp": (
                '#include "shared/widgets/overlay_host.h"\n'
                '#include "features/a/presentation/dialog.h"\n'
                '#include "core/persistence/app_database.h"\n'
            ),
            "src/features/a/domain/repository.h": (
                '#include "core/persistence/watch_subscription.h"\n'
                '#include "core/async/subscription.h"\n'
            ),
        }
        self.assertEqual(
            self.problems(files),
            [
                ("features/a/data/service.cpp", 1, '#include "shared/widgets/overlay_host.h"'),
                ("features/a/data/service.cpp", 2, '#include "features/a/presentation/dialog.h"'),
                ("features/a/domain/repository.h", 1, '#include "core/persistence/watch_subscription.h"'),
            ],
        )

    def test_the_library_needs_nothing_from_tests(self):
        files = {
            "src/core/async/clock.cpp": '#include "support/fake_clock.h"\n#include "core/async/clock.h"\n',
            "src/core/async/clock.h": "",
            "tests/support/fake_clock.h": "",
        }
        self.assertEqual(self.problems(files), [("core/async/clock.cpp", 1, '#include "support/fake_clock.h"')])

    def test_the_command_fails_and_names_the_offending_line(self):
        root = self.tree({"src/core/a.cpp": '#include "app/vellumix_app.h"\n', "tests/.keep": ""})
        self.assertEqual(check_layers.main(["check_layers.py", root]), 1)
        clean = self.tree({"src/core/a.cpp": '#include "core/b.h"\n', "tests/.keep": ""})
        self.assertEqual(check_layers.main(["check_layers.py", clean]), 0)


if __name__ == "__main__":
    unittest.main()
