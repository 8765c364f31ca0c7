"""cmake --install into a temporary DESTDIR: exactly the programs, the man pages
(compressed with gzip -9n), the README and its pictures, the copyright file and
the changelog are put in place under the prefix, and the installed programs run
as the built ones do.

Usage: check_install.py BUILD_DIR SOURCE_DIR"""

import os
import subprocess
import sys
import tempfile

import tool_runs


def main():
    build_dir, source_dir = sys.argv[1:3]
    prefix = "/opt/marlune"
    problems = []
    with tempfile.TemporaryDirectory() as destdir:
        environment = dict(os.environ, DESTDIR=destdir)
        result = subprocess.run(["cmake", "--install", build_dir, "--prefix", prefix], env=environment,
                                capture_output=True, text=True)
        if result.returncode != 0:
            print(result.stdout, result.stderr)
            return 1
        root = destdir + prefix
        found = tool_runs.files_under(destdir)
        expected = {os.path.relpath(os.path.join(root, f), destdir) for f in tool_runs.installed_files(source_dir)}
        if found != expected:
            problems.append("installed %s, expected %s" % (sorted(found), sorted(expected)))
        for program in tool_runs.PROGRAMS:
            if not os.access(os.path.join(root, "bin", program), os.X_OK):
                problems.append("bin/%s is not executable" % program)
        if not problems:
            problems += tool_runs.compression_problems(root, source_dir)
            problems += compare_built(build_dir, os.path.join(root, "bin"), source_dir)
    for problem in problems:
        print(problem)
    return 1 if problems else 0


def compare_built(build_dir, installed_bin, source_dir):
    """The built programs live in build_dir/marlune and build_dir/velnor."""
    with tempfile.TemporaryDirectory() as links:
        for program in tool_runs.PROGRAMS:
            os.symlink(os.path.join(os.path.abspath(build_dir), program, program), os.path.join(links, program))
        return tool_runs.compare_runs(links, installed_bin, source_dir)


if __name__ == "__main__":
    sys.exit(main())
