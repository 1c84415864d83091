#!/usr/bin/env python3
"""Packs folders and files into a zip archive that is the same bytes whenever the files are:
the members in sorted order (each folder before what it holds), every one with the same given
time, Unix permissions 755 for folders and 644 for files, and no extra fields (no access
times, owners or build machine's times).

    makezip.py ARCHIVE.zip STAGE "YYYY-MM-DD HH:MM:SS" NAME...

NAME: folders and files relative to STAGE, packed under those names.
"""
import os
import sys
import zipfile


def members(stage, name):
    path = os.path.join(stage, name)
    if not os.path.isdir(path):
        return [name]
    found = [name + "/"]
    for folder, dirs, files in os.walk(path):
        relative = os.path.relpath(folder, stage).replace(os.sep, "/")
        found += [f"{relative}/{d}/" for d in dirs] + [f"{relative}/{f}" for f in files]
    return found


def main():
    archive, stage, when, names = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
    date, clock = when.split()
    stamp = tuple(int(x) for x in date.split("-")) + tuple(int(x) for x in clock.split(":"))
    every = sorted({m for name in names for m in members(stage, name)})
    with zipfile.ZipFile(archive + ".part", "w") as z:
        for name in every:
            info = zipfile.ZipInfo(name, stamp)
            info.create_system = 3  # Unix: the permissions below apply
            if name.endswith("/"):
                info.external_attr = (0o40755 << 16) | 0x10
                z.writestr(info, b"")
            else:
                info.external_attr = 0o100644 << 16
                info.compress_type = zipfile.ZIP_DEFLATED
                with open(os.path.join(stage, name), "rb") as f:
                    z.writestr(info, f.read(), compresslevel=9)
    os.replace(archive + ".part", archive)


if __name__ == "__main__":
    main()
