#!/usr/bin/env python3
"""Fills the findings column of outcomes.tsv from velnor --check.

Usage: record_findings.py VELNOR CORPUS [TABLE]

Each archive's findings as velnor lists them after its table, written as
"check:entries" (entries from 1, comma-separated, none for the archive's own)
joined by "; "; "none" for a run that lists no finding, "-" for one that ends
before the listing (the end record is not found or not read). The rest of the
table is kept as it is. corpus_outcomes then compares each run with the
column; every finding in it is a true finding about that file or is
explained in README.md.
"""

import concurrent.futures
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import corpus_model  # noqa: E402
import viewer_runs  # noqa: E402


def main(argv):
    if len(argv) not in (3, 4):
        print(__doc__, file=sys.stderr)
        return 2
    velnor, corpus = argv[1], viewer_runs.corpus_folder(argv[2])
    table = argv[3] if len(argv) == 4 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "outcomes.tsv")
    with open(table, encoding="utf-8") as file:
        lines = file.read().split("\n")
    header = next(i for i, line in enumerate(lines) if line and not line.startswith("#"))
    columns = lines[header].split("\t")
    if "findings" not in columns:
        columns.append("findings")
        lines[header] = "\t".join(columns)
    at = columns.index("findings")

    def work(index):
        cells = lines[index].split("\t")
        found, _ = viewer_runs.check_findings(velnor, os.path.join(corpus, cells[0]))
        cells += [""] * (len(columns) - len(cells))
        cells[at] = found
        return index, "\t".join(cells)

    indices = [i for i in range(header + 1, len(lines)) if lines[i] and not lines[i].startswith("#")]
    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 4) as pool:
        for index, line in pool.map(work, indices):
            lines[index] = line
    with open(table, "w", encoding="utf-8") as file:
        file.write("\n".join(lines))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
