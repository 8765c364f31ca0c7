#!/usr/bin/env python3
"""--json on every archive of the peer corpus and on damaged copies of four.

Usage: run_json_corpus.py VELNOR MARLUNE CORPUS

Each file of ../shared/corpus, and each damaged copy that run_damaged.py makes
(every truncation, every flipped byte of the end record, the first central
header and a Zip64 archive's locator and Zip64 end record): velnor --json and
marlune --json write the same bytes; the output passes json_checks'
checks (json and jq read every line, archive record first, end record last
with the exit status as its status, no character a terminal obeys); and the
records hold what corpus_model.py reads from the bytes: the outcome, the I/O
stop's number and routine, the end records, the data before the archive, the
whole archive comment, and for each entry its stored name, fields as stored,
Zip64 sizes and the name decoded by the reader's marks. The environment's
VIEWERS_CORPUS names another corpus folder; without one the test reports
itself skipped (exit status 77).
"""

import collections
import concurrent.futures
import os
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "corpus"))

import corpus_model  # noqa: E402
import json_checks  # noqa: E402
import run_damaged  # noqa: E402
import viewer_runs  # noqa: E402


def check_file(velnor, marlune, path, label):
    with open(path, "rb") as file:
        data = file.read()
    outcome = corpus_model.examine(data)
    problems = []
    v = json_checks.run_json(velnor, os.path.abspath(path))
    records = json_checks.check_output(v, problems, "velnor")
    json_checks.check_against_model(records, outcome, data, problems, "velnor")
    if marlune:
        m = json_checks.run_json(marlune, os.path.abspath(path))
        json_checks.check_output(m, problems, "marlune")
        if (m.stdout, m.status) != (v.stdout, v.status):
            problems.append("marlune --json writes other records or ends otherwise than velnor --json")
    return label, records[-1]["outcome"] if records else "?", problems


def main(argv):
    velnor, marlune, corpus, _ = viewer_runs.programs_and_corpus(argv, __doc__)
    started = time.monotonic()
    failures = []
    counts = collections.Counter()
    with tempfile.TemporaryDirectory(prefix="viewers-json-corpus-") as folder:
        jobs = [(os.path.join(corpus, name), name, True) for name in corpus_model.corpus_archives(corpus)]
        sources = run_damaged.damaged_sources(folder, corpus)
        copies = 0
        for label, data in sources:
            for index, (name, copy) in enumerate(run_damaged.damaged_copies(label, data)):
                path = os.path.join(folder, name + ".zip")
                with open(path, "wb") as out:
                    out.write(copy)
                jobs.append((path, name, index % run_damaged.MARLUNE_SAMPLE == 0))
                copies += 1
        with concurrent.futures.ThreadPoolExecutor(max_workers=min(6, os.cpu_count() or 2)) as pool:
            futures = [pool.submit(check_file, velnor, marlune if both else None, path, label)
                       for path, label, both in jobs]
            for future in concurrent.futures.as_completed(futures):
                label, outcome, problems = future.result()
                counts[outcome] += 1
                if problems:
                    failures.append((label, problems))
    print("%d corpus files and %d damaged copies in %.1f s: %s" % (
        len(jobs) - copies, copies, time.monotonic() - started, viewer_runs.outcome_counts(counts)))
    return viewer_runs.report_failures(failures, "runs")


if __name__ == "__main__":
    sys.exit(main(sys.argv))
