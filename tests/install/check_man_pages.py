"""The man pages: groff renders them without a warning, they have the sections
a reader looks for, their examples work as a reader would type them, and the
exit statuses in them are those the programs give.

Each ending of a run is made to happen (piped, and the break key in a
pseudo-terminal), and its exit status must be listed in the page's EXIT STATUS
section under an entry that names that ending; every status the page lists
must be given by one of these runs; and --help must list the same statuses.

Usage: check_man_pages.py MARLUNE VELNOR SOURCE_DIR"""

import fcntl
import io
import json
import os
import re
import select
import shutil
import subprocess
import struct
import sys
import tempfile
import termios
import time
import warnings
import zipfile

SECTIONS = ("NAME", "SYNOPSIS", "DESCRIPTION", "EXIT STATUS", "EXAMPLES", "SEE ALSO")
PAUSE_PROMPT = b"Press any key to continue Esc to stop."


def archive_of(entries):
    data = io.BytesIO()
    with zipfile.ZipFile(data, "w") as archive:
        for number in range(entries):
            archive.writestr("file%d.txt" % number, b"hello\n")
    return data.getvalue()


def archive_with_compressed_archive():
    data = io.BytesIO()
    with zipfile.ZipFile(data, "w") as archive:
        archive.writestr("inner.zip", archive_of(1), compress_type=zipfile.ZIP_DEFLATED)
    return data.getvalue()


def archive_with_duplicate_names():
    data = io.BytesIO()
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")  # zipfile warns of the duplicate name
        with zipfile.ZipFile(data, "w") as archive:
            archive.writestr("same.txt", b"one\n")
            archive.writestr("same.txt", b"two\n")
    return data.getvalue()


# The endings: what makes each happen, and a word of the page's entry for it.
# Keys: a byte at each pause; None: Ctrl-C at the banner, in a terminal;
# CLOSED_PIPE: no key, and standard output a pipe whose reader is gone.
CLOSED_PIPE = "closed pipe"
ENDINGS = [
    # label, files in the directory, arguments, keys, {program: (status, word)}
    ("the last entry", {"archive.zip": archive_of(1)}, ["archive.zip"], b"    ",
     {"marlune": (1, "No Errors"), "velnor": (0, "End of demo.. no errors")}),
    ("no end record", {"archive.zip": b"no end record in these bytes"}, ["archive.zip"], b" ",
     {"marlune": (1, "Signature indicates"), "velnor": (1, "Signature indicates")}),
    ("an end record cut short", {"archive.zip": b"some bytes before it PK\x05\x06"}, ["archive.zip"], b" ",
     {"marlune": (1, "Block read error."), "velnor": (2, "Block read error.")}),
    ("no such file", {}, ["archive.zip"], b" ",
     {"marlune": (1, "Sorry file not found..."), "velnor": (3, "Sorry file not found...")}),
    ("--check with an error finding", {"archive.zip": archive_with_duplicate_names()}, ["--check", "archive.zip"],
     b"    ", {"marlune": (65, "--check"), "velnor": (65, "--check")}),
    ("Esc at the banner's pause", {}, [], b"\x1b",
     {"marlune": (0, "Esc"), "velnor": (4, "Esc")}),
    ("--help", {}, ["--help"], b"", {"marlune": (0, "--help"), "velnor": (0, "--help")}),
    ("--version", {}, ["--version"], b"", {"marlune": (0, "--version"), "velnor": (0, "--version")}),
    ("an unknown option", {}, ["--unknown"], b"", {"marlune": (64, "command line"), "velnor": (64, "command line")}),
    ("Ctrl-C at a pause, in a terminal", {}, [], None, {"marlune": (255, "Ctrl-C"), "velnor": (255, "Ctrl-C")}),
    ("input ended at a key read", {}, [], b"",
     {"marlune": (100, "Runtime error"), "velnor": (100, "Runtime error")}),
    ("--json, the whole directory", {"archive.zip": archive_of(1)}, ["--json", "archive.zip"], b"",
     {"marlune": (0, "--json"), "velnor": (0, "--json")}),
    ("--json, no end record", {"archive.zip": b"no end record in these bytes"}, ["--json", "archive.zip"], b"",
     {"marlune": (1, "--json"), "velnor": (1, "Signature indicates")}),
    ("--json, an end record cut short", {"archive.zip": b"some bytes before it PK\x05\x06"},
     ["--json", "archive.zip"], b"", {"marlune": (2, "--json"), "velnor": (2, "Block read error.")}),
    ("--json, no such file", {}, ["--json", "archive.zip"], b"",
     {"marlune": (3, "--json"), "velnor": (3, "Sorry file not found...")}),
    ("--json without an archive", {}, ["--json"], b"", {"marlune": (64, "command line"), "velnor": (64, "command line")}),
    ("a list that cannot be read", {}, ["--files-from", "missing.txt"], b"",
     {"marlune": (66, "--files-from"), "velnor": (66, "--files-from")}),
    # Port 1 of 127.0.0.1: nothing listens there, and nothing leaves the machine.
    ("a URL that cannot be fetched", {}, ["http://127.0.0.1:1/a.zip"], b" ",
     {"marlune": (69, "could not be fetched"), "velnor": (69, "could not be fetched")}),
    ("a compressed member", {"outer.zip": archive_with_compressed_archive()}, ["outer.zip!/inner.zip"], b" ",
     {"marlune": (81, "compressed"), "velnor": (81, "compressed")}),
    ("a reader of the output that went away", {"archive.zip": archive_of(1)}, ["--json", "archive.zip"],
     CLOSED_PIPE, {"marlune": (141, "SIGPIPE"), "velnor": (141, "SIGPIPE")}),
    ("several archives, the second missing", {"archive.zip": archive_of(1)}, ["archive.zip", "missing.zip"],
     b"    ", {"marlune": (1, "Sorry file not found..."), "velnor": (3, "Sorry file not found...")}),
]


