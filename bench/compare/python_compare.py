#!/usr/bin/env python3
"""Python's email package in the comparison: the same work as qvmime_compare.

    python_compare.py decode FILE            decode every leaf into memory
    python_compare.py decode-files FILE DIR  decode every leaf into a file in DIR
    python_compare.py decode-many DATA IDX   the same for each message of a container
    python_compare.py encode PAYLOAD         four buffers, base64, into memory

Prints the result line of the C programs:
    total=BYTES items=N seconds=S peak_kib=K
The compat32 policy is the package's faster one.
"""

import email
import email.policy
import os
import resource
import sys
import time
from email.mime.application import MIMEApplication
from email.mime.multipart import MIMEMultipart

ENCODE_BUFFERS = 4


CHECKING = "COMPARE_CHECK" in os.environ


def peak_kib():
    """VmHWM: getrusage's maximum survives exec and starts at the parent's size."""
    try:
        with open("/proc/self/status") as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss


def report(total, items, seconds):
    peak = peak_kib()
    print("total=%d items=%d seconds=%.6f peak_kib=%d" % (total, items, seconds, peak))


def report_check(bodies):
    """With COMPARE_CHECK set: the decoded bytes with every CR LF as one byte."""
    if CHECKING:
        print("normalised=%d" % sum(len(body) - body.count(b"\r\n") for body in bodies))


def leaves(message):
    return [part for part in message.walk() if not part.is_multipart()]


def decode(path, folder):
    start = time.perf_counter()
    with open(path, "rb") as f:
        message = email.message_from_binary_file(f, policy=email.policy.compat32)
    total = 0
    kept = []
    for number, part in enumerate(leaves(message)):
        body = part.get_payload(decode=True) or b""
        total += len(body)
        if folder is None:
            kept.append(body)
        else:
            with open(os.path.join(folder, "part%d" % number), "wb") as out:
                out.write(body)
    report(total, 1, time.perf_counter() - start)
    if folder is not None:
        kept = []
        for number in range(len(leaves(message))):
            with open(os.path.join(folder, "part%d" % number), "rb") as f:
                kept.append(f.read())
    report_check(kept)


def decode_many(data_path, index_path):
    with open(data_path, "rb") as f:
        data = f.read()
    with open(index_path) as f:
        lengths = [int(line) for line in f if line.strip()]
    start = time.perf_counter()
    total = 0
    offset = 0
    checked = []
    for length in lengths:
        message = email.message_from_bytes(data[offset:offset + length], policy=email.policy.compat32)
        kept = [part.get_payload(decode=True) or b"" for part in leaves(message)]
        total += sum(len(body) for body in kept)
        if CHECKING:
            checked.extend(kept)
        offset += length
    report(total, len(lengths), time.perf_counter() - start)
    report_check(checked)


def encode(payload_path):
    with open(payload_path, "rb") as f:
        payload = f.read()
    each = len(payload) // ENCODE_BUFFERS
    start = time.perf_counter()
    message = MIMEMultipart("mixed")
    for index in range(ENCODE_BUFFERS):
        # MIMEApplication applies base64 by default.
        message.attach(MIMEApplication(payload[index * each:(index + 1) * each]))
    text = message.as_bytes()
    report(len(text), 1, time.perf_counter() - start)


def main():
    args = sys.argv[1:]
    if len(args) == 2 and args[0] == "decode":
        decode(args[1], None)
    elif len(args) == 3 and args[0] == "decode-files":
        decode(args[1], args[2])
    elif len(args) == 3 and args[0] == "decode-many":
        decode_many(args[1], args[2])
    elif len(args) == 2 and args[0] == "encode":
        encode(args[1])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
