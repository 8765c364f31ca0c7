"""Running marlune and velnor piped, and reading back what they wrote.

Shared by run_corpus.py and run_damaged.py. A piped run types its keys on
standard input and reads plain text from standard output; the sanitizers are
told to end a run with exit codes of their own, and their reports are looked
for in standard error as well.
"""

import ctypes
import ctypes.util
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

import corpus_model

TIME_LIMIT = 10.0
LINE_INPUT_LIMIT = 126  # the console's line input takes at most this many characters
SCREEN_WIDTH = 80  # piped runs have the 80x25 screen

ASAN_EXIT = 222
UBSAN_EXIT = 223
SANITIZER_ENV = {
    "ASAN_OPTIONS": "exitcode=%d:detect_leaks=1:halt_on_error=1:abort_on_error=0" % ASAN_EXIT,
    "UBSAN_OPTIONS": "exitcode=%d:halt_on_error=1:print_stacktrace=1" % UBSAN_EXIT,
    "LSAN_OPTIONS": "exitcode=%d" % ASAN_EXIT,
}
SANITIZER_MARKS = ("ERROR: AddressSanitizer", "runtime error:", "LeakSanitizer")

# The console's code page 437 table: byte 0 shows as a blank, 1-31 and 127 as
# the graphic characters, 128-255 as Python's cp437 codec has them.
GLYPHS = (" ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"
          + "".join(chr(c) for c in range(32, 127)) + "⌂"
          + bytes(range(128, 256)).decode("cp437"))
assert len(GLYPHS) == 256
GLYPH_SET = set(GLYPHS)
ALLOWED_CHARACTERS = GLYPH_SET | {"\r", "\n"}

PAUSE_PROMPT = "Press any key to continue Esc to stop."
HEADER_RULE = "------------ ----------- ---------- ----------  -------- -----  ---------  ----"
CLOSING_RULE = "-" * 79
IO_STOP = re.compile(r"\ARuntime error (\d{3}) at ([A-Za-z_][A-Za-z0-9_:]*)\.\r?\n\Z")
ROW_FIELDS = re.compile(
    r"(?P<usize>[ \d]{9}\d+) (?P<csize>[ \d]{9}\d+)  (?P<date>\d\d-\d\d-\d\d) "
    r"(?P<time>\d\d:\d\d)   (?P<crc>[0-9A-F]{8})(?: +(?P<attr>[whrs]{1,4}))? *$")


# The console decodes UTF-8 and takes widths and categories from utf8proc; so
# does this model, through the same library.
def _load_utf8proc():
    for name in (ctypes.util.find_library("utf8proc"), "libutf8proc.so.3", "libutf8proc.so.2"):
        if not name:
            continue
        try:
            library = ctypes.CDLL(name)
        except OSError:
            continue
        library.utf8proc_iterate.restype = ctypes.c_ssize_t
        library.utf8proc_iterate.argtypes = (ctypes.c_char_p, ctypes.c_ssize_t,
                                             ctypes.POINTER(ctypes.c_int32))
        library.utf8proc_charwidth.restype = ctypes.c_int
        library.utf8proc_charwidth.argtypes = (ctypes.c_int32,)
        library.utf8proc_category.restype = ctypes.c_int
        library.utf8proc_category.argtypes = (ctypes.c_int32,)
        return library
    raise RuntimeError("libutf8proc is not installed")


UTF8PROC = _load_utf8proc()
# utf8proc's categories Cn, Zl, Zp, Cc, Cf, Cs and Co: shown as U+FFFD.
REPLACED_CATEGORIES = {0, 24, 25, 26, 27, 28, 29}
REPLACEMENT = "\ufffd"


def shown_characters(data, utf8):
    """(character, width) for each character that bytes show as: width 1 or 2,
    0 for a combining mark. Code page 437: a glyph per byte. UTF-8: decoded,
    a byte of no valid sequence (and every byte below 32) its glyph, DEL and
    the replaced categories U+FFFD."""
    shown_list = []
    at = 0
    decoded = ctypes.c_int32()
    while at < len(data):
        byte = data[at]
        if not utf8 or byte < 0x20:
            shown_list.append((GLYPHS[byte], 1))
            at += 1
            continue
        if byte < 0x7F:
            shown_list.append((chr(byte), 1))
            at += 1
            continue
        if byte == 0x7F:
            shown_list.append((REPLACEMENT, 1))
            at += 1
            continue
        length = UTF8PROC.utf8proc_iterate(data[at:], len(data) - at, ctypes.byref(decoded))
        if length <= 0:
            shown_list.append((GLYPHS[byte], 1))
            at += 1
            continue
        code = decoded.value
        if UTF8PROC.utf8proc_category(code) in REPLACED_CATEGORIES:
            shown_list.append((REPLACEMENT, 1))
        else:
            shown_list.append((chr(code), UTF8PROC.utf8proc_charwidth(code)))
        at += length
    return shown_list


