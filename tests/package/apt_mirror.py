#!/usr/bin/env python3
"""Prints the Debian mirror that this machine's apt sources name for a suite
(one-line sources.list entries and deb822 .sources files alike)."""
import glob
import sys


def entries():
    for path in ["/etc/apt/sources.list"] + sorted(glob.glob("/etc/apt/sources.list.d/*.list")):
        try:
            lines = open(path, encoding="utf-8").read().splitlines()
        except OSError:
            continue
        for line in lines:
            words = line.split("#", 1)[0].split()
            if words and words[0] == "deb":
                words = words[1:]
                if words and words[0].startswith("["):
                    while words and not words[0].endswith("]"):
                        words = words[1:]
                    words = words[1:]
                if len(words) >= 3:
                    yield [words[0]], [words[1]], words[2:]
    for path in sorted(glob.glob("/etc/apt/sources.list.d/*.sources")):
        try:
            text = open(path, encoding="utf-8").read()
        except OSError:
            continue
        for paragraph in text.split("\n\n"):
            fields = {}
            for line in paragraph.splitlines():
                line = line.split("#", 1)[0]
                if ":" in line and not line.startswith((" ", "\t")):
                    key, value = line.split(":", 1)
                    fields[key.strip().lower()] = value.split()
            if "deb" in fields.get("types", []) and fields.get("enabled", ["yes"])[0] != "no":
                yield fields.get("uris", []), fields.get("suites", []), fields.get("components", [])


def main():
    if len(sys.argv) != 2 or sys.argv[1] in ("-h", "--help"):
        print("usage: apt_mirror.py SUITE   (prints the mirror the apt sources name for SUITE)")
        return 0 if len(sys.argv) == 2 else 2
    suite = sys.argv[1]
    for uris, suites, components in entries():
        if suite in suites and "main" in components and uris:
            print(uris[0])
            return 0
    print(f"apt_mirror.py: no apt source names suite '{suite}' with component main", file=sys.stderr)
    return 1


sys.exit(main())
