#!/usr/bin/env python3
"""Computes mod content digests again with Python's hashlib and compares them with the engine's.

Usage: digests_hashlib.py <digest_samples program>. The program writes sample mods and prints, one
JSON line per mod, its path, kind, renames, claims and the engine's two digests. Prints one line per
mod and a closing 'N passed, N failed' line; exits non-zero when any digest differs.
"""
import hashlib
import json
import os
import stat
import subprocess
import sys
import tempfile

DATA_FOLDERS = {"ai", "anims", "bitmaps", "camps", "download", "features", "fonts", "gamedata", "guis", "maps",
                "music", "objects3d", "palettes", "scripts", "sounds", "textures", "unitpics", "units", "weapons"}
ARCHIVES = {"hpi", "ufo", "dwx", "gpf", "gp3"}
NEVER_READ = {"desktop.ini", "thumbs.db", ".ds_store"}
LOWER = str.maketrans("ABCDEFGHIJKLMNOPQRSTUVWXYZ", "abcdefghijklmnopqrstuvwxyz")


def normalize(path):
    out = ""
    for c in path.replace("\\", "/"):
        if c == "/":
            if out and not out.endswith("/"):
                out += "/"
        else:
            out += c.translate(LOWER)
    while out.startswith("./"):
        out = out[2:]
    return out


def read_by_game(path, renames):
    if path.rsplit("/", 1)[-1] in NEVER_READ:
        return False
    if "/" in path:
        if path.split("/", 1)[0] in DATA_FOLDERS:
            return True
        for key in sorted(renames, key=lambda k: k.encode()):
            folder = normalize(key).rstrip("/")
            if folder and path.startswith(folder + "/"):
                return True
        return False
    return "." in path and path.rsplit(".", 1)[1] in ARCHIVES


def number(value):
    return value.to_bytes(8, "little")


def counted(text):
    data = text.encode()
    return number(len(data)) + data


def files_of(mod):
    if mod["is_archive"]:
        return [(normalize(os.path.basename(mod["path"])), mod["path"])]
    out = []
    for folder, dirs, names in os.walk(mod["path"]):
        for name in names:
            full = os.path.join(folder, name)
            if not stat.S_ISREG(os.lstat(full).st_mode):
                continue
            virtual = normalize(os.path.relpath(full, mod["path"]))
            if virtual != "mod.toml":
                out.append((virtual, full))
    return sorted(out, key=lambda entry: (entry[0].encode(), entry[1].encode()))


def digests(mod):
    v2 = hashlib.sha256(b"Zarn Solvane mod content v2\0")
    v1 = hashlib.sha256(b"Zarn Solvane mod content v1\0")
    renames = mod["renames"]
    common = number(len(renames))
    for key in sorted(renames, key=lambda k: k.encode()):
        common += counted(normalize(key)) + counted(normalize(renames[key]))
    if mod["claims"]:
        common += b"replaces\0" + number(len(mod["claims"]))
        for claim in sorted(mod["claims"], key=lambda c: c.encode()):
            common += counted(claim)
    v2.update(common)
    v1.update(common)
    files = files_of(mod)
    counts = [mod["is_archive"] or read_by_game(virtual, renames) for virtual, _ in files]
    v2.update(number(sum(counts)))
    v1.update(number(len(files)))
    for (virtual, full), for_v2 in zip(files, counts):
        with open(full, "rb") as handle:
            content = handle.read()
        record = counted(virtual) + number(len(content)) + hashlib.sha256(content).digest()
        if for_v2:
            v2.update(record)
        v1.update(record)
    return v2.hexdigest()[:32], v1.hexdigest()[:32]


def main():
    passed = failed = 0
    with tempfile.TemporaryDirectory() as folder:
        output = subprocess.run([sys.argv[1], folder], check=True, capture_output=True, text=True).stdout
        for line in output.splitlines():
            mod = json.loads(line)
            expected = digests(mod)
            if expected == (mod["v2"], mod["v1"]):
                print(f"ok   {mod['path']}")
                passed += 1
            else:
                print(f"FAIL {mod['path']}: engine {mod['v2']} {mod['v1']}, hashlib {expected[0]} {expected[1]}")
                failed += 1
    if passed == 0:
        print("no sample mods were written")
        failed += 1
    print(f"{passed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