class Row:
    """One row of the screen model: cells of text (a character and its marks)
    and width (1, 2 the left half of a wide character, 0 its right half)."""

    def __init__(self, columns=SCREEN_WIDTH):
        self.cells = [[" ", 1] for _ in range(columns)]
        self.cursor = 1
        self.joined = None  # the column a combining mark joins

    def _blank_split_halves(self, first, last):
        if self.cells[first - 1][1] == 0 and first > 1:
            self.cells[first - 2] = [" ", 1]
        if self.cells[last - 1][1] == 2 and last < len(self.cells):
            self.cells[last] = [" ", 1]

    def put(self, character, width):
        if width == 0:
            if self.joined is None:
                self.put(" ", 1)
            self.cells[self.joined - 1][0] += character
            return
        column = self.cursor
        last = column + width - 1
        while len(self.cells) < last + 1:
            self.cells.append([" ", 1])
        self._blank_split_halves(column, last)
        self.cells[column - 1] = [character, width]
        if width == 2:
            self.cells[column] = ["", 0]
        self.joined = column
        self.cursor = last + 1

    def write(self, data, utf8=False):
        for character, width in shown_characters(data, utf8):
            self.put(character, width)

    def move(self, column):
        self.cursor = column
        self.joined = None

    def text(self):
        return "".join(text for text, width in self.cells if width != 0)


def columns_of(text):
    """The columns a line of the output takes: a code page 437 glyph one, any
    other character its utf8proc width."""
    return sum(1 if character in GLYPH_SET else max(UTF8PROC.utf8proc_charwidth(ord(character)), 0)
               for character in text)


def shown(data, utf8=False):
    """Bytes as the console shows them."""
    return "".join(character for character, _ in shown_characters(data, utf8))


def attr_letters(attributes):
    return "".join(letter for bit, letter in ((0x20, "w"), (0x02, "h"), (0x01, "r"), (0x04, "s"))
                   if attributes & bit)


def listing_row(name, name_is_utf8, method, uncompressed, compressed, date, time_word, crc,
                attributes):
    """velnor's row for one entry (the listing name's bytes): the name written
    whole, the method written over it from column 14 and the fields from
    column 26, by the console's rules of overwriting."""
    row = Row()
    row.write(name, name_is_utf8)
    row.move(14)
    row.write(corpus_model.method_name(method).encode())
    row.move(26)
    row.write(listing_fields(uncompressed, compressed, date, time_word, crc, attributes).encode())
    return row.text()


def listing_fields(uncompressed, compressed, date, time_word, crc, attributes):
    """The row from column 26 on: sizes, stamp, CRC and attributes."""
    stamp = "%02d-%02d-%02d %02d:%02d" % ((date >> 5) & 0xF, date & 0x1F,
                                          (1980 + (date >> 9)) % 100,
                                          time_word >> 11, (time_word >> 5) & 0x3F)
    return "%10d %10d %15s %10s %5s" % (uncompressed, compressed, stamp, "%08X" % crc,
                                        attr_letters(attributes))


def model_row(entry):
    return listing_row(entry.listing_name, entry.name_is_utf8, entry.method, entry.shown_uncompressed,
                       entry.shown_compressed, entry.date, entry.time, entry.crc32,
                       entry.external_attr)


class Run:
    def __init__(self, program, exit_status, stdout, stderr, seconds):
        self.program = program
        self.exit_status = exit_status
        self.stdout = stdout
        self.stderr = stderr
        self.seconds = seconds
        self.timed_out = exit_status is None

    def text(self):
        return self.stdout.decode("utf-8", errors="replace")

    def lines(self):
        return [line[:-1] if line.endswith("\r") else line for line in self.text().split("\n")]


def run_program(program, keys, cwd, time_limit=TIME_LIMIT):
    env = dict(os.environ)
    env.update(SANITIZER_ENV)
    started = time.monotonic()
    try:
        done = subprocess.run([program], input=keys, cwd=cwd, env=env,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              timeout=time_limit)
        status, stdout, stderr = done.returncode, done.stdout, done.stderr
    except subprocess.TimeoutExpired as expired:
        status, stdout, stderr = None, expired.stdout or b"", expired.stderr or b""
    run = Run(os.path.basename(program), status, stdout, stderr, time.monotonic() - started)
    run.time_limit = time_limit
    return run


