#!/usr/bin/env python3
"""Writes the corpus of the tool benchmark: N varied messages (default 400)
and one message with a 50 MB attachment, all from a fixed seed, so that every
run times the same bytes.

The messages mix what mail holds: plain and quoted-printable text, HTML
alternatives, inline images in multipart/related, attachments of a few bytes
to a few hundred KiB in base64, names in RFC 2047 and RFC 2231 forms,
forwarded messages (message/rfc822) with their own attachments, digests,
reports, LF and CR LF line ends.

usage: generate_corpus.py FOLDER [COUNT]
"""
import base64
import os
import quopri
import random
import sys

BIG_ATTACHMENT = 50 * 1000 * 1000


def b64_lines(data):
    text = base64.b64encode(data).decode("ascii")
    return "\r\n".join(text[i:i + 76] for i in range(0, len(text), 76))


def words(rng, count):
    vocabulary = ["Rechnung", "meeting", "report", "Grüße", "naïve", "résumé", "quarterly", "budget",
                  "attached", "please", "find", "the", "for", "and", "Köln", "über", "日本", "data",
                  "summary", "draft", "final", "version", "review", "numbers", "=", "From", "."]
    return " ".join(rng.choice(vocabulary) for _ in range(count))


def paragraph_text(rng, lines):
    out = []
    for _ in range(lines):
        line = words(rng, rng.randint(3, 18))
        if rng.random() < 0.05:
            line = line * rng.randint(3, 8)  # a long line for soft breaks
        out.append(line)
    return "\n".join(out) + "\n"


def encoded_name(rng, name):
    form = rng.randint(0, 3)
    if form == 0 or all(ord(c) < 128 for c in name):
        return 'name="%s"' % name, 'filename="%s"' % name
    if form == 1:
        word = "=?utf-8?B?%s?=" % base64.b64encode(name.encode()).decode()
        return 'name="%s"' % word, 'filename="%s"' % word
    escaped = "".join(c if c.isalnum() and ord(c) < 128 else "".join("%%%02X" % b for b in c.encode())
                      for c in name)
    if form == 2:
        return "name*=utf-8''%s" % escaped, "filename*=utf-8''%s" % escaped
    half = len(escaped) // 2
    while half > 0 and "%" in escaped[max(0, half - 2):half]:
        half -= 1
    return ("name*0*=utf-8''%s;\r\n name*1*=%s" % (escaped[:half], escaped[half:]),
            "filename*0*=utf-8''%s;\r\n filename*1*=%s" % (escaped[:half], escaped[half:]))


