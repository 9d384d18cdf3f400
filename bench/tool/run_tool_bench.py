#!/usr/bin/env python3
"""Times qvmime unpack and qvmime tree against munpack and ripmime over the
corpus of generate_corpus.py: one process per message, as a user or a script
runs them, each tool writing every part into a fresh folder. Rounds
alternate the order of the tools; the table shows the median of the rounds
and the peak memory of each tool on the message with a 50 MB attachment.

usage: run_tool_bench.py --qvmime BIN --peak PEAK_MEMORY --corpus FOLDER --scratch FOLDER [--rounds N]
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import time


def commands(args):
    """name -> function(message, folder) giving the command line."""
    table = {
        "qvmime unpack": lambda message, folder: [args.qvmime, "unpack", message, "-o", folder],
        "qvmime tree": lambda message, folder: [args.qvmime, "tree", message],
    }
    if shutil.which("munpack"):
        # -t: text parts too, as the others write them; -q: no questions.
        table["munpack"] = lambda message, folder: ["munpack", "-q", "-t", "-C", folder, message]
    if shutil.which("ripmime"):
        table["ripmime"] = lambda message, folder: ["ripmime", "-i", message, "-d", folder]
    return table


def run_corpus(make, messages, scratch):
    """Wall time of one process per message, folders made beforehand."""
    if os.path.exists(scratch):
        shutil.rmtree(scratch)
    folders = []
    for index, _ in enumerate(messages):
        folder = os.path.join(scratch, str(index))
        os.makedirs(folder)
        folders.append(folder)
    failures = 0
    start = time.perf_counter()
    for message, folder in zip(messages, folders):
        result = subprocess.run(make(message, folder), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        failures += result.returncode != 0
    elapsed = time.perf_counter() - start
    written = sum(len(files) for _, _, files in os.walk(scratch))
    return elapsed, failures, written


def peak_kib(peak, make, message, scratch):
    if os.path.exists(scratch):
        shutil.rmtree(scratch)
    os.makedirs(scratch)
    result = subprocess.run([peak] + make(message, scratch), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, text=True)
    for line in result.stderr.splitlines():
        if line.startswith("peak_kib "):
            return int(line.split()[1])
    return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--qvmime", required=True)
    parser.add_argument("--peak", required=True)
    parser.add_argument("--corpus", required=True)
    parser.add_argument("--scratch", required=True)
    parser.add_argument("--rounds", type=int, default=3)
    args = parser.parse_args()

    folder = os.path.join(args.corpus, "messages")
    # Absolute paths: munpack changes into its folder before it reads.
    messages = sorted(os.path.abspath(os.path.join(folder, name)) for name in os.listdir(folder))
    size = sum(os.path.getsize(m) for m in messages)
    table = commands(args)
    missing = [name for name in ("munpack", "ripmime") if name not in table]
    print("%d messages, %.1f MB, one process each; %d rounds, median shown%s" %
          (len(messages), size / 1e6, args.rounds, "; not installed: " + ", ".join(missing) if missing else ""))

    times = {name: [] for name in table}
    failures = {}
    written = {}
    names = list(table)
    for round_index in range(args.rounds):
        order = names if round_index % 2 == 0 else list(reversed(names))
        for name in order:
            elapsed, failed, files = run_corpus(table[name], messages, os.path.join(args.scratch, "corpus"))
            times[name].append(elapsed)
            failures[name] = failed
            written[name] = files

    big = os.path.abspath(os.path.join(args.corpus, "big.eml"))
    print()
    print("%-14s %10s %12s %14s %8s %8s" % ("tool", "wall s", "ms/message", "peak MiB 50MB", "files", "failed"))
    for name in names:
        median = statistics.median(times[name])
        peak = peak_kib(args.peak, table[name], big, os.path.join(args.scratch, "big"))
        peak_text = "%.1f" % (peak / 1024) if peak is not None else "-"
        print("%-14s %10.2f %12.2f %14s %8d %8d" % (name, median, median * 1000 / len(messages), peak_text,
                                                    written[name], failures[name]))
    shutil.rmtree(args.scratch, ignore_errors=True)
    if "munpack" in times:
        reference = statistics.median(times["munpack"])
        for name in ("qvmime unpack", "qvmime tree"):
            verdict = "faster" if statistics.median(times[name]) < reference else "SLOWER"
            print("%s is %s than munpack (%.2fx its time)" % (name, verdict, statistics.median(times[name]) / reference))
    return 0


if __name__ == "__main__":
    sys.exit(main())