class TypedName:
    """The name to type at the prompt for an archive, and where to run.

    The program runs in the archive's folder and the user types its file name;
    a name longer than the line input takes is reached through a short
    symbolic link in a temporary folder instead.
    """

    def __init__(self, path):
        self.folder, self.name = os.path.split(os.path.abspath(path))
        self.temporary = None
        if len(self.name) > LINE_INPUT_LIMIT:
            self.temporary = tempfile.TemporaryDirectory(prefix="viewers-corpus-")
            os.symlink(os.path.abspath(path), os.path.join(self.temporary.name, "long-name.zip"))
            self.folder, self.name = self.temporary.name, "long-name.zip"

    def close(self):
        if self.temporary is not None:
            self.temporary.cleanup()


def velnor_keys(name):
    return b" " + name.encode() + b"\n "


def marlune_keys(name, screens):
    # Banner key, name, the answer to the comment question (taken as the
    # summary's key when there is no question), then a key per pause.
    return b" " + name.encode() + b"\nn" + b" " * (screens + 2)


def run_both(velnor, marlune, path, screens, time_limit=TIME_LIMIT):
    typed = TypedName(path)
    try:
        v = run_program(velnor, velnor_keys(typed.name), typed.folder, time_limit)
        m = run_program(marlune, marlune_keys(typed.name, screens), typed.folder,
                        time_limit) if marlune else None
    finally:
        typed.close()
    return v, m


def findings_text(run):
    """The findings velnor --check lists after its table, as the findings
    column of outcomes.tsv has them: "check:entries" joined by "; ", "none",
    or "-" when the run ends before the listing."""
    lines = run.lines()
    try:
        start = next(i for i, line in enumerate(lines) if line.startswith("Check: "))
    except StopIteration:
        return "-"
    found = []
    for line in lines[start + 1:]:
        words = line.split()
        if line.startswith((" error ", " warning ", " info ")) and len(words) >= 2:
            check = words[1].rstrip(":")
            # " error   overlap: entries 1 and 2; bytes ..." gives "overlap:1,2".
            head = line.split(";")[0].split(":", 1)
            entries = ""
            if len(head) == 2 and head[1].strip().startswith("entr"):
                entries = ",".join(word for word in head[1].replace(",", " ").split() if word.isdigit())
            found.append("%s:%s" % (check, entries))
    return "; ".join(found) or "none"


def check_findings(velnor, path, time_limit=TIME_LIMIT):
    """velnor --check on path: (the findings column's text, the run)."""
    typed = TypedName(path)
    try:
        env = dict(os.environ)
        env.update(SANITIZER_ENV)
        started = time.monotonic()
        try:
            done = subprocess.run([velnor, "--check"], input=velnor_keys(typed.name), cwd=typed.folder, env=env,
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=time_limit)
            run = Run(os.path.basename(velnor), done.returncode, done.stdout, done.stderr,
                      time.monotonic() - started)
        except subprocess.TimeoutExpired as expired:
            run = Run(os.path.basename(velnor), None, expired.stdout or b"", expired.stderr or b"",
                      time.monotonic() - started)
        run.time_limit = time_limit
    finally:
        typed.close()
    return findings_text(run), run