class Writer:
    def __init__(self, rng):
        self.rng = rng
        self.serial = 0

    def boundary(self):
        self.serial += 1
        return "=_b%d_%08x" % (self.serial, self.rng.getrandbits(32))

    def headers(self, subject):
        rng = self.rng
        subject_field = subject
        if rng.random() < 0.4:
            subject_field = "=?utf-8?Q?%s?=" % quopri.encodestring(subject.encode(), header=True).decode()
        return ("From: =?iso-8859-1?Q?J=F6rg?= <joerg%d@example.net>\r\n"
                "To: Bob <bob@example.com>, anna@example.org\r\n"
                "Subject: %s\r\n"
                "Date: Tue, 15 Dec 2026 09:%02d:17 +0100\r\n"
                "Message-ID: <%08x@example.net>\r\n"
                "MIME-Version: 1.0\r\n") % (rng.randint(1, 99), subject_field, rng.randint(0, 59),
                                            rng.getrandbits(32))

    def text_part(self, html=False):
        rng = self.rng
        body = paragraph_text(rng, rng.randint(2, 60))
        kind = "html" if html else "plain"
        if html:
            body = "<html><body><p>" + body.replace("\n", "</p>\n<p>") + "</p></body></html>\n"
        if rng.random() < 0.6:
            encoded = quopri.encodestring(body.encode("utf-8")).decode("ascii").replace("\n", "\r\n")
            return ("Content-Type: text/%s; charset=utf-8\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n%s"
                    % (kind, encoded))
        return "Content-Type: text/%s; charset=utf-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n%s" % (
            kind, body.replace("\n", "\r\n"))

    def attachment(self, size=None, inline=False):
        rng = self.rng
        kinds = [("image/png", "png"), ("application/pdf", "pdf"), ("image/jpeg", "jpg"),
                 ("application/zip", "zip"), ("application/octet-stream", "dat"),
                 ("application/vnd.openxmlformats-officedocument.wordprocessingml.document", "docx"),
                 ("text/csv", "csv")]
        mime, extension = rng.choice(kinds)
        if size is None:
            size = int(rng.choice([40, 300, 2000, 9000, 30000, 120000, 400000]) * rng.uniform(0.5, 1.5))
        stems = ["report", "Rechnung März", "photo", "naïve résumé", "scan 2026-12", "日本語の名前", "budget"]
        name = "%s %d.%s" % (rng.choice(stems), rng.randint(1, 999), extension)
        data = rng.randbytes(size)
        name_param, filename_param = encoded_name(rng, name)
        if rng.random() < 0.15:
            # Some parts carry no name at all.
            return "Content-Type: %s\r\nContent-Transfer-Encoding: base64\r\n\r\n%s\r\n" % (mime, b64_lines(data))
        disposition = "inline" if inline else "attachment"
        content_id = "Content-ID: <part%d@example.net>\r\n" % self.serial if inline else ""
        return ("Content-Type: %s; %s\r\nContent-Transfer-Encoding: base64\r\n%s"
                "Content-Disposition: %s; %s\r\n\r\n%s\r\n") % (mime, name_param, content_id, disposition,
                                                                filename_param, b64_lines(data))

    def multipart(self, subtype, parts):
        b = self.boundary()
        text = 'Content-Type: multipart/%s; boundary="%s"\r\n\r\nThis is a multi-part message.\r\n' % (subtype, b)
        for part in parts:
            text += "--%s\r\n%s\r\n" % (b, part)
        return text + "--%s--\r\n" % b

    def body(self, depth=0):
        rng = self.rng
        shape = rng.random()
        if shape < 0.15:
            return self.text_part()
        if shape < 0.3:
            return self.multipart("alternative", [self.text_part(), self.text_part(html=True)])
        parts = []
        if rng.random() < 0.5:
            parts.append(self.multipart("alternative", [self.text_part(), self.text_part(html=True)]))
        else:
            parts.append(self.text_part())
        if rng.random() < 0.2:
            parts[0] = self.multipart("related", [parts[0], self.attachment(size=rng.randint(500, 20000),
                                                                               inline=True)])
        for _ in range(rng.choice([0, 1, 1, 2, 2, 3, 5])):
            parts.append(self.attachment())
        if depth == 0 and rng.random() < 0.12:
            inner = self.headers("inner " + words(rng, 3)) + self.body(depth + 1)
            parts.append("Content-Type: message/rfc822\r\nContent-Disposition: inline\r\n\r\n" + inner)
        if depth == 0 and rng.random() < 0.03:
            digest = [self.headers("digest " + words(rng, 2)) + self.text_part() for _ in range(3)]
            parts.append(self.multipart("digest", digest))
        return self.multipart("mixed", parts)

    def message(self, index):
        rng = self.rng
        text = self.headers("%d %s" % (index, words(rng, rng.randint(2, 8)))) + self.body()
        if rng.random() < 0.3:
            text = text.replace("\r\n", "\n")
        return text.encode("utf-8")


def main():
    folder = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 400
    messages = os.path.join(folder, "messages")
    os.makedirs(messages, exist_ok=True)
    rng = random.Random(20261224)
    writer = Writer(rng)
    total = 0
    for index in range(count):
        data = writer.message(index)
        total += len(data)
        with open(os.path.join(messages, "m%04d.eml" % index), "wb") as out:
            out.write(data)
    big = writer.headers("a 50 MB attachment") + writer.multipart(
        "mixed", [writer.text_part(), writer.attachment(size=BIG_ATTACHMENT)])
    with open(os.path.join(folder, "big.eml"), "wb") as out:
        out.write(big.encode("utf-8"))
    print("%d messages, %.1f MB; big.eml %.1f MB" % (count, total / 1e6, len(big) / 1e6))


if __name__ == "__main__":
    main()
