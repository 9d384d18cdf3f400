#!/usr/bin/env python3
"""Runs the side-by-side comparison and prints its table (scripts/bench calls it).

    run_compare.py --programs DIR --inputs DIR --scratch DIR [--rounds N]

DIR of --programs holds qvmime_compare, gmime_compare (when GMime 3 was there
to build it) and the memory copy is qvmime_compare's "copy" mode. Each
workload first runs once per tool with COMPARE_CHECK set and the decoded
totals are checked (compare_common.h); then ROUNDS rounds run every tool once
per workload, in turn, and the table shows the median of each.

Every row is the caller's work: the bodies or the encoded message in the
caller's hands. Times are of the whole process (start to exit, its reading
of the input and its release of everything included); the time of the work
alone, as each program clocks it, is in its own column. The rows marked
"qvmime (internal)" are the library's part only (decoding from the path,
bodies and message measured but not copied out), for reference.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
MB = 1e6
MiB = 1024 * 1024


class Tool:
    def __init__(self, name, command):
        self.name = name
        self.command = command


class Workload:
    """One input and the arguments every tool gets for it."""

    def __init__(self, name, input_file, args, decoded=True, per_message=False, internal=None):
        self.name = name
        self.input_file = input_file  # whose size gives MB/s
        self.args = args              # list; "{out}" is replaced by a fresh folder
        self.decoded = decoded
        self.per_message = per_message
        self.internal = internal      # qvmime's arguments for the library's part only, or None


def run(tool, args, scratch, check=False):
    out = os.path.join(scratch, "out")
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    env = dict(os.environ)
    env.pop("COMPARE_CHECK", None)
    if check:
        env["COMPARE_CHECK"] = "1"
    command = tool.command + [a.replace("{out}", out) for a in args]
    start = time.perf_counter()
    result = subprocess.run(command, env=env, capture_output=True, text=True)
    process_seconds = time.perf_counter() - start
    shutil.rmtree(out, ignore_errors=True)
    if result.returncode != 0:
        sys.exit("%s failed (%d): %s\n%s" % (" ".join(command), result.returncode, result.stdout,
                                              result.stderr))
    values = {}
    for word in result.stdout.split():
        key, _, value = word.partition("=")
        values[key] = float(value) if "." in value else int(value)
    values["process"] = process_seconds
    return values


def check_totals(workload, tools, scratch, internal):
    """The C programs agree on the decoded bytes; all agree when CR LF counts one."""
    results = {tool.name: run(tool, workload.args, scratch, check=True) for tool in tools}
    if workload.internal is not None:
        results[internal.name] = run(internal, workload.internal, scratch, check=True)
    c_totals = {name: r["total"] for name, r in results.items() if name != "python"}
    normalised = {name: r["normalised"] for name, r in results.items()}
    ok = len(set(c_totals.values())) <= 1 and len(set(normalised.values())) == 1
    status = "agree" if ok else "DISAGREE"
    print("  %-26s %s: %s" % (workload.name, status, ", ".join(
        "%s %d (%d)" % (name, results[name]["total"], normalised[name]) for name in results)))
    return ok


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--programs", required=True)
    parser.add_argument("--inputs", required=True)
    parser.add_argument("--scratch", required=True)
    parser.add_argument("--rounds", type=int, default=5)
    options = parser.parse_args()
    inputs = options.inputs

    def path(name):
        return os.path.join(inputs, name)

    qvmime = Tool("qvmime", [os.path.join(options.programs, "qvmime_compare")])
    tools = [qvmime]
    gmime_program = os.path.join(options.programs, "gmime_compare")
    has_gmime = os.access(gmime_program, os.X_OK)
    if has_gmime:
        tools.append(Tool("gmime", [gmime_program]))
    tools.append(Tool("python", [sys.executable, os.path.join(HERE, "python_compare.py")]))
    copy = Tool("memory copy", [os.path.join(options.programs, "qvmime_compare")])

    workloads = [
        Workload("64 MiB base64, to memory", path("large.eml"), ["decode", path("large.eml")],
                 internal=["decode-internal", path("large.eml")]),
        Workload("64 MiB base64, to files", path("large.eml"), ["decode-files", path("large.eml"), "{out}"]),
        Workload("16 MiB QP Latin-1", path("latin1_qp.eml"), ["decode", path("latin1_qp.eml")],
                 internal=["decode-internal", path("latin1_qp.eml")]),
        Workload("16 MiB QP Latin-1, to files", path("latin1_qp.eml"),
                 ["decode-files", path("latin1_qp.eml"), "{out}"]),
        Workload("2,000 small messages", path("small.bin"),
                 ["decode-many", path("small.bin"), path("small.idx")], per_message=True,
                 internal=["decode-many-internal", path("small.bin"), path("small.idx")]),
        Workload("encode 4 x 16 MiB base64", path("payload.bin"), ["encode", path("payload.bin")],
                 decoded=False, internal=["encode-internal", path("payload.bin")]),
    ]
    growth = [
        Workload("500 parts", path("parts_500.eml"), ["decode", path("parts_500.eml")]),
        Workload("5,000 parts", path("parts_5000.eml"), ["decode", path("parts_5000.eml")]),
        Workload("2,000 header fields", path("fields_2000.eml"), ["decode", path("fields_2000.eml")]),
        Workload("20,000 header fields", path("fields_20000.eml"), ["decode", path("fields_20000.eml")]),
    ]
    internal = Tool("qvmime (internal)", qvmime.command)

    print("== decoded totals (bytes; in brackets with every CR LF counted as one byte)")
    agreed = all([check_totals(w, tools, options.scratch, internal) for w in workloads + growth if w.decoded])

    def load():
        try:
            return "load average %.2f %.2f %.2f" % os.getloadavg()
        except OSError:
            return "load average unknown"

    print("== %d alternating rounds (%s at the start)" % (options.rounds, load()))
    samples = {}
    for round_number in range(options.rounds):
        for workload in workloads + growth:
            round_tools = list(tools)
            if workload in workloads:
                round_tools.append(copy)
            if workload.internal is not None:
                round_tools.append(internal)
            for tool in round_tools:
                if tool is copy:
                    args = ["copy", workload.input_file]
                elif tool is internal:
                    args = workload.internal
                else:
                    args = workload.args
                samples.setdefault((workload.name, tool.name), []).append(
                    run(tool, args, options.scratch))
        print("  round %d done (%s)" % (round_number + 1, load()))

    def median(workload, tool_name, key="process"):
        values = [s[key] for s in samples[(workload.name, tool_name)]]
        return statistics.median(values)

    rows = []
    header = ("input", "tool", "process s", "work s", "MB/s", "msgs/s", "peak MiB", "of GMime", "of copy")
    for workload in workloads:
        size = os.path.getsize(workload.input_file)
        gmime_seconds = median(workload, "gmime") if has_gmime else None
        copy_seconds = median(workload, copy.name)
        row_tools = [copy, qvmime] + ([internal] if workload.internal is not None else []) + tools[1:]
        for tool in row_tools:
            seconds = median(workload, tool.name)
            work = median(workload, tool.name, "seconds")
            peak = median(workload, tool.name, "peak_kib") / 1024
            rate = size / MB / seconds
            per_second = ("%.0f" % (samples[(workload.name, tool.name)][0]["items"] / seconds)
                          if workload.per_message and tool is not copy else "")
            ratio = ("%.2f" % (seconds / gmime_seconds)) if gmime_seconds and tool is not copy else ""
            of_copy = "%.2f" % (seconds / copy_seconds) if tool is not copy else ""
            rows.append((workload.name, tool.name, "%.4f" % seconds, "%.4f" % work, "%.0f" % rate, per_second,
                         "%.1f" % peak, ratio, of_copy))
        rows.append(None)

    widths = [max(len(header[i]), *(len(r[i]) for r in rows if r)) for i in range(len(header))]

    def line(cells):
        return "  ".join(c.ljust(widths[i]) if i < 2 else c.rjust(widths[i]) for i, c in enumerate(cells))

    print()
    print(line(header))
    print(line(["-" * w for w in widths]))
    for row in rows[:-1]:
        print(line(row) if row else "")

    print()
    print("Growth (qvmime%s, median process s; 10x the parts or fields may cost at most 12x):" %
          (" and gmime" if has_gmime else ""))
    for small, large in ((growth[0], growth[1]), (growth[2], growth[3])):
        cells = []
        for tool in tools:
            if tool.name == "python":
                continue
            a = median(small, tool.name)
            b = median(large, tool.name)
            cells.append("%s %.4f -> %.4f = %.1fx" % (tool.name, a, b, b / a))
        print("  %s -> %s: %s" % (small.name, large.name, "; ".join(cells)))

    print()
    print("Targets (caller's rows, whole processes; %s at the end):" % load())
    results = []

    def target(text, ok):
        results.append(ok)
        print("  [%s] %s" % ("met " if ok else "MISS", text))

    if has_gmime:
        for workload, limit in ((workloads[0], 0.60), (workloads[2], 0.50), (workloads[4], 0.35),
                                (workloads[5], 0.60)):
            ratio = median(workload, "qvmime") / median(workload, "gmime")
            target("%s: %.2f of GMime's time (at most %.2f)" % (workload.name, ratio, limit), ratio <= limit)
    input_mib = os.path.getsize(workloads[0].input_file) / MiB
    decoded = samples[(workloads[0].name, "qvmime")][0]["total"] / MiB
    memory_peak = median(workloads[0], "qvmime", "peak_kib") / 1024
    limit = 1.1 * (input_mib + decoded)
    target("64 MiB base64 to memory: peak %.1f MiB (at most 1.1 x (%.1f input + %.1f bodies) = %.1f)" %
           (memory_peak, input_mib, decoded, limit), memory_peak <= limit)
    if has_gmime:
        encode_peak = median(workloads[5], "qvmime", "peak_kib") / 1024
        gmime_peak = median(workloads[5], "gmime", "peak_kib") / 1024
        target("encode 4 x 16 MiB: peak %.1f MiB (at most 1.15 x GMime's %.1f = %.1f)" %
               (encode_peak, gmime_peak, 1.15 * gmime_peak), encode_peak <= 1.15 * gmime_peak)
    for workload in (workloads[1], workloads[3]):
        files_peak = median(workload, "qvmime", "peak_kib") / 1024
        target("%s: peak %.1f MiB (below 8)" % (workload.name, files_peak), files_peak < 8)
    for small, large in ((growth[0], growth[1]), (growth[2], growth[3])):
        factor = median(large, "qvmime") / median(small, "qvmime")
        target("growth %s -> %s: %.1fx (at most 12x)" % (small.name, large.name, factor), factor <= 12)
    if not has_gmime:
        print("  (GMime 3 was not there: no ratios)")
    if not agreed:
        sys.exit("the decoded totals disagree")


if __name__ == "__main__":
    main()