def check_run(run, outcome, exit_status, problems, utf8_texts=()):
    """The checks every run gets: outcome, exit status, output, sanitizers, time.

    outcome is the message the run must end with, or "I/O stop N at Routine";
    utf8_texts the names and comments the run shows as UTF-8, whose characters
    it may write beside the code page 437 glyphs.
    """
    name = run.program
    if run.timed_out:
        problems.append("%s: no end within %g s" % (name, run.time_limit))
        return
    if run.seconds > run.time_limit:
        problems.append("%s: took %.1f s" % (name, run.seconds))
    stderr = run.stderr.decode("utf-8", errors="replace")
    for mark in SANITIZER_MARKS:
        if mark in stderr:
            problems.append("%s: sanitizer report: %s" % (name, _first_line_with(stderr, mark)))
    if run.exit_status in (ASAN_EXIT, UBSAN_EXIT):
        problems.append("%s: sanitizer exit status %d" % (name, run.exit_status))
    if run.exit_status is not None and run.exit_status < 0:
        problems.append("%s: killed by signal %d" % (name, -run.exit_status))
    try:
        text = run.stdout.decode("utf-8")
        allowed = set(ALLOWED_CHARACTERS)
        for utf8_text in utf8_texts:
            allowed.update(character for character, _ in shown_characters(utf8_text, True))
        strange = sorted(set(text) - allowed)
        if strange:
            problems.append("%s: characters neither code page 437 nor of a UTF-8 text: %s" % (
                name, " ".join("U+%04X" % ord(c) for c in strange[:8])))
    except UnicodeDecodeError as error:
        problems.append("%s: output is not UTF-8 (%s)" % (name, error))
    if run.exit_status != exit_status:
        problems.append("%s: exit status %s, expected %s" % (name, run.exit_status, exit_status))
    lines = [line for line in run.lines() if line.strip()]
    last = lines[-1] if lines else ""
    if outcome.startswith("I/O stop "):
        _, _, number, _, routine = outcome.split()
        stop = IO_STOP.match(stderr)
        if not stop:
            problems.append("%s: standard error %r is not the I/O stop's message" % (name, stderr[:200]))
        elif (int(stop.group(1)), stop.group(2)) != (int(number), routine):
            problems.append("%s: I/O stop %s at %s, expected %s at %s" % (
                name, stop.group(1), stop.group(2), number, routine))
        for message in corpus_model.VELNOR_MESSAGES.values():
            if last == message:
                problems.append("%s: a message (%r) after the I/O stop" % (name, message))
    else:
        if stderr:
            problems.append("%s: standard error not empty: %r" % (name, stderr[:200]))
        if last != outcome:
            problems.append("%s: ends with %r, expected %r" % (name, last, outcome))


def _first_line_with(text, mark):
    for line in text.splitlines():
        if mark in line:
            return line.strip()[:160]
    return mark


def listed_rows(run):
    """The rows of velnor's table, in order: every line that ends in the fields.
    A row made wider than the screen by a size of more than 10 digits wraps at
    column 80 and is joined again here."""
    lines = run.lines()
    joined = []
    index = 0
    while index < len(lines):
        line = piece = lines[index]
        while columns_of(piece) >= SCREEN_WIDTH and index + 1 < len(lines):
            index += 1
            piece = lines[index]
            line += piece
        joined.append(line)
        index += 1
    return [line for line in joined if ROW_FIELDS.search(line)]


def check_listing(run, model_outcome, problems):
    """velnor's rows against the model's entries; the table's frame."""
    rows = listed_rows(run)
    entries = model_outcome.entries
    if len(rows) != len(entries):
        problems.append("velnor: %d rows, expected %d" % (len(rows), len(entries)))
        return rows
    for number, (row, entry) in enumerate(zip(rows, entries), 1):
        expected = model_row(entry)
        if row.rstrip() != expected.rstrip():
            problems.append("velnor: row %d is %r, expected %r" % (number, row, expected))
    lines = run.lines()
    if model_outcome.opened and HEADER_RULE not in lines:
        problems.append("velnor: no table header")
    if model_outcome.status == 0:
        if CLOSING_RULE not in lines:
            problems.append("velnor: no closing rule")
    elif CLOSING_RULE in lines:
        problems.append("velnor: a closing rule after a failed walk")
    if model_outcome.status is not None:
        # The listing viewer's message follows an empty line.
        nonblank_end = len(lines)
        while nonblank_end and not lines[nonblank_end - 1].strip():
            nonblank_end -= 1
        if nonblank_end < 2 or lines[nonblank_end - 2].strip():
            problems.append("velnor: no empty line before the message")
    return rows


DETAIL_LINE = re.compile(r"^ +\*?(?P<label>[A-Za-z][A-Za-z0-9 .]*?) *: (?P<value>.*)$")


def detail_values(entry):
    """The lines of marlune's entry screen that the central header decides alone
    (the entry number, None here, is the walk's)."""
    return [("File Number", None), ("CRC 32", "%08X" % entry.crc32),
            ("Compressed size", str(entry.shown_compressed)),
            ("Uncompressed size", str(entry.shown_uncompressed)),
            ("Compression", corpus_model.method_name(entry.method)),
            ("Name length", str(entry.name_length)), ("Extra", str(entry.extra_length)),
            ("Commentlen", str(entry.comment_length))]


def labelled_values(screen):
    """The first value of each "label : value" line of a screen."""
    values = {}
    for line in screen.replace("\r", "").split("\n"):
        match = DETAIL_LINE.match(line)
        if match and match.group("label") not in values:
            values[match.group("label")] = match.group("value").rstrip()
    return values


