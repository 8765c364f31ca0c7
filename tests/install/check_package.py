"""cpack -G DEB in the build directory: the package holds the files that
cmake --install puts in place, under /usr; its dependencies are those that
dpkg-shlibdeps computed from the programs; and dpkg-deb -x of it gives
programs that run as the built ones do. Where lintian is installed, it finds
no error in the package (its other tags are printed).

Usage: check_package.py BUILD_DIR SOURCE_DIR
Exits with 77 (skipped) where cpack or dpkg-deb is missing."""

import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile

import check_install
import tool_runs

SKIPPED = 77


def main():
    build_dir, source_dir = sys.argv[1:3]
    for tool in ("cpack", "dpkg-deb"):
        if shutil.which(tool) is None:
            print("%s is not installed: the package is not built" % tool)
            return SKIPPED
    if shutil.which("dpkg-shlibdeps") is None:
        print("dpkg-shlibdeps is missing (Debian package dpkg-dev): the dependencies cannot be computed")
        return 1
    problems = []
    with tempfile.TemporaryDirectory() as work:
        result = subprocess.run(["cpack", "-G", "DEB", "--config", os.path.join(build_dir, "CPackConfig.cmake"),
                                 "-B", work], capture_output=True, text=True)
        packages = glob.glob(os.path.join(work, "*.deb"))
        if result.returncode != 0 or len(packages) != 1:
            print(result.stdout, result.stderr)
            return 1
        package = packages[0]
        if os.path.basename(package) != "marlune-viewers_1.0_%s.deb" % architecture():
            problems.append("package file %s" % os.path.basename(package))

        fields = {name: field(package, name) for name in ("Package", "Version", "Depends", "Section", "Maintainer")}
        if fields["Package"] != "marlune-viewers" or fields["Version"] != "1.0":
            problems.append("package %s version %s" % (fields["Package"], fields["Version"]))
        if not re.fullmatch(r"[^<>]+ <[^<>@ ]+@[^<>@ ]+>", fields["Maintainer"]):
            problems.append("Maintainer %r is not of the form 'name <address>'" % fields["Maintainer"])
        problems += lintian_errors(package)
        depends = {d.split()[0] for d in fields["Depends"].split(", ")} if fields["Depends"] else set()
        # Every shared library the programs load comes from a package named there,
        # libcurl too, which they load only when a URL is named and do not link.
        for needed in sorted(library_packages(build_dir) | {"libcurl4"}):
            if needed not in depends:
                problems.append("Depends: %r lacks %s" % (fields["Depends"], needed))

        for program in tool_runs.PROGRAMS:
            linked = [name for name in needed_libraries(os.path.join(build_dir, program, program)) if "curl" in name]
            if linked:
                problems.append("%s links %s, which it should load only when a URL is named" % (program, linked))

        root = os.path.join(work, "root")
        subprocess.run(["dpkg-deb", "-x", package, root], check=True)
        found = tool_runs.files_under(root)
        expected = {"usr/" + f for f in tool_runs.installed_files(source_dir)}
        if found != expected:
            problems.append("package holds %s, expected %s" % (sorted(found), sorted(expected)))
        else:
            problems += check_install.compare_built(build_dir, os.path.join(root, "usr", "bin"), source_dir)
    for problem in problems:
        print(problem)
    return 1 if problems else 0


def lintian_errors(package):
    """The errors lintian finds in the package, none where it is not installed.
    Its other tags are printed."""
    if shutil.which("lintian") is None:
        print("lintian is not installed: the package is not checked by it")
        return []
    result = subprocess.run(["lintian", "--display-info", "--pedantic", package], capture_output=True, text=True)
    tags = [line for line in result.stdout.splitlines() if re.match(r"[A-Z]: ", line)]
    for tag in tags:
        print("lintian: " + tag)
    errors = ["lintian: " + tag for tag in tags if tag.startswith("E: ")]
    if result.returncode not in (0, 2) or (result.returncode == 2 and not errors):
        errors.append("lintian ended with %d: %s" % (result.returncode, result.stderr.strip()))
    return errors


def needed_libraries(path):
    """The NEEDED entries of the program at path."""
    dynamic = subprocess.run(["readelf", "-d", path], capture_output=True, text=True, check=True).stdout
    return set(re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", dynamic))


def library_packages(build_dir):
    """The Debian packages that hold the shared libraries the built programs
    load directly (their NEEDED entries), as ldd resolves them and dpkg knows
    them (by the path or, where /lib is a link to /usr/lib, by the path it
    stands for). The libraries those load in turn are their own packages'
    dependencies, as dpkg-shlibdeps leaves them."""
    packages = set()
    for program in tool_runs.PROGRAMS:
        path = os.path.join(build_dir, program, program)
        needed = needed_libraries(path)
        listing = subprocess.run(["ldd", path], capture_output=True, text=True, check=True).stdout
        for line in listing.splitlines():
            parts = line.split()
            if len(parts) < 3 or parts[1] != "=>" or parts[0] not in needed:
                continue
            for path in (parts[2], os.path.realpath(parts[2])):
                owner = subprocess.run(["dpkg", "-S", path], capture_output=True, text=True)
                if owner.returncode == 0:
                    packages.add(owner.stdout.split(":", 1)[0])
                    break
            else:
                raise RuntimeError("no package holds %s" % parts[2])
    return packages


def field(package, name):
    return subprocess.run(["dpkg-deb", "-f", package, name], capture_output=True, text=True,
                          check=True).stdout.strip()


def architecture():
    return subprocess.run(["dpkg", "--print-architecture"], capture_output=True, text=True).stdout.strip()


if __name__ == "__main__":
    sys.exit(main())