def roff_text(line):
    """A line of the page as it reads: macros and font changes dropped."""
    line = re.sub(r"^\.(B|I|RB|BR|IR|RI)\s+", "", line)
    line = line.replace("\\-", "-").replace("\\(dq", '"').replace("\\(aq", "'")
    line = re.sub(r"\\f[BIPR]", "", line)
    return line.replace('"', "") if line.startswith(".") else line.replace('" "', "").replace('"', "")


def exit_statuses(page_text):
    """{status or "N": entry text} from the EXIT STATUS section."""
    section = page_text.split("\n.SH EXIT STATUS\n", 1)[1].split("\n.SH ", 1)[0]
    entries = {}
    for item in section.split(".TP\n")[1:]:
        lines = item.split("\n.PP\n", 1)[0].strip("\n").split("\n")
        tag = re.fullmatch(r"\.(?:B|I) (\d+|N)", lines[0])
        if tag is None:
            raise ValueError("EXIT STATUS entry without a status: %r" % lines[0])
        key = tag.group(1) if tag.group(1) == "N" else int(tag.group(1))
        entries[key] = " ".join(roff_text(line) for line in lines[1:])
    return entries


def help_statuses(help_text):
    section = help_text.split("Exit status:\n", 1)[1]
    return {int(m.group(1)) for m in re.finditer(r"^  (\d+) ", section, re.M)}


def run_ending(program_path, files, arguments, keys):
    with tempfile.TemporaryDirectory() as directory:
        for name, contents in files.items():
            with open(os.path.join(directory, name), "wb") as out:
                out.write(contents)
        if keys == CLOSED_PIPE:
            reader, writer = os.pipe()
            os.close(reader)
            result = subprocess.run([program_path] + arguments, stdin=subprocess.DEVNULL, stdout=writer,
                                    cwd=directory, capture_output=False, stderr=subprocess.DEVNULL, timeout=30,
                                    start_new_session=True)
            os.close(writer)
            # A shell's status for a process that a signal ended.
            return 128 - result.returncode if result.returncode < 0 else result.returncode
        if keys is not None:
            result = subprocess.run([program_path] + arguments, input=keys, cwd=directory, capture_output=True,
                                    timeout=30, start_new_session=True)
            return result.returncode
        return run_in_terminal(program_path, arguments, directory)


