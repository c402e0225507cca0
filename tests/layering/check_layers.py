#!/usr/bin/env python3
"""Fails when a source file of the engine includes a header of a layer
above its own. The layers, lowest first, are the folders of engine/; the
message layer sits above them all. A few upward includes are sanctioned,
each for the reason given beside it; any other fails the build's tests.
The archiver's own engine may include nothing of the mail engine but the
cipher's constants."""
import os
import re
import sys

LAYERS = ["base", "files", "storage", "session", "directory", "lists", "flat",
          "messages"]

# (including layer, included header) pairs that run upward on purpose.
SANCTIONED = {
    # The session is the context every layer reports its faults to
    # (Session::Fail) and reads its files through; only its declaration is
    # included from below.
    ("base", "engine/session/session.h"),
    ("files", "engine/session/session.h"),
    ("storage", "engine/session/session.h"),
    # Logging in reads and (at a post-office log-out) tidies the directory.
    ("session", "engine/directory/dir_upkeep.h"),
    ("session", "engine/directory/directory_entry.h"),
    ("session", "engine/directory/directory_lookup.h"),
    ("session", "engine/directory/directory_update_text.h"),
    ("session", "engine/directory/name_index.h"),
    # Deleting a user deletes the user's lists and participants.
    ("directory", "engine/lists/bboard.h"),
    ("directory", "engine/lists/participant.h"),
    ("directory", "engine/lists/roster.h"),
    ("directory", "engine/lists/titled_record.h"),
    ("directory", "engine/lists/titled_messages.h"),
    ("directory", "engine/flat/flat_api.h"),
    # Participants and mailing lists open their children through the
    # engine's owning handle.
    ("lists", "engine/flat/flat_api.h"),
    ("lists", "engine/flat/owned_object.h"),
}

INCLUDE = re.compile(r'#include "((?:engine|messages)/[^"]+)"')


def layer_of(path):
    parts = path.split("/")
    if parts[0] == "messages":
        return "messages"
    if parts[0] == "engine" and len(parts) > 2:
        return parts[1]
    return None  # engine/cipher_constants.h: shared by every program


# The archiver is an engine of its own over the same file formats: of the
# mail engine it shares only the cipher's program constants.
ARCHIVER_MAY_INCLUDE = {"engine/cipher_constants.h"}
ARCHIVER_FOREIGN = re.compile(r'#include "((?:engine|messages|tools|vim)/[^"]+)"')


def archiver_faults(root):
    faults = []
    for dirpath, _, files in os.walk(os.path.join(root, "archiver")):
        for name in files:
            if not name.endswith((".h", ".cpp")):
                continue
            path = os.path.relpath(os.path.join(dirpath, name), root)
            with open(os.path.join(root, path), encoding="utf-8") as f:
                for number, line in enumerate(f, 1):
                    m = ARCHIVER_FOREIGN.search(line)
                    if m and m.group(1) not in ARCHIVER_MAY_INCLUDE:
                        faults.append(f"{path}:{number}: the archiver includes {m.group(1)}")
    return faults


def main(root):
    faults = archiver_faults(root)
    for top in ("engine", "messages"):
        for dirpath, _, files in os.walk(os.path.join(root, top)):
            for name in files:
                if not name.endswith((".h", ".cpp")):
                    continue
                path = os.path.relpath(os.path.join(dirpath, name), root)
                own = layer_of(path)
                if own is None:
                    continue
                with open(os.path.join(root, path), encoding="utf-8") as f:
                    for number, line in enumerate(f, 1):
                        m = INCLUDE.search(line)
                        if not m:
                            continue
                        header = m.group(1)
                        theirs = layer_of(header)
                        if theirs is None:
                            continue
                        if LAYERS.index(theirs) <= LAYERS.index(own):
                            continue
                        if (own, header) in SANCTIONED:
                            continue
                        faults.append(f"{path}:{number}: {own} includes {header}")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else "."))
