#!/usr/bin/env python3
"""Runs marlune and velnor, piped, on every archive of the peer corpus.

Usage: run_corpus.py VELNOR MARLUNE CORPUS [TABLE]

The environment's VIEWERS_CORPUS, when set, names the corpus in place of
CORPUS; where that folder does not exist the test reports itself skipped
(exit status 77), naming the folder it looked for.

For each row of outcomes.tsv: both programs end with the outcome and exit
status of the table, velnor lists the table's number of rows and marlune
pauses once per entry; both summary screens show the end record, and each of
marlune's entry screens the entry's number, CRC, sizes, method and lengths;
velnor's rows match what corpus_model.py reads from the
archive's central headers, shown by the console's rules and, where Python's zipfile reads the same directory
(the end record at the same place, the directory at the same offset, the same
number of entries), the names as shown, methods, sizes, CRCs, stamps and
attributes that zipfile gives; no run takes over 10 seconds, trips a sanitizer
or writes a character that is not a code page 437 glyph, a carriage return, a
line feed or a character of a name or comment it shows as UTF-8; velnor
--check lists the findings of the table's findings column and ends as the
plain run does, or with 65 where that succeeds and an error is found; the
archive's bytes and modification time are unchanged.
"""

import collections
import concurrent.futures
import os
import sys
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import corpus_model  # noqa: E402
import viewer_runs  # noqa: E402


def python_directory(path, outcome):
    """zipfile's entries when it reads the same directory as our reader, else None."""
    if outcome.status != 0:
        return None
    try:
        archive = zipfile.ZipFile(path)
    except Exception:  # zipfile rejects it: nothing to compare with
        return None
    # Where zipfile found the end record: its private reader, which ZipFile
    # itself uses (an AttributeError here means that has changed).
    with open(path, "rb") as file:
        end = zipfile._EndRecData(file)
    infos = archive.infolist()
    if end is None or end[zipfile._ECD_LOCATION] != outcome.end_position:
        return None
    if archive.start_dir != outcome.central_start or len(infos) != len(outcome.entries):
        return None
    return infos


def python_row(info, entry):
    """The row zipfile's entry gives: its name as stored (cut as the model's is),
    sizes, method, stamp, CRC and attributes."""
    raw_name = info.orig_filename.encode("utf-8" if info.flag_bits & 0x800 else "cp437")
    listing_name = corpus_model.utf8_prefix(raw_name, 65) if entry.name_is_utf8 else raw_name[:65]
    year, month, day, hour, minute, _ = info.date_time
    date = (year - 1980) << 9 | month << 5 | day
    time_word = hour << 11 | minute << 5
    fields = (info.file_size, info.compress_size, date, time_word, info.CRC, info.external_attr)
    return (raw_name, viewer_runs.listing_row(listing_name, entry.name_is_utf8, info.compress_type, *fields),
            viewer_runs.listing_fields(*fields))


def compare_with_python(rows, infos, entries, problems):
    for number, (row, info, entry) in enumerate(zip(rows, infos, entries), 1):
        raw_name, expected, fields = python_row(info, entry)
        # zipfile gives the stored name; the viewers show a Unicode Path
        # block's name instead, so such a row is compared from column 26 on.
        if raw_name[:255] != entry.name:
            if not row.rstrip().endswith(fields.rstrip()):
                problems.append("velnor: row %d %r, zipfile says %r" % (number, row, expected))
        elif row.rstrip() != expected.rstrip():
            problems.append("velnor: row %d %r, zipfile says %r" % (number, row, expected))


ERROR_CHECKS = {"local-missing", "local-mismatch", "descriptor-mismatch", "overlap", "overlap-directory",
                "end-record-ambiguous", "directory-offset-ambiguous", "count-mismatch", "zip64-mismatch",
                "duplicate-name", "unsafe-path", "data-past-end", "end-record-missing", "stream-mismatch",
                "stream-desync"}


