#!/usr/bin/env python3
"""Decodes every message of a folder with the qvmime tool and with Python's
email package and reports, per message, where the two differ.

    scripts/compare_with_python.py [--tool PATH] [--verbose] FOLDER...

Aspects compared, each entity matched by its position in the tree:
  tree     the shape and the content type of every entity
  headers  the names of the header fields in order, and their values
           (unfolded; a value ends at the first ";" except in Received,
           as the library reads every other field's tail as parameters)
  params   the Content-Type parameters, names in lower case, values decoded
  bodies   the decoded body bytes of every leaf
  words    the decoded Subject, From and To of the message
A message matches when every aspect does. Exit code 0 when all match.
"""
import argparse
import email
import email.policy
import json
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ASPECTS = ("tree", "headers", "params", "bodies", "words")


def unfold(value):
    return re.sub(r"\r?\n(?=[ \t])", "", value).strip()


def as_text(value, fallback="windows-1252"):
    """Python keeps the bytes of an 8-bit header as escapes; read them as the
    library does: UTF-8 when well formed, else windows-1252."""
    if isinstance(value, email.header.Header):
        raw = b"".join(part if isinstance(part, bytes) else part.encode("utf-8", "surrogateescape")
                       for part, _ in email.header.decode_header(value))
    else:
        raw = value.encode("utf-8", "surrogateescape")
    try:
        return raw.decode("utf-8")
    except UnicodeDecodeError:
        return raw.decode(fallback, "replace")


def field_value(name, value):
    # The tool's JSON gives a raw value that is not UTF-8 with U+FFFD.
    value = unfold(as_text(value, "utf-8"))
    if name.lower() != "received" and ";" in value:
        # A quoted ";" does not end the value either.
        out, quoted, escaped = [], False, False
        for ch in value:
            if not quoted and ch == ";":
                break
            if escaped:
                escaped = False
            elif ch == "\\" and quoted:
                escaped = True
            elif ch == '"':
                quoted = not quoted
            out.append(ch)
        value = "".join(out).strip()
    return value


def python_tree(msg, path, out):
    """Flattens Python's tree into (path, entity) pairs, depth first."""
    out.append((path, msg))
    if msg.get_content_type() == "message/delivery-status":
        return  # Python reads its field groups as messages; it is a leaf
    if msg.get_content_maintype() == "message":
        inner = msg.get_payload()
        if isinstance(inner, list) and inner and isinstance(inner[0], email.message.Message):
            python_tree(inner[0], path + ".1", out)
        return
    if msg.is_multipart():
        for index, part in enumerate(msg.get_payload()):
            python_tree(part, "%s.%d" % (path, index + 1), out)


def tool_tree(entity, out):
    out.append((entity["path"], entity))
    for part in entity.get("parts", []):
        tool_tree(part, out)


def body_of(tool, path, part):
    run = subprocess.run([tool, "cat", path, "--part", part], capture_output=True)
    return run.stdout if run.returncode == 0 else None


def python_words(msg, name, compat):
    raw = compat.get(name)
    if isinstance(raw, email.header.Header):  # 8-bit bytes Python cannot read
        return " ".join(as_text(raw).split())
    try:
        value = msg.get(name)
        if value is None:
            return None
        return " ".join(as_text(str(value)).split())
    except Exception:  # a field Python's own parser refuses: its decoded words
        return " ".join(str(email.header.make_header(email.header.decode_header(unfold(as_text(raw))))).split())