def check_summary(run, model_outcome, problems):
    """The summary screen, between the first two pauses, shows the end record."""
    if not model_outcome.opened:
        return
    screens = run.text().split(PAUSE_PROMPT)
    if len(screens) < 3:
        problems.append("%s: no summary screen" % run.program)
        return
    shown_values = labelled_values(screens[1])
    o = model_outcome
    for label, value in (("End Signature", "06054B50"), ("Disk Number", o.disk_number),
                         ("Disk num. with start", o.start_disk), ("Number of entries", o.disk_entries),
                         ("Total number of entries", o.total_entries),
                         ("Size of central dir.", o.central_size),
                         ("Offset of central", o.central_offset),
                         ("Size of comment", o.comment_length),
                         ("Zip64 end record at", o.zip64 and o.zip64[0]),
                         ("Zip64 total entries", o.zip64 and o.zip64[1]),
                         ("Zip64 size of central", o.zip64 and o.zip64[2]),
                         ("Zip64 offset of central", o.zip64 and o.zip64[3]),
                         ("Bytes before archive", o.bytes_before or None)):
        expected = None if value is None else str(value)
        if shown_values.get(label) != expected:
            problems.append("%s: the summary shows %s %r, expected %r" % (
                run.program, label, shown_values.get(label), expected))


def check_detail_screens(run, model_outcome, problems):
    """marlune pauses after the banner, after the summary and after each entry,
    and each entry's screen shows that entry's number, CRC, sizes, method and
    lengths."""
    screens = run.text().split(PAUSE_PROMPT)
    pauses = len(screens) - 1
    expected = 2 + len(model_outcome.entries) if model_outcome.opened else 1
    if pauses != expected:
        problems.append("marlune: %d pauses, expected %d" % (pauses, expected))
        return
    for number, (screen, entry) in enumerate(zip(screens[2:], model_outcome.entries), 1):
        shown_values = labelled_values(screen)
        for label, value in detail_values(entry):
            if value is None:
                value = "%d of %d" % (number, model_outcome.entry_count)
            if shown_values.get(label) != value:
                problems.append("marlune: entry %d shows %s %r, expected %r" % (
                    number, label, shown_values.get(label), value))


def file_state(path):
    """Size, modification time and contents of a file, to see it untouched."""
    status = os.stat(path)
    with open(path, "rb") as file:
        data = file.read()
    return status.st_size, status.st_mtime_ns, data


def report_failures(failures, noun):
    """Prints each failed (name, problems) pair and a count of them; returns the
    exit status of the test: 1 when anything failed."""
    for name, problems in sorted(failures):
        print("FAIL %s" % name)
        for problem in problems:
            print("    " + problem)
    print("%d %s failed" % (len(failures), noun))
    return 1 if failures else 0


# The exit status that ctest reads as "skipped" (SKIP_RETURN_CODE).
SKIPPED = 77


def corpus_folder(argument):
    """The folder of the peer corpus: the environment's VIEWERS_CORPUS when set,
    else argument. When no such folder exists (a clone without ../shared), says
    so and ends the test as skipped."""
    folder = os.environ.get("VIEWERS_CORPUS") or argument
    if not os.path.isdir(folder):
        print("skipped: no peer corpus at %s (VIEWERS_CORPUS names the folder that holds it)"
              % os.path.abspath(folder))
        sys.exit(SKIPPED)
    return folder


def programs_and_corpus(argv, usage, optional=0):
    """velnor, marlune and the peer corpus's folder from the command line of a
    corpus test, and the up to `optional` arguments after them. Ends the test
    with status 2 and usage when the command line is wrong, and as skipped
    where the corpus is missing (corpus_folder)."""
    if not 4 <= len(argv) <= 4 + optional:
        print(usage, file=sys.stderr)
        sys.exit(2)
    return argv[1], argv[2], corpus_folder(argv[3]), argv[4:]


def outcome_counts(counts):
    """A collections.Counter of outcomes as "12 no errors, 3 Bad signature",
    the most common first."""
    return ", ".join("%d %s" % (n, outcome) for outcome, n in counts.most_common())


def programs_and_writers(argv, usage, writers):
    """velnor and marlune from the command line of a real-writers test, once
    every writer it runs is installed. Ends the test with status 2 and usage
    when the command line is wrong, with status 1 and the missing writers'
    names when one is not installed."""
    if len(argv) != 3:
        print(usage, file=sys.stderr)
        sys.exit(2)
    missing = [writer for writer in writers if shutil.which(writer) is None]
    if missing:
        print("not installed: %s (scripts/run-tests installs them)" % ", ".join(missing))
        sys.exit(1)
    return argv[1], argv[2]
