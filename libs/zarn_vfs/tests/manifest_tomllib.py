#!/usr/bin/env python3
"""Reads the manifests the engine writes with Python's own TOML reader and compares their values.

Usage: manifest_tomllib.py <manifest_samples program>. Prints one line per sample and a closing
'N passed, N failed' line; exits non-zero when any sample differs.
"""
import json
import subprocess
import sys
import tempfile
import tomllib
from pathlib import Path

LOOK_KEYS = ["accent", "accent_bright", "text", "text_bright", "dim", "panel", "inset", "line", "good",
             "bad", "info", "button_text", "metal", "energy", "panel_texture", "bar_texture"]
CLASSIC_KEYS = ["text", "button_text", "dim", "pressed"]
TEXTS = ["id", "name", "version", "description", "requires_solvane", "source"]
LISTS = ["authors", "depends", "load_after", "conflicts", "replaces", "tags"]
MAPS = ["rename", "links"]


def take(table, key, default, where):
    """The value of a key, checked to be of the default's kind; the default when absent."""
    if key not in table:
        return default
    value = table.pop(key)
    if type(value) is not type(default):
        raise ValueError(f"{where}{key}: {type(value).__name__} where {type(default).__name__} belongs")
    return value


def look(table, where):
    return {key: take(table, key, "", where) for key in LOOK_KEYS}


def no_rest(table, where):
    if table:
        raise ValueError(f"{where}: unexpected keys {sorted(table)}")


def full_manifest(document):
    """The document's values with every field the engine may leave out filled in."""
    out = {}
    for key in TEXTS:
        out[key] = take(document, key, "", "")
    for key in LISTS:
        out[key] = take(document, key, [], "")
    for key in MAPS:
        out[key] = take(document, key, {}, "")
    media = take(document, "media", {}, "")
    out["media"] = {"banner": take(media, "banner", "", "media."), "preview": take(media, "preview", "", "media."),
                    "icon": take(media, "icon", "", "media."), "screenshots": take(media, "screenshots", [], "media.")}
    no_rest(media, "media")
    theme = take(document, "theme", {}, "")
    own = look(theme, "theme.")
    own["font"] = take(theme, "font", "", "theme.")
    classic = take(theme, "classic", {}, "theme.")
    own["classic"] = {key: take(classic, key, "", "theme.classic.") for key in CLASSIC_KEYS}
    no_rest(classic, "theme.classic")
    sides = take(theme, "sides", {}, "theme.")
    own["sides"] = {}
    for side in list(sides):
        side_table = sides.pop(side)
        own["sides"][side] = look(side_table, f"theme.sides.{side}.")
        no_rest(side_table, f"theme.sides.{side}")
    no_rest(theme, "theme")
    out["theme"] = own
    no_rest(document, "top level")
    return out


def main():
    passed = failed = 0
    with tempfile.TemporaryDirectory() as folder:
        subprocess.run([sys.argv[1], folder], check=True)
        for toml_path in sorted(Path(folder).glob("*.toml")):
            name = toml_path.stem
            expected = json.loads(toml_path.with_suffix(".json").read_text(encoding="utf-8"))
            try:
                with toml_path.open("rb") as handle:
                    got = full_manifest(tomllib.load(handle))
                if got != expected:
                    raise ValueError(f"values differ:\n  read    {got}\n  written {expected}")
                print(f"ok   {name}")
                passed += 1
            except (ValueError, tomllib.TOMLDecodeError) as error:
                print(f"FAIL {name}: {error}\n{toml_path.read_text(encoding='utf-8')}")
                failed += 1
    if passed == 0:
        print("no samples were written")
        failed += 1
    print(f"{passed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