def run_in_terminal(program_path, arguments, directory):
    """The exit status of a run in a pseudo-terminal that gets Ctrl-C at the
    banner's pause."""
    master, slave = os.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    process = subprocess.Popen([program_path] + arguments, cwd=directory, stdin=slave, stdout=slave,
                               stderr=slave, start_new_session=True, env=dict(os.environ, TERM="xterm"))
    os.close(slave)
    output = b""
    sent = False
    deadline = time.monotonic() + 20
    while process.poll() is None and time.monotonic() < deadline:
        if not sent and PAUSE_PROMPT in output:
            os.write(master, b"\x03")
            sent = True
        if select.select([master], [], [], 0.1)[0]:
            try:
                output += os.read(master, 4096)
            except OSError:  # the terminal's other side is closed: the program ended
                break
    try:
        status = process.wait(timeout=max(0.0, deadline - time.monotonic()))
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
        status = -1
    os.close(master)
    return status


# What a whole run ends with: the exit status and the final message; with
# --json, the end record of success, or (through jq) an entry's field.
WHOLE_RUN = {"marlune": (1, b"No Errors"), "velnor": (0, b"End of demo.. no errors")}
WHOLE_JSON_RUN = (0, b'{"type":"end","status":0,"outcome":"ok","message":"End of demo.. no errors"}\n')
WHOLE_JQ_RUN = (0, b"file0.txt\nfile1.txt\n")


def json_lines_parse(output):
    """Whether every line of output parses alone, read by Python's json and by jq."""
    try:
        for line in output.decode("utf-8").split("\n")[:-1]:
            json.loads(line)
    except ValueError:
        return False
    return output.endswith(b"\n") and subprocess.run(["jq", "-c", "-R", "fromjson"], input=output,
                                                      capture_output=True).returncode == 0


def example_problems(program, program_path, page_path, source_dir):
    """Runs every command of the page's EXAMPLES, as groff renders it for a
    reader, with the program on PATH, in a directory that holds the archives
    the commands name; each must be a whole run. Commands that read no keys
    of their own get a y for every key read. The lines an example shows under
    its command are what the command writes: its whole standard output, a
    CR before a line end left out."""
    rendered = subprocess.run(["groff", "-man", "-Tascii", "-P-cbou", page_path], capture_output=True,
                              text=True, check=True).stdout
    section = rendered.split("\nEXAMPLES\n", 1)[1].split("\nSEE ALSO\n", 1)[0]
    # Each example is a run of lines indented as a display: the command, then
    # what it writes, if the page shows it.
    examples = []
    previous_indented = False
    for line in section.split("\n"):
        indented = line.startswith(" " * 14)
        if indented and previous_indented:
            examples[-1][1].append(line[14:])
        elif indented:
            examples.append((line.strip(), []))
        previous_indented = indented
    if not examples:
        return ["%s: no command in EXAMPLES" % page_path]
    problems = []
    for command, shown_output in examples:
        expected_status, expected_message = WHOLE_RUN[program]
        if "--json" in command:
            expected_status, expected_message = WHOLE_JQ_RUN if "| jq" in command else WHOLE_JSON_RUN
        with tempfile.TemporaryDirectory() as directory:
            os.makedirs(os.path.join(directory, "examples"))
            for name in ("infozip.zip", "python.zip"):
                shutil.copy(os.path.join(source_dir, "examples", name), os.path.join(directory, "examples"))
            for name in ("archive.zip", "-odd.zip"):
                with open(os.path.join(directory, name), "wb") as out:
                    out.write(archive_of(2))
            os.symlink(os.path.abspath(program_path), os.path.join(directory, program))
            environment = dict(os.environ, PATH=directory + os.pathsep + os.environ.get("PATH", ""))
            result = subprocess.run(["sh", "-c", command], input=b"y" * 64, cwd=directory, env=environment,
                                    capture_output=True, timeout=30, start_new_session=True)
            shown = result.stdout
            for name in os.listdir(directory):
                if name.endswith(".txt"):
                    with open(os.path.join(directory, name), "rb") as written:
                        shown += written.read()
            if "--json" in command and "| jq" not in command and not json_lines_parse(result.stdout):
                problems.append("%s: the example %r writes lines that json or jq do not read" % (page_path, command))
            if shown_output:
                written = "".join(line + "\n" for line in shown_output).encode()
                # The screens' CR before each line end shows as nothing.
                if result.returncode != 0 or result.stdout.replace(b"\r\n", b"\n") != written or result.stderr:
                    problems.append("%s: the example %r gives status %d, %r on standard error, and writes %r, "
                                    "not what the page shows, %r" % (page_path, command, result.returncode,
                                                                     result.stderr, result.stdout, written))
            elif result.returncode != expected_status or expected_message not in shown or result.stderr:
                problems.append("%s: the example %r gives status %d, %r on standard error, and ends %r"
                                % (page_path, command, result.returncode, result.stderr, shown[-120:]))
    return problems


