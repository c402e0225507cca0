#!/usr/bin/env python3
"""Fails when a source file of archiver/ includes a project header other
than the archiver's own, the platform's, the shared console's, or the
cipher constants that every program shares. SHELVER has its own engine over
the same file formats and must not reach into the mail engine."""
import os
import re
import sys

ALLOWED_PREFIXES = ("archiver/", "platform/", "console/")
ALLOWED_HEADERS = {"engine/cipher_constants.h"}

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def faults_in(root):
    faults = []
    for dirpath, _, files in os.walk(os.path.join(root, "archiver")):
        for name in sorted(files):
            if not name.endswith((".h", ".cpp")):
                continue
            path = os.path.relpath(os.path.join(dirpath, name), root)
            with open(os.path.join(root, path), encoding="utf-8") as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    header = m.group(1)
                    if header in ALLOWED_HEADERS or header.startswith(ALLOWED_PREFIXES):
                        continue
                    faults.append(f"{path}:{number}: includes {header}")
    return faults


def self_test():
    """The check itself: a tree with one include of each kind."""
    import tempfile
    with tempfile.TemporaryDirectory() as root:
        os.makedirs(os.path.join(root, "archiver", "program"))
        with open(os.path.join(root, "archiver", "a.cpp"), "w", encoding="utf-8") as f:
            f.write('#include <vector>\n#include "archiver/a.h"\n#include "platform/env.h"\n'
                    '#include "console/edit_line.h"\n#include "engine/cipher_constants.h"\n')
        with open(os.path.join(root, "archiver", "program", "b.cpp"), "w", encoding="utf-8") as f:
            f.write('#include "engine/files/file.h"\n  #  include "messages/msg.h"\n'
                    '#include "tools/common/tool_output.h"\n')
        found = faults_in(root)
    expected = ["archiver/program/b.cpp:1: includes engine/files/file.h",
                "archiver/program/b.cpp:2: includes messages/msg.h",
                "archiver/program/b.cpp:3: includes tools/common/tool_output.h"]
    if found != expected:
        print("self test failed:", found)
        return 1
    return 0


def main(root):
    if root == "--self-test":
        return self_test()
    faults = faults_in(root)
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else "."))
