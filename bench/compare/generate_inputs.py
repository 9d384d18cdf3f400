#!/usr/bin/env python3
"""Writes the inputs of the side-by-side comparison into a folder.

    generate_inputs.py FOLDER

Every byte comes from seeded generators, so two runs (and two machines) get
the same files:

  large.eml      multipart/mixed of about 64 MiB: a short text part and four
                 base64 attachments of random bytes in 76-character CR LF lines
  latin1_qp.eml  about 16 MiB of Latin-1 prose, quoted-printable
  small.bin      2,000 messages of 2-8 KiB back to back, each with 10-20 header
                 fields (some folded) and a multipart/alternative body;
  small.idx      the length of each message in small.bin, one a line
  payload.bin    64 MiB of random bytes: the four 16 MiB buffers of the
                 encoding run
  parts_N.eml    growth inputs: a multipart with N small parts
  fields_N.eml   growth inputs: a message with N header fields
"""

import base64
import binascii
import os
import random
import sys

CRLF = b"\r\n"
MiB = 1024 * 1024

LARGE_SIZE = 64 * MiB
LATIN1_SIZE = 16 * MiB
SMALL_COUNT = 2000
PAYLOAD_BUFFERS = 4
PAYLOAD_BUFFER_SIZE = 16 * MiB
GROWTH_PARTS = (500, 5000)
GROWTH_FIELDS = (2000, 20000)

WORDS = (b"the message part body header field line text mail data value order "
         b"report meeting agenda invoice summary draft review quarter budget "
         b"number answer question request update notice").split()
LATIN1_WORDS = [w.encode("latin-1") for w in (
    "caf\u00e9", "na\u00efve", "fa\u00e7ade", "\u00fcber", "se\u00f1or",
    "r\u00e9sum\u00e9", "co\u00f6perate", "Stra\u00dfe", "\u00e0", "d\u00e9j\u00e0",
    "gar\u00e7on", "ni\u00f1o", "\u00c5ngstr\u00f6m", "\u00a7", "\u00bd", "\u00a9")]


def crlf_lines(data):
    """LF line ends become CR LF."""
    return data.replace(b"\n", CRLF)


def base64_body(data):
    """Base64 in 76-character lines, each ended by CR LF."""
    return crlf_lines(base64.encodebytes(data))


def prose(rng, size, words):
    """Lines of words, 20 to 140 characters long, ended by LF."""
    lines = []
    total = 0
    while total < size:
        line = b" ".join(rng.choice(words) for _ in range(rng.randint(3, 24)))
        if rng.random() < 0.1:
            line += b" "  # trailing white space that must be encoded
        lines.append(line)
        total += len(line) + 1
    return b"\n".join(lines) + b"\n"


def quoted_printable(text):
    """Quoted-printable text with CR LF hard and soft line breaks."""
    return crlf_lines(binascii.b2a_qp(text, istext=True))


def write_large(folder, rng):
    # Four attachments whose base64 form fills the message to about 64 MiB.
    encoded_each = LARGE_SIZE // PAYLOAD_BUFFERS - 4096
    raw_each = encoded_each * 3 // 4 * 76 // 78 // 3 * 3
    boundary = b"----=_large_boundary_0123456789"
    out = [b"From: sender@example.com", b"To: receiver@example.com",
           b"Subject: four attachments", b"Date: Tue, 22 Dec 2026 12:00:00 +0000",
           b"MIME-Version: 1.0",
           b"Content-Type: multipart/mixed; boundary=\"" + boundary + b"\"", b"",
           b"This is a multi-part message in MIME format.", b""]
    body = [CRLF.join(out)]
    body.append(b"--" + boundary + CRLF + b"Content-Type: text/plain; charset=us-ascii" + CRLF +
                b"Content-Transfer-Encoding: 7bit" + CRLF + CRLF +
                crlf_lines(prose(rng, 2000, WORDS)) + CRLF)
    for index in range(PAYLOAD_BUFFERS):
        name = b"attachment%d.bin" % (index + 1)
        body.append(b"--" + boundary + CRLF +
                    b"Content-Type: application/octet-stream; name=\"" + name + b"\"" + CRLF +
                    b"Content-Transfer-Encoding: base64" + CRLF +
                    b"Content-Disposition: attachment; filename=\"" + name + b"\"" + CRLF + CRLF +
                    base64_body(rng.randbytes(raw_each)) + CRLF)
    body.append(b"--" + boundary + b"--" + CRLF)
    with open(os.path.join(folder, "large.eml"), "wb") as f:
        f.write(b"".join(body))


