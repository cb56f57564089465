"""Compares a compound file, read by olefile, with a tree of folders and files.

usage: olefile_check.py FILE FOLDER
Prints "ok" and exits 0 when olefile reads FILE at DEFECT_INCORRECT without
parsing issues and its storages and streams are the folders and files of
FOLDER, byte for byte; otherwise prints what differed and exits 1.
"""
import os
import sys

import olefile


def main():
    path, folder = sys.argv[1], sys.argv[2]
    ole = olefile.OleFileIO(path, raise_defects=olefile.DEFECT_INCORRECT)
    problems = [str(p) for p in ole.parsing_issues]
    found = {}
    for parts in ole.listdir(streams=True, storages=True):
        name = "/".join(parts)
        if ole.get_type(parts) == olefile.STGTY_STORAGE:
            found[name] = None
        else:
            found[name] = ole.openstream(parts).read()
    wanted = {}
    for top, dirs, files in os.walk(folder):
        rel = os.path.relpath(top, folder)
        prefix = "" if rel == "." else rel + "/"
        for d in dirs:
            wanted[prefix + d] = None
        for f in files:
            with open(os.path.join(top, f), "rb") as fh:
                wanted[prefix + f] = fh.read()
    for name in sorted(set(found) | set(wanted)):
        if name not in found:
            problems.append("missing " + name)
        elif name not in wanted:
            problems.append("unexpected " + name)
        elif found[name] != wanted[name]:
            problems.append("different " + name)
    if problems:
        print("\n".join(problems[:20]))
        return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
