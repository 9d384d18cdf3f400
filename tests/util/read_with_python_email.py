"""Reads a message built by examples/build_mail with Python's email package.

    read_with_python_email.py MESSAGE SUBJECT-FILE NAME-FILE

Checks that the message parses without a defect (in any part), that the
Subject and the attachment's file name read back as the UTF-8 texts in the
two files, and that the text and HTML alternatives decode. Prints "ok" or
what differs, and exits 1 on a difference.
"""
import email
import sys
from email import policy


OLDER_READERS_NAME = {"encoded word inside quoted string", "missing trailing whitespace after encoded-word"}


def main():
    message_path, subject_path, name_path = sys.argv[1:4]
    with open(subject_path, encoding="utf-8") as f:
        subject = f.read()
    with open(name_path, encoding="utf-8") as f:
        name = f.read()
    with open(message_path, "rb") as f:
        message = email.message_from_binary_file(f, policy=policy.default)

    problems = []
    for part in message.walk():
        if part.defects:
            problems.append("defects in %s: %r" % (part.get_content_type(), part.defects))
        for field, value in part.items():
            # The encoded-word name on Content-Type, written for older
            # readers, is one Python's header parser decodes but notes.
            noted = [defect for defect in getattr(value, "defects", ())
                     if field != "Content-Type" or str(defect) not in OLDER_READERS_NAME]
            if noted:
                problems.append("defects in %s: %r" % (field, noted))
    if str(message["Subject"]) != subject:
        problems.append("subject %r, expected %r" % (str(message["Subject"]), subject))
    names = [part.get_filename() for part in message.walk() if part.get_content_disposition() == "attachment"]
    if names != [name]:
        problems.append("file names %r, expected %r" % (names, [name]))
    # The older readers' form: the Content-Type name decoded as encoded words.
    for part in message.walk():
        if part.get_content_disposition() == "attachment":
            type_name = part["Content-Type"].params.get("name")
            if type_name != name:
                problems.append("Content-Type name %r, expected %r" % (type_name, name))
    texts = {part.get_content_type(): part.get_content() for part in message.walk()
             if part.get_content_maintype() == "text"}
    if "März" not in texts.get("text/plain", "") or "<b>Bericht</b>" not in texts.get("text/html", ""):
        problems.append("text parts %r" % texts)
    if problems:
        print("\n".join(problems))
        return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
