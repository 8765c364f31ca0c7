"""The pictures in pictures/ against what the programs show now: the pictures
are drawn again into a temporary folder and must equal the checked-in ones
byte for byte, with none missing and none left over.

Usage: check_pictures.py SCREEN_PICTURES MARLUNE VELNOR SOURCE_DIR"""

import difflib
import os
import subprocess
import sys
import tempfile


def svg_files(directory):
    return sorted(n for n in os.listdir(directory) if n.endswith(".svg")) if os.path.isdir(directory) else []


def main():
    drawer, marlune, velnor, source_dir = sys.argv[1:5]
    checked_in = os.path.join(source_dir, "pictures")
    problems = []
    with tempfile.TemporaryDirectory() as fresh:
        result = subprocess.run([drawer, marlune, velnor, source_dir, fresh], capture_output=True, text=True,
                                timeout=100)
        if result.returncode != 0:
            print(result.stderr)
            return 1
        if svg_files(fresh) != svg_files(checked_in):
            problems.append("pictures drawn: %s; in pictures/: %s" % (svg_files(fresh), svg_files(checked_in)))
        for name in svg_files(fresh):
            path = os.path.join(checked_in, name)
            if not os.path.exists(path):
                continue
            with open(os.path.join(fresh, name), encoding="utf-8") as f:
                now = f.read()
            with open(path, encoding="utf-8") as f:
                before = f.read()
            if now != before:
                diff = difflib.unified_diff(before.splitlines(), now.splitlines(), "pictures/" + name, "drawn now",
                                            lineterm="", n=0)
                problems.append("pictures/%s no longer matches the screen:\n%s" % (name, "\n".join(list(diff)[:40])))
    for problem in problems:
        print(problem)
    if problems:
        print("scripts/pictures draws them again from the programs as they are.")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
