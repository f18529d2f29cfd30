#!/usr/bin/env python3
"""The floor of --verify-history: a plain ordered scan of a history file in
Python that reads every column, makes every signed run record's SHA-256
again and checks each record holds its predecessor's hash. Signatures are not checked (Python's
standard library has no Ed25519), so this is less work than the program
does. Prints "intact N", or "broken at POSITION".

    verify_floor.py HISTORY.sqlite
"""
import hashlib
import sqlite3
import sys

RUN = ["uuid", "started", "finished", "station", "reporter", "unit", "serial", "test_file",
       "test_file_sha256", "program_version", "identification", "source_model", "verdict",
       "reason", "exit_code", "report_path", "report_sha256", "signer"]
ROW = ["row_index", "step", "comment", "lower_limit", "result", "upper_limit", "mark", "unit",
       "lower_value", "result_value", "upper_value"]


def quoted(value):
    # As SQLite's printf('%Q') gives a stored value: NULL bare, else its text
    # in single quotes with its own doubled (repr() shows the bench's reals
    # as SQLite does).
    if value is None:
        return "NULL"
    text = repr(value) if isinstance(value, float) else str(value)
    return "'" + text.replace("'", "''") + "'"


def field(value):
    data = str(value).encode()
    return str(len(data)).encode() + b":" + data


def main(path):
    db = sqlite3.connect("file:%s?mode=ro" % path, uri=True)
    chain = db.execute("SELECT value FROM meta WHERE key = 'chain_id'").fetchone()[0]
    runs = db.execute("SELECT chain_seq, prev_hash, record_hash, %s FROM runs"
                      " WHERE chain_seq IS NOT NULL ORDER BY chain_seq" % ", ".join(RUN))
    rows = db.cursor().execute(
        "SELECT r.chain_seq, %s FROM runs r JOIN result_rows rr ON rr.run_id = r.id"
        " WHERE r.chain_seq IS NOT NULL ORDER BY r.chain_seq, rr.row_index"
        % ", ".join("rr." + c for c in ROW))
    row = rows.fetchone()
    previous = ""
    count = 0
    for record in runs:
        position, prev, stored = record[0], record[1], record[2]
        data = [field("run-v2"), field(chain), field(position), field(prev)]
        data.append(field(",".join(quoted(v) for v in record[3:])))
        n = 0
        while row is not None and row[0] == position:
            data.append(field(",".join(quoted(v) for v in row[1:])))
            n += 1
            row = rows.fetchone()
        data.append(field(n))
        if prev != previous or hashlib.sha256(b"".join(data)).hexdigest() != stored:
            print("broken at %d" % position)
            return 1
        previous = stored
        count += 1
    print("intact %d" % count)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