def write_latin1(folder, rng):
    words = WORDS + LATIN1_WORDS + [b"a=b", b"100%", b"tab\there"]
    # Quoted-printable grows this Latin-1 prose by about a sixth.
    text = prose(rng, LATIN1_SIZE * 85 // 100, words)
    head = CRLF.join([b"From: sender@example.com", b"To: receiver@example.com",
                      b"Subject: =?iso-8859-1?q?r=E9sum=E9?=", b"MIME-Version: 1.0",
                      b"Content-Type: text/plain; charset=iso-8859-1",
                      b"Content-Transfer-Encoding: quoted-printable", b"", b""])
    with open(os.path.join(folder, "latin1_qp.eml"), "wb") as f:
        f.write(head + quoted_printable(text))


def folded(rng, name, words):
    """A header field whose value runs over two to four lines."""
    pieces = []
    for _ in range(rng.randint(2, 4)):
        pieces.append(b" ".join(rng.choice(words) for _ in range(rng.randint(4, 9))))
    return name + b": " + (CRLF + b"\t").join(pieces)


def small_message(rng, number):
    target = rng.randint(2 * 1024, 8 * 1024)
    boundary = b"=_alt_%06d_%08x" % (number, rng.getrandbits(32))
    fields = [b"Return-Path: <list-%d@example.org>" % number,
              b"Received: from mail%d.example.org (mail%d.example.org [192.0.2.%d])" % (
                  number % 50, number % 50, number % 250) + CRLF +
              b"\tby mx.example.com with ESMTP id %08X;" % rng.getrandbits(32) + CRLF +
              b"\tTue, 22 Dec 2026 12:%02d:%02d +0000" % (number % 60, number % 59),
              b"From: \"Sender %d\" <sender%d@example.org>" % (number, number),
              b"To: receiver@example.com",
              b"Subject: " + b" ".join(rng.choice(WORDS) for _ in range(rng.randint(3, 8))),
              b"Date: Tue, 22 Dec 2026 12:%02d:00 +0000" % (number % 60),
              b"Message-ID: <%d.%08x@example.org>" % (number, rng.getrandbits(32)),
              b"MIME-Version: 1.0",
              b"Content-Type: multipart/alternative;" + CRLF + b"\tboundary=\"" + boundary + b"\""]
    extra = rng.randint(10, 20) - len(fields)
    for index in range(extra):
        if rng.random() < 0.4:
            fields.append(folded(rng, b"X-Folded-%d" % index, WORDS))
        else:
            fields.append(b"X-Field-%d: %s" % (index, rng.choice(WORDS)))
    rng.shuffle(fields)
    head = CRLF.join(fields) + CRLF + CRLF
    room = max(target - len(head) - 400, 600)
    text = crlf_lines(prose(rng, room * 4 // 10, WORDS + LATIN1_WORDS))
    html = b"<html><body>" + text.replace(CRLF, b"<br>" + CRLF) + b"</body></html>" + CRLF
    parts = [b"--" + boundary + CRLF + b"Content-Type: text/plain; charset=iso-8859-1" + CRLF +
             b"Content-Transfer-Encoding: quoted-printable" + CRLF + CRLF +
             quoted_printable(text.replace(CRLF, b"\n")) + CRLF,
             b"--" + boundary + CRLF + b"Content-Type: text/html; charset=iso-8859-1" + CRLF +
             b"Content-Transfer-Encoding: base64" + CRLF + CRLF + base64_body(html) + CRLF,
             b"--" + boundary + b"--" + CRLF]
    return head + b"".join(parts)


def write_small(folder, rng):
    messages = [small_message(rng, number) for number in range(SMALL_COUNT)]
    with open(os.path.join(folder, "small.bin"), "wb") as f:
        f.write(b"".join(messages))
    with open(os.path.join(folder, "small.idx"), "w") as f:
        f.write("".join("%d\n" % len(m) for m in messages))


def write_payload(folder, rng):
    with open(os.path.join(folder, "payload.bin"), "wb") as f:
        for _ in range(PAYLOAD_BUFFERS):
            f.write(rng.randbytes(PAYLOAD_BUFFER_SIZE))


def write_growth(folder, rng):
    for count in GROWTH_PARTS:
        boundary = b"growth_boundary"
        out = [b"MIME-Version: 1.0" + CRLF +
               b"Content-Type: multipart/mixed; boundary=" + boundary + CRLF + CRLF]
        for index in range(count):
            out.append(b"--" + boundary + CRLF + b"Content-Type: text/plain" + CRLF +
                       b"Content-Transfer-Encoding: base64" + CRLF + CRLF +
                       base64_body(b"part %d " % index + rng.randbytes(300)) + CRLF)
        out.append(b"--" + boundary + b"--" + CRLF)
        with open(os.path.join(folder, "parts_%d.eml" % count), "wb") as f:
            f.write(b"".join(out))
    for count in GROWTH_FIELDS:
        out = [b"X-Field-%d: %s %s" % (index, rng.choice(WORDS), rng.choice(WORDS)) + CRLF
               for index in range(count)]
        out.append(b"Content-Type: text/plain" + CRLF + CRLF + b"body" + CRLF)
        with open(os.path.join(folder, "fields_%d.eml" % count), "wb") as f:
            f.write(b"".join(out))


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: generate_inputs.py FOLDER")
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    write_large(folder, random.Random(1))
    write_latin1(folder, random.Random(2))
    write_small(folder, random.Random(3))
    write_payload(folder, random.Random(4))
    write_growth(folder, random.Random(5))


if __name__ == "__main__":
    main()