# The pages both programs refer to, in doc/: the records of --json and the
# checks of --check.
SHARED_PAGES = ("marlune-viewers-json.5", "marlune-viewers-checks.7")
SHARED_SECTIONS = ("NAME", "DESCRIPTION", "SEE ALSO")


def page_problems(groff, page_path, sections):
    """groff renders the page without a warning, and it has the sections;
    returns the problems and the page's text."""
    with open(page_path, encoding="ascii") as page:
        page_text = page.read()
    problems = []
    if groff is None:
        problems.append("groff is not installed (Debian package groff-base)")
    else:
        result = subprocess.run([groff, "-man", "-ww", "-z", page_path], capture_output=True, text=True)
        if result.returncode != 0 or result.stderr:
            problems.append("%s: groff -man -ww -z: status %d, %s" % (page_path, result.returncode, result.stderr))
    for section in sections:
        if "\n.SH %s\n" % section not in page_text:
            problems.append("%s: no section %s" % (page_path, section))
    return problems, page_text


def main():
    paths = {"marlune": sys.argv[1], "velnor": sys.argv[2]}
    source_dir = sys.argv[3]
    problems = []
    groff = shutil.which("groff")
    for name in SHARED_PAGES:
        problems += page_problems(groff, os.path.join(source_dir, "doc", name), SHARED_SECTIONS)[0]
    for program, path in paths.items():
        page_path = os.path.join(source_dir, program, program + ".1")
        found, page_text = page_problems(groff, page_path, SECTIONS)
        problems += found
        if groff is not None:
            problems += example_problems(program, path, page_path, source_dir)
        see_also = page_text.split("\n.SH SEE ALSO\n", 1)[-1]
        references = [("zipinfo", "1"), ("unzip", "1")] + [tuple(name.rsplit(".", 1)) for name in SHARED_PAGES]
        for reference, section in references:
            if ".BR %s (%s)" % (reference, section) not in see_also:
                problems.append("%s: SEE ALSO lacks %s(%s)" % (page_path, reference, section))

        listed = exit_statuses(page_text)
        given = set()
        for label, files, arguments, keys, expected in ENDINGS:
            status, word = expected[program]
            got = run_ending(path, files, arguments, keys)
            given.add(got)
            if got != status:
                problems.append("%s, %s: exit status %d, the test expects %d" % (program, label, got, status))
            # A status the page does not list by number is the N entry's.
            entry = listed[got] if got in listed else listed.get("N")
            if entry is None:
                problems.append("%s, %s: exit status %d is not in the man page" % (program, label, got))
            elif word not in entry:
                problems.append("%s, %s: the man page's entry for %d does not name it (%r): %r"
                                % (program, label, got, word, entry))
        for status in listed:
            if status != "N" and status not in given:
                problems.append("%s: the man page lists exit status %d, which no run gave" % (program, status))

        help_text = subprocess.run([path, "--help"], capture_output=True, text=True).stdout
        numbered = {s for s in listed if s != "N"}
        if help_statuses(help_text) != numbered:
            problems.append("%s: --help lists statuses %s, the man page %s"
                            % (program, sorted(help_statuses(help_text)), sorted(numbered)))
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