def compare(tool, path):
    with open(path, "rb") as f:
        data = f.read()
    diffs = {aspect: [] for aspect in ASPECTS}
    ours_run = subprocess.run([tool, "tree", path, "--json", "--headers"], capture_output=True)
    try:
        ours = json.loads(ours_run.stdout)
    except ValueError:
        diffs["tree"].append("tool failed: %s" % ours_run.stderr.decode(errors="replace").strip())
        return diffs
    if "message" not in ours:  # read as a mailbox: the first message
        ours = ours["messages"][0] if ours.get("messages") else {"message": {"path": "1", "type": None}}
    compat = email.message_from_bytes(data, policy=email.policy.compat32)
    modern = email.message_from_bytes(data, policy=email.policy.default)

    theirs_list, ours_list = [], []
    python_tree(compat, "1", theirs_list)
    tool_tree(ours["message"], ours_list)
    shape_t = [(p, m.get_content_type()) for p, m in theirs_list]
    shape_o = [(e["path"], (e["type"] or "text/plain").lower()) for p, e in ours_list]
    if shape_t != shape_o:
        diffs["tree"].append("python %s\n      ours   %s" % (shape_t, shape_o))
        return diffs

    for (p, m), (_, e) in zip(theirs_list, ours_list):
        names_t = [n for n, _ in m.items()]
        names_o = [h["name"] for h in e.get("headers", [])]
        if [n.lower() for n in names_t] != [n.lower() for n in names_o]:
            diffs["headers"].append("%s names python %s ours %s" % (p, names_t, names_o))
        else:
            for (n, v), h in zip(m.items(), e["headers"]):
                want = field_value(n, v)
                got = unfold(h["value"] or "")
                if want != got:
                    diffs["headers"].append("%s %s: python %r ours %r" % (p, n, want, got))
        params_t = {}
        if m.get("content-type") is not None:
            for k, v in (m.get_params() or [])[1:]:
                params_t[k.lower()] = email.utils.collapse_rfc2231_value(v)
        params_o = e.get("parameters") or {}
        if params_t != params_o:
            diffs["params"].append("%s python %r ours %r" % (p, params_t, params_o))
        if m.get_content_type() == "message/delivery-status":
            continue  # Python keeps no body for it
        if not m.is_multipart() and m.get_content_maintype() != "message":
            want = m.get_payload(decode=True) or b""
            got = body_of(tool, path, p)
            if got is None:
                got = b""
            if want != got:
                diffs["bodies"].append("%s python %d bytes %r ours %d bytes %r"
                                       % (p, len(want), want[:60], len(got), got[:60]))

    for name in ("subject", "from", "to"):
        want = python_words(modern, name, compat)
        got = ours.get(name)
        got = " ".join(got.split()) if got is not None else None
        if name != "subject" and want is not None and got is not None:
            # Address fields as (display name, address) pairs, ours read by
            # Python's own parser: Python writes names without needless quotes.
            try:
                want = [(as_text(x.display_name), as_text(x.addr_spec)) for x in modern[name].addresses]
                got = [(x.display_name, x.addr_spec)
                       for x in email.policy.default.header_factory(name, got).addresses]
            except (Exception, RecursionError):
                pass
        if want != got:
            diffs["words"].append("%s: python %r ours %r" % (name, want, got))
    return diffs


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", default=os.path.join(HERE, "..", "build", "bin", "qvmime"))
    parser.add_argument("--verbose", action="store_true")
    parser.add_argument("folders", nargs="+")
    args = parser.parse_args()
    total = matched = 0
    per_aspect = {aspect: 0 for aspect in ASPECTS}
    for folder in args.folders:
        for name in sorted(os.listdir(folder)):
            path = os.path.join(folder, name)
            if not os.path.isfile(path) or name.startswith("LICENSE") or name == "expected.txt":
                continue
            total += 1
            diffs = compare(args.tool, path)
            failed = [a for a in ASPECTS if diffs[a]]
            if not failed:
                matched += 1
                continue
            print("%s: %s" % (path, " ".join(failed)))
            for aspect in failed:
                per_aspect[aspect] += 1
                if args.verbose:
                    for line in diffs[aspect]:
                        print("   %s %s" % (aspect, line))
    print("%d of %d messages match (%.1f %%); differing by aspect: %s"
          % (matched, total, 100.0 * matched / max(total, 1),
             ", ".join("%s %d" % (a, per_aspect[a]) for a in ASPECTS)))
    return 0 if matched == total else 1


if __name__ == "__main__":
    sys.exit(main())
