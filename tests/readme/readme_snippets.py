#!/usr/bin/env python3
"""The code blocks of the README, each marked by a line
<!-- snippet: NAME --> before it.

  readme_snippets.py extract README FOLDER
      writes each block to FOLDER/NAME (scripts/test runs the shell blocks).
  readme_snippets.py check README --def DEF --header HEADER --work FOLDER
          --cmake-consumer FILE [--mcs MCS --mono MONO --assembly Qvmime.dll]
          [--fpc FPC] --library-folder FOLDER --sample SAMPLE
      builds and runs the C# and Delphi programs against the library,
      checks the VB.NET declarations against the header and the CMake lines
      against the client project that the installation test builds.
"""
import argparse
import os
import re
import subprocess
import sys

MARK = re.compile(r"^<!-- snippet: ([a-z0-9-]+) -->\n```[a-z]*\n(.*?)^```$", re.M | re.S)
SUBJECT = "Subject: Rechnung für März – Grüße aus Köln"


def snippets(readme):
    with open(readme, encoding="utf-8") as f:
        found = {name: text for name, text in MARK.findall(f.read())}
    if not found:
        sys.exit("no snippets in " + readme)
    return found


def run(command, expected_status=0, **options):
    result = subprocess.run(command, capture_output=True, text=True, **options)
    if result.returncode != expected_status:
        sys.exit("%s: status %d, expected %d\n%s%s" % (" ".join(command), result.returncode, expected_status,
                                                      result.stdout, result.stderr))
    return result.stdout


def expect_lines(output, lines, what):
    got = output.splitlines()
    if got[:len(lines)] != lines:
        sys.exit("%s printed:\n%s\nexpected it to start with:\n%s" % (what, output, "\n".join(lines)))


def header_parameters(header):
    """Each declared function of the header: the list of its parameter types."""
    with open(header, encoding="utf-8") as f:
        text = f.read()
    functions = {}
    for name, parameters in re.findall(r"QVMIME_CALL\s+(QVMIME\w+)\(([^)]*)\);", text):
        parameters = " ".join(parameters.split())
        functions[name] = [] if parameters == "void" else [p.strip() for p in parameters.split(",")]
    return functions


def check_vbnet(code, functions, exports):
    """Every declared function is an export with as many parameters, passed by
    reference exactly where the header takes a pointer to a value or a
    structure."""
    declarations = re.findall(r"Public (?:Function|Sub) (QVMIME\w+)\((.*?)\n\s*End (?:Function|Sub)", code, re.S)
    if not declarations:
        sys.exit("no VB.NET declarations")
    for name, rest in declarations:
        if name not in exports:
            sys.exit("VB.NET declares %s, which the library does not export" % name)
        modes = re.findall(r"\b(ByVal|ByRef)\b", rest)
        types = functions[name]
        if len(modes) != len(types):
            sys.exit("VB.NET %s has %d parameters, the header %d" % (name, len(modes), len(types)))
        for mode, c_type in zip(modes, types):
            by_reference = re.search(r"(QVMIME_U32|Callbacks)\s*\*", c_type) is not None
            if by_reference != (mode == "ByRef"):
                sys.exit("VB.NET %s passes '%s' %s" % (name, c_type, mode))


def check(arguments):
    found = snippets(arguments.readme)
    with open(arguments.def_file) as f:
        exports = {line.strip() for line in f if line.strip().startswith("QVMIME")}
    functions = header_parameters(arguments.header)
    os.makedirs(arguments.work, exist_ok=True)
    environment = dict(os.environ, LD_LIBRARY_PATH=arguments.library_folder)
    if arguments.assembly:
        environment["MONO_PATH"] = os.path.dirname(arguments.assembly)
    missing = os.path.join(arguments.work, "missing.eml")

    check_vbnet(found["vbnet"], functions, exports)
    print("vbnet: the declarations match the header")

    with open(arguments.cmake_consumer) as f:
        consumer = {line.strip() for line in f}
    for line in found["cmake-consumer"].splitlines():
        if line.strip() and line.strip() not in consumer:
            sys.exit("the CMake snippet line '%s' is not in %s" % (line, arguments.cmake_consumer))
    print("cmake-consumer: the lines of the tested client project")

    if arguments.mcs:
        source = os.path.join(arguments.work, "ListParts.cs")
        program = os.path.join(arguments.work, "ListParts.exe")
        with open(source, "w", encoding="utf-8") as f:
            f.write(found["csharp"])
        run([arguments.mcs, "-nologo", "-warnaserror", "-r:" + arguments.assembly, "-out:" + program, source])
        output = run([arguments.mono, program, arguments.sample], env=environment, cwd=arguments.work)
        expect_lines(output, [SUBJECT, "multipart/alternative, 2 parts", "application/pdf, 0 parts"], "csharp")
        run([arguments.mono, program, missing], expected_status=3, env=environment, cwd=arguments.work)
        print("csharp: built and run")

    if arguments.fpc:
        source = os.path.join(arguments.work, "ListParts.dpr")
        with open(source, "w", encoding="utf-8") as f:
            f.write(found["delphi"])
        run([arguments.fpc, "-Mdelphi", "-vw", "-Sew", "-Fl" + arguments.library_folder,
             "-FE" + arguments.work, source])
        program = os.path.join(arguments.work, "ListParts")
        output = run([program, arguments.sample], env=environment)
        expect_lines(output, [SUBJECT, "2 parts"], "delphi")
        output = run([program, missing], expected_status=2, env=environment)
        if "error 2" not in output:
            sys.exit("delphi: no code for a missing file: " + output)
        print("delphi: built and run")


def main():
    parser = argparse.ArgumentParser()
    sub = parser.add_subparsers(dest="command", required=True)
    extract = sub.add_parser("extract")
    extract.add_argument("readme")
    extract.add_argument("folder")
    checking = sub.add_parser("check")
    checking.add_argument("readme")
    checking.add_argument("--def", dest="def_file", required=True)
    checking.add_argument("--header", required=True)
    checking.add_argument("--work", required=True)
    checking.add_argument("--cmake-consumer", required=True)
    checking.add_argument("--library-folder", required=True)
    checking.add_argument("--sample", required=True)
    checking.add_argument("--mcs")
    checking.add_argument("--mono")
    checking.add_argument("--assembly")
    checking.add_argument("--fpc")
    arguments = parser.parse_args()
    if arguments.command == "extract":
        os.makedirs(arguments.folder, exist_ok=True)
        for name, text in snippets(arguments.readme).items():
            with open(os.path.join(arguments.folder, name), "w", encoding="utf-8") as f:
                f.write(text)
    else:
        check(arguments)


if __name__ == "__main__":
    main()
