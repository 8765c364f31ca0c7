"""Runs of the installed or built programs for the install, package and man
page checks: piped, with keys on standard input, no terminal."""

import gzip
import os
import subprocess

PROGRAMS = ("marlune", "velnor")

# Keys enough for a whole run of examples/infozip.zip named as the operand:
# every pause takes a byte, the comment question waits for the n.
RUN_KEYS = b"n\n" * 8

# What "cmake --install" puts under the prefix, and the package under /usr.
INSTALLED_FILES = {
    "bin/marlune",
    "bin/velnor",
    "share/man/man1/marlune.1.gz",
    "share/man/man1/velnor.1.gz",
    "share/man/man5/marlune-viewers-json.5.gz",
    "share/man/man7/marlune-viewers-checks.7.gz",
    "share/doc/marlune-viewers/README.md",
    "share/doc/marlune-viewers/doc/behaviours.md",
    "share/doc/marlune-viewers/doc/performance.md",
    "share/doc/marlune-viewers/doc/testing.md",
    "share/doc/marlune-viewers/changelog.gz",
    "share/doc/marlune-viewers/copyright",
}

# The files installed compressed, and what each holds: a source file's path,
# or None for one made by the build.
COMPRESSED_FILES = {
    "share/man/man1/marlune.1.gz": "marlune/marlune.1",
    "share/man/man1/velnor.1.gz": "velnor/velnor.1",
    "share/man/man5/marlune-viewers-json.5.gz": "doc/marlune-viewers-json.5",
    "share/man/man7/marlune-viewers-checks.7.gz": "doc/marlune-viewers-checks.7",
    "share/doc/marlune-viewers/changelog.gz": None,
}


def installed_files(source_dir):
    """INSTALLED_FILES and the README's pictures."""
    pictures = os.path.join(source_dir, "pictures")
    names = sorted(n for n in os.listdir(pictures) if n.endswith(".svg")) if os.path.isdir(pictures) else []
    return INSTALLED_FILES | {"share/doc/marlune-viewers/pictures/" + n for n in names}


def compression_problems(root, source_dir):
    """Problems of the compressed files under root: each is what gzip -9n
    makes (best compression, neither name nor time stamp in its header) and
    holds its source."""
    problems = []
    for name, source in sorted(COMPRESSED_FILES.items()):
        with open(os.path.join(root, name), "rb") as file:
            data = file.read()
        # The header: magic, method 8, flags, time stamp (4 bytes), extra flags
        # (2: best compression), operating system.
        if data[:3] != b"\x1f\x8b\x08" or data[3] != 0 or data[4:8] != bytes(4) or data[8] != 2:
            problems.append("%s: gzip header %s, expected one of gzip -9n" % (name, data[:10].hex()))
            continue
        if source is not None:
            with open(os.path.join(source_dir, source), "rb") as file:
                if gzip.decompress(data) != file.read():
                    problems.append("%s does not hold %s" % (name, source))
    return problems


def files_under(root):
    found = set()
    for directory, _, names in os.walk(root):
        for name in names:
            found.add(os.path.relpath(os.path.join(directory, name), root))
    return found


def run(program_path, arguments, keys, cwd, timeout=30):
    """(exit status, standard output, standard error) of a piped run."""
    result = subprocess.run([program_path] + list(arguments), input=keys, cwd=cwd, capture_output=True,
                            timeout=timeout, start_new_session=True)
    return result.returncode, result.stdout, result.stderr


def compare_runs(reference_bin, other_bin, source_dir):
    """Problems found when the programs in other_bin do not behave as those in
    reference_bin: --version, and a whole run of examples/infozip.zip."""
    problems = []
    for program in PROGRAMS:
        for arguments, keys in ((["--version"], b""), (["examples/infozip.zip"], RUN_KEYS)):
            expected = run(os.path.join(reference_bin, program), arguments, keys, source_dir)
            got = run(os.path.join(other_bin, program), arguments, keys, source_dir)
            if got != expected:
                problems.append("%s %s: %r, expected %r" % (program, " ".join(arguments), got[:2], expected[:2]))
            elif arguments != ["--version"] and b"Filename" not in got[1] and b"File Number: 3 of 3" not in got[1]:
                problems.append("%s %s: no listing or detail screen in %r" % (program, arguments[0], got[1][-300:]))
    return problems
