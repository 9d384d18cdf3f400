"""Writes the cheap inputs of scripts/bench-memory: for each shape, a
message of about SIZE bytes made of one small unit repeated.

usage: make_shapes.py SIZE FOLDER
"""
import os
import sys

# name: (head, unit, tail)
SHAPES = {
    "empty-parts": (b"Content-Type: multipart/mixed; boundary=b\r\n\r\n", b"--b\r\n\r\n", b"--b--\r\n"),
    "empty-parts-lf": (b"Content-Type: multipart/mixed; boundary=b\n\n", b"--b\n\n", b"--b--\n"),
    "one-field-parts": (b"Content-Type: multipart/mixed; boundary=b\n\n", b"--b\na:b\n\n", b"--b--\n"),
    "colon-field-parts": (b"Content-Type: multipart/mixed; boundary=b\n\n", b"--b\n:\n\n", b"--b--\n"),
    "colon-line-parts": (b"Content-Type: multipart/mixed; boundary=b\n\n", b"--b\n:\n", b"--b--\n"),
    "two-field-parts": (b"Content-Type: multipart/mixed; boundary=b\n\n", b"--b\n:\n:\n", b"--b--\n"),
    "parameter-parts": (b"Content-Type: multipart/mixed; boundary=b\n\n", b"--b\n:;=\n", b"--b--\n"),
    "unended-field-parts": (b"Content-Type: multipart/mixed; boundary=b\n\n", b"--b\na\n\n", b"--b--\n"),
    "unended-line-parts": (b"Content-Type: multipart/mixed; boundary=b\n\n", b"--b\na\n", b"--b--\n"),
    "unended-lines": (b"", b"a\n", b"\nbody\n"),
    "colon-fields": (b"", b":\n", b"\nbody\n"),
    "parameter-fields": (b"", b":;=\n", b"\nbody\n"),
    "bare-parameters": (b"Content-Type: text/plain;", b"=;", b"\r\n\r\nbody\r\n"),
    "small-parts": (b"Content-Type: multipart/mixed; boundary=b\r\n\r\n", b"--b\r\n\r\npart\r\n", b"--b--\r\n"),
    "parameter-run": (b"Content-Type: text/plain", b"; a=b", b"\r\n\r\nbody\r\n"),
    "short-fields": (b"", b"a: b\r\n", b"\r\nbody\r\n"),
    "fields": (b"", b"X-Field: value\r\n", b"\r\nbody\r\n"),
    "long-line": (b"Subject: one\r\nX-Long: ", b"x", b""),
}


def main():
    size, folder = int(sys.argv[1]), sys.argv[2]
    os.makedirs(folder, exist_ok=True)
    for name, (head, unit, tail) in SHAPES.items():
        count = (size - len(head) - len(tail)) // len(unit)
        with open(os.path.join(folder, name + ".eml"), "wb") as out:
            out.write(head + unit * count + tail)


if __name__ == "__main__":
    main()
