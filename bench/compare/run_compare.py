#!/usr/bin/env python3
"""Runs the side-by-side comparison and prints its table (scripts/bench calls it).

    run_compare.py --programs DIR --inputs DIR --scratch DIR [--rounds N]

DIR of --programs holds qvmime_compare, gmime_compare (when GMime 3 was there
to build it) and the memory copy is qvmime_compare's "copy" mode. Each
workload first runs once per tool with COMPARE_CHECK set and the decoded
totals are checked (compare_common.h); then ROUNDS rounds run every tool once
per workload, in turn, and the table shows the median of each.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
MB = 1e6
MiB = 1024 * 1024


class Tool:
    def __init__(self, name, command):
        self.name = name
        self.command = command


class Workload:
    """One input and the arguments every tool gets for it."""

    def __init__(self, name, input_file, args, decoded=True, per_message=False, tools=None):
        self.name = name
        self.input_file = input_file  # whose size gives MB/s
        self.args = args              # list; "{out}" is replaced by a fresh folder
        self.decoded = decoded
        self.per_message = per_message
        self.tools = tools            # None: every tool


def run(tool, args, scratch, check=False):
    out = os.path.join(scratch, "out")
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    env = dict(os.environ)
    env.pop("COMPARE_CHECK", None)
    if check:
        env["COMPARE_CHECK"] = "1"
    command = tool.command + [a.replace("{out}", out) for a in args]
    result = subprocess.run(command, env=env, capture_output=True, text=True)
    shutil.rmtree(out, ignore_errors=True)
    if result.returncode != 0:
        sys.exit("%s failed (%d): %s\n%s" % (" ".join(command), result.returncode, result.stdout,
                                              result.stderr))
    values = {}
    for word in result.stdout.split():
        key, _, value = word.partition("=")
        values[key] = float(value) if "." in value else int(value)
    return values


def check_totals(workload, tools, scratch):
    """The C programs agree on the decoded bytes; all agree when CR LF counts one."""
    results = {tool.name: run(tool, workload.args, scratch, check=True) for tool in tools}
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
        Workload("64 MiB base64, to memory", path("large.eml"), ["decode", path("large.eml")]),
        Workload("64 MiB base64, to files", path("large.eml"), ["decode-files", path("large.eml"), "{out}"]),
        Workload("16 MiB QP Latin-1", path("latin1_qp.eml"), ["decode", path("latin1_qp.eml")]),
        Workload("16 MiB QP Latin-1, to files", path("latin1_qp.eml"),
                 ["decode-files", path("latin1_qp.eml"), "{out}"]),
        Workload("2,000 small messages", path("small.bin"),
                 ["decode-many", path("small.bin"), path("small.idx")], per_message=True),
        Workload("encode 4 x 16 MiB base64", path("payload.bin"), ["encode", path("payload.bin")],
                 decoded=False),
    ]
    growth = [
        Workload("500 parts", path("parts_500.eml"), ["decode", path("parts_500.eml")]),
        Workload("5,000 parts", path("parts_5000.eml"), ["decode", path("parts_5000.eml")]),
        Workload("2,000 header fields", path("fields_2000.eml"), ["decode", path("fields_2000.eml")]),
        Workload("20,000 header fields", path("fields_20000.eml"), ["decode", path("fields_20000.eml")]),
    ]

    print("== decoded totals (bytes; in brackets with every CR LF counted as one byte)")
    agreed = all([check_totals(w, tools, options.scratch) for w in workloads + growth if w.decoded])

    print("== %d alternating rounds" % options.rounds)
    samples = {}
    for round_number in range(options.rounds):
        for workload in workloads + growth:
            round_tools = tools + ([copy] if workload in workloads else [])
            for tool in round_tools:
                args = ["copy", workload.input_file] if tool is copy else workload.args
                samples.setdefault((workload.name, tool.name), []).append(
                    run(tool, args, options.scratch))
        print("  round %d done" % (round_number + 1))

    def median(workload, tool_name, key):
        values = [s[key] for s in samples[(workload.name, tool_name)]]
        return statistics.median(values)

    rows = []
    header = ("input", "tool", "median s", "MB/s", "msgs/s", "peak MiB", "vs GMime")
    rates = {}
    for workload in workloads:
        size = os.path.getsize(workload.input_file)
        gmime_seconds = median(workload, "gmime", "seconds") if has_gmime else None
        for tool in [copy] + tools:
            seconds = median(workload, tool.name, "seconds")
            peak = median(workload, tool.name, "peak_kib") / 1024
            rate = size / MB / seconds
            rates[(workload.name, tool.name)] = rate
            per_second = ("%.0f" % (samples[(workload.name, tool.name)][0]["items"] / seconds)
                          if workload.per_message and tool is not copy else "")
            ratio = ("%.2fx" % (gmime_seconds / seconds)) if gmime_seconds and tool is not copy else ""
            rows.append((workload.name, tool.name, "%.4f" % seconds, "%.0f" % rate, per_second,
                         "%.1f" % peak, ratio))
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
    print("Growth (qvmime%s, median s; 10x the parts or fields may cost at most 12x):" %
          (" and gmime" if has_gmime else ""))
    for small, large in ((growth[0], growth[1]), (growth[2], growth[3])):
        cells = []
        for tool in tools:
            if tool.name == "python":
                continue
            a = median(small, tool.name, "seconds")
            b = median(large, tool.name, "seconds")
            cells.append("%s %.4f -> %.4f = %.1fx" % (tool.name, a, b, b / a))
        print("  %s -> %s: %s" % (small.name, large.name, "; ".join(cells)))

    print()
    print("Targets:")
    results = []

    def target(text, ok):
        results.append(ok)
        print("  [%s] %s" % ("met " if ok else "MISS", text))

    if has_gmime:
        for workload, factor in ((workloads[0], 2.0), (workloads[2], 2.0), (workloads[4], 1.5),
                                 (workloads[5], 2.0)):
            ratio = median(workload, "gmime", "seconds") / median(workload, "qvmime", "seconds")
            target("%s: %.2fx GMime (at least %.1fx)" % (workload.name, ratio, factor), ratio >= factor)
    share = rates[(workloads[0].name, "qvmime")] / rates[(workloads[0].name, "memory copy")]
    target("64 MiB base64 to memory: %.2f of the memory-copy rate (at least 0.25)" % share, share >= 0.25)
    files_peak = median(workloads[1], "qvmime", "peak_kib") / 1024
    target("64 MiB base64 to files: peak %.1f MiB (below 32)" % files_peak, files_peak < 32)
    decoded = samples[(workloads[0].name, "qvmime")][0]["total"] / MiB
    memory_peak = median(workloads[0], "qvmime", "peak_kib") / 1024
    limit = 1.2 * decoded + 16
    target("64 MiB base64 to memory: peak %.1f MiB (below 1.2 x %.1f + 16 = %.1f)" %
           (memory_peak, decoded, limit), memory_peak < limit)
    for small, large in ((growth[0], growth[1]), (growth[2], growth[3])):
        factor = median(large, "qvmime", "seconds") / median(small, "qvmime", "seconds")
        target("growth %s -> %s: %.1fx (at most 12x)" % (small.name, large.name, factor), factor <= 12)
    if not has_gmime:
        print("  (GMime 3 was not there: no ratios)")
    if not agreed:
        sys.exit("the decoded totals disagree")


if __name__ == "__main__":
    main()