def check_findings(velnor, path, row, outcome, problems):
    """velnor --check lists the findings of the table's column, and ends as
    the plain run does, but with 65 where that succeeds and an error is found."""
    found, run = viewer_runs.check_findings(velnor, path)
    if found != row["findings"]:
        problems.append("velnor --check: findings %r, the table says %r" % (found, row["findings"]))
    errors = any(item.split(":")[0] in ERROR_CHECKS for item in row["findings"].split("; "))
    status = 65 if row["velnor_exit"] == "0" and errors else int(row["velnor_exit"])
    viewer_runs.check_run(run, row["velnor"], status, problems, outcome.utf8_texts())


def check_archive(velnor, marlune, corpus, row):
    path = os.path.join(corpus, row["archive"])
    problems = []
    before = viewer_runs.file_state(path)
    outcome = corpus_model.examine(before[2])
    v, m = viewer_runs.run_both(velnor, marlune, path, len(outcome.entries))
    viewer_runs.check_run(v, row["velnor"], int(row["velnor_exit"]), problems, outcome.utf8_texts())
    rows = viewer_runs.check_listing(v, outcome, problems)
    viewer_runs.check_summary(v, outcome, problems)
    if len(rows) != int(row["rows"]):
        problems.append("velnor: %d rows, the table says %s" % (len(rows), row["rows"]))
    compared = False
    infos = python_directory(path, outcome)
    if infos is not None and len(rows) == len(infos):
        compare_with_python(rows, infos, outcome.entries, problems)
        compared = True
    viewer_runs.check_run(m, row["marlune"], int(row["marlune_exit"]), problems,
                          outcome.utf8_texts())
    viewer_runs.check_summary(m, outcome, problems)
    viewer_runs.check_detail_screens(m, outcome, problems)
    if "findings" in row:
        check_findings(velnor, path, row, outcome, problems)
    after = viewer_runs.file_state(path)
    if after != before:
        problems.append("the archive changed (size, modification time or bytes)")
    return row["archive"], problems, compared, max(v.seconds, m.seconds)


def main(argv):
    velnor, marlune, corpus, rest = viewer_runs.programs_and_corpus(argv, __doc__, optional=1)
    table = rest[0] if rest else os.path.join(os.path.dirname(os.path.abspath(__file__)), "outcomes.tsv")
    rows = corpus_model.read_table(table)
    failures = []

    listed = {row["archive"] for row in rows}
    present = set(corpus_model.corpus_archives(corpus))
    for path in sorted(present - listed):
        failures.append((path, ["not in the table"]))
    for path in sorted(listed - present):
        failures.append((path, ["in the table, not in the corpus"]))

    # Each row of the table must still be what the model works out from the bytes.
    for row in rows:
        if row["archive"] not in present:
            continue
        outcome = corpus_model.examine_file(os.path.join(corpus, row["archive"]))
        worked_out = (outcome.velnor, str(outcome.velnor_exit), str(len(outcome.entries)),
                      outcome.marlune, str(outcome.marlune_exit))
        in_table = (row["velnor"], row["velnor_exit"], row["rows"], row["marlune"],
                    row["marlune_exit"])
        if worked_out != in_table:
            failures.append((row["archive"], ["the table says %s, the model %s" % (in_table, worked_out)]))

    compared = 0
    slowest = (0.0, "")
    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 4) as pool:
        jobs = [pool.submit(check_archive, velnor, marlune, corpus, row)
                for row in rows if row["archive"] in present]
        for job in concurrent.futures.as_completed(jobs):
            archive, problems, with_python, seconds = job.result()
            compared += with_python
            slowest = max(slowest, (seconds, archive))
            if problems:
                failures.append((archive, problems))

    counts = collections.Counter(row["velnor"] for row in rows)
    print("%d archives: %s" % (len(rows), viewer_runs.outcome_counts(counts)))
    print("%d walks compared with Python's zipfile; slowest run %.2f s (%s)" % (
        compared, slowest[0], slowest[1]))
    return viewer_runs.report_failures(failures, "archives")


if __name__ == "__main__":
    sys.exit(main(sys.argv))
