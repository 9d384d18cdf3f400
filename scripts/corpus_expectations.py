#!/usr/bin/env python3
"""Writes the tree and decoded-body digests that Python's email package gives
for every message in tests/entity/data/corpus (expected.txt beside them).

One line per entity, depth first:
    <file> <path> multipart <children> <headers>
    <file> <path> leaf <headers> <body length> <body digest>
    <file> <path> message <headers>        (a part holding a message: the
                                            message follows as <path>.m)
    <file> <path> opaque <headers>         (message/delivery-status: Python
                                            keeps no body for it)
The path of the message is r, of its parts r.0, r.1, ...; the digest is
64-bit FNV-1a in hex. Run it again only when the fixtures change.
"""
import email
import email.policy
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, "..", "tests", "entity", "data", "corpus")


def fnv1a(data):
    h = 0xCBF29CE484222325
    for b in data:
        h ^= b
        h = (h * 0x100000001B3) & 0xFFFFFFFFFFFFFFFF
    return "%016x" % h


def describe(name, path, msg, out):
    headers = len(msg.items())
    if msg.get_content_maintype() == "message":
        if msg.get_content_subtype() == "delivery-status":
            out.append("%s %s opaque %d" % (name, path, headers))
            return
        out.append("%s %s message %d" % (name, path, headers))
        inner = msg.get_payload()
        if isinstance(inner, list) and inner:
            describe(name, path + ".m", inner[0], out)
        return
    if msg.is_multipart():
        parts = msg.get_payload()
        out.append("%s %s multipart %d %d" % (name, path, len(parts), headers))
        for index, part in enumerate(parts):
            describe(name, "%s.%d" % (path, index), part, out)
        return
    body = msg.get_payload(decode=True) or b""
    out.append("%s %s leaf %d %d %s" % (name, path, headers, len(body), fnv1a(body)))


def main():
    out = []
    for name in sorted(os.listdir(CORPUS)):
        if name.startswith("LICENSE") or name == "expected.txt":
            continue
        with open(os.path.join(CORPUS, name), "rb") as f:
            msg = email.message_from_bytes(f.read(), policy=email.policy.compat32)
        describe(name, "r", msg, out)
    with open(os.path.join(CORPUS, "expected.txt"), "w") as f:
        f.write("\n".join(out) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
