#!/usr/bin/env python3
"""scripts/check_layers on small source trees: what it lets pass and what it names."""

import os
import subprocess
import sys
import tempfile
import unittest

CHECKER = os.path.join(os.path.dirname(__file__), "..", "..", "scripts", "check_layers")

# Every tree holds these headers, so that includes resolve.
HEADERS = ["core/codes.h", "platform/video.h", "platform/gfx/gfx.h", "platform/chart/chart.h",
           "state/state.h", "console/events.h",
           "fit/matrix.h", "app/main_cycle.h", "host/script/script_host.h",
           "tools/batch/input/work.h", "tools/batch/pc/outputs.h", "numerics/fit_sampler.h"]


def run_checker(files):
    """files: {path: text}. Returns (exit code, output)."""
    with tempfile.TemporaryDirectory() as root:
        for path in HEADERS + list(files):
            full = os.path.join(root, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w", encoding="utf-8") as out:
                out.write(files.get(path, "#pragma once\n"))
        result = subprocess.run([sys.executable, CHECKER, root], capture_output=True, text=True,
                                check=False)
        return result.returncode, result.stdout


class CheckLayersTest(unittest.TestCase):
    def test_includes_along_the_arrows_pass(self):
        cases = {
            "fit/matrix.cpp": '#include "fit/matrix.h"\n#include "state/state.h"\n'
                              '#include "core/codes.h"\n#include <vector>\n',
            "platform/gfx/gfx.cpp": '#include "gfx.h"\n#include "platform/gfx/gfx.h"\n'
                                    '#include "platform/video.h"\n#include "../video.h"\n',
            "platform/chart/chart.cpp": '#include "platform/gfx/gfx.h"\n#include "../gfx/gfx.h"\n',
            "state/state.cpp": '#include "platform/chart/chart.h"\n#include "platform/video.h"\n',
            "host/main.cpp": '#include "app/main_cycle.h"\n#include "host/script/script_host.h"\n',
            "fit/least_squares.cpp": '#include "numerics/fit_sampler.h"\n',
            "tools/batch/fit/fit.cpp": '#include "numerics/fit_sampler.h"\n#include "fit/matrix.h"\n'
                                       '#include "tools/batch/input/work.h"\n',
            "tools/batch/main.cpp": '#include "tools/batch/input/work.h"\n',
            "numerics/model/formula.cpp": '#include "numerics/fit_sampler.h"\n'
                                          '#include "core/codes.h"\n',
            "tests/any_test.cpp": '#include "app/main_cycle.h"\n#include "tools/batch/input/work.h"\n',
        }
        for path, text in cases.items():
            with self.subTest(path=path):
                self.assertEqual(run_checker({path: text}), (0, ""))

    def test_includes_against_the_arrows_are_named_with_file_and_line(self):
        cases = [
            ("console/events.cpp", '#include <cstdint>\n#include "app/main_cycle.h"\n',
             "console/events.cpp:2: console may not include app"),
            ("core/limits.h", '#pragma once\n#include "platform/gfx/gfx.h"\n',
             "core/limits.h:2: core may not include platform"),
            ("platform/pc.h", '#include "state/state.h"\n', "platform/pc.h:1: platform may not"),
            # The PC never reaches the libraries drawn on it, also not beside it.
            ("platform/pc.cpp", '#include "platform/video.h"\n#include "gfx/gfx.h"\n',
             "platform/pc.cpp:2: platform may not include platform/gfx"),
            ("platform/video.cpp", '#include "platform/chart/chart.h"\n',
             "platform/video.cpp:1: platform may not include platform/chart"),
            ("platform/gfx/gfx.cpp", '#include "../chart/chart.h"\n',
             "platform/gfx/gfx.cpp:1: platform/gfx may not include platform/chart"),
            ("host/picture/p.cpp", '#include "platform/gfx/gfx.h"\n',
             "host/picture/p.cpp:1: host/picture may not include platform/gfx"),
            ("host/script/x.cpp", '#include "state/state.h"\n', "host/script/x.cpp:1: host/script"),
            ("fit/fit.cpp", '#include "console/events.h"\n  #  include "../app/main_cycle.h"\n',
             "fit/fit.cpp:2: fit may not include app"),
            ("state/state.cpp", "#include <console/events.h>\n", "state/state.cpp:1: state may"),
            ("tools/batch/input/work.cpp", '#include "app/main_cycle.h"\n',
             "tools/batch/input/work.cpp:1: tools/batch/input may not include app"),
            # The readers and the fit need no emulated PC, and the groups go one way.
            ("tools/batch/input/work.cpp", '#include "platform/gfx/gfx.h"\n',
             "tools/batch/input/work.cpp:1: tools/batch/input may not include platform/gfx"),
            ("tools/batch/fit/fit.cpp", '#include "state/state.h"\n',
             "tools/batch/fit/fit.cpp:1: tools/batch/fit may not include state"),
            ("tools/batch/fit/fit.cpp", '#include "tools/batch/pc/outputs.h"\n',
             "tools/batch/fit/fit.cpp:1: tools/batch/fit may not include tools/batch/pc"),
            ("tools/batch/main.cpp", '#include "tools/batch/pc/outputs.h"\n',
             "tools/batch/main.cpp:1: tools/batch may not include tools/batch/pc"),
            ("numerics/fit_sampler.cpp", '#include "platform/gfx/gfx.h"\n',
             "numerics/fit_sampler.cpp:1: numerics may not include platform"),
            ("numerics/pass.cpp", '#include "core/codes.h"\n#include "fit/matrix.h"\n',
             "numerics/pass.cpp:2: numerics may not include fit"),
            ("numerics/model/x.cpp", '#include "state/state.h"\n',
             "numerics/model/x.cpp:1: numerics may not include state"),
            ("web/page.cpp", "", "web/page.cpp:1: source file in no layer"),
        ]
        for path, text, expected in cases:
            with self.subTest(path=path):
                code, output = run_checker({path: text})
                self.assertEqual(code, 1)
                self.assertIn(expected, output)

    def test_build_trees_and_hidden_folders_are_not_scanned(self):
        files = {
            "build/normal/CMakeCache.txt": "",
            "build/normal/include/x/fit.cpp": '#include "app/main_cycle.h"\n',
            "fit/out/CMakeCache.txt": "",
            "fit/out/gen.cpp": '#include "app/main_cycle.h"\n',
            ".git/x.cpp": '#include "app/main_cycle.h"\n',
        }
        self.assertEqual(run_checker(files), (0, ""))


if __name__ == "__main__":
    unittest.main()
