"""Prints the code sections of libapp.so whose functions a call recording (valgrind's callgrind
output, recorded with --demangle=no) shows running, one per line, in the order first seen.

Each function of the optimised library has its own section (-ffunction-sections): ".text.<name>",
or ".text.unlikely.<name>" for the cold part "<name>.cold" that GCC splits off. A complete-object
constructor or destructor (C1, D1) is an alias of the base-object one (C2, D2), whose name the
section carries, so both names are listed."""

import re
import sys

HEADER = "# Code sections of libapp.so that a start runs, written by scripts/startup_functions.sh."


def name_of(table, value):
    # Callgrind names each object and function in full once, then by its number alone.
    match = re.match(r"\((\d+)\)(?: (.*))?$", value)
    if not match:
        return value
    if match.group(2):
        table[match.group(1)] = match.group(2)
    return table[match.group(1)]


def sections_of(name):
    if name.endswith(".cold"):
        return [".text.unlikely." + name[: -len(".cold")]]
    sections = [".text." + name]
    base = re.sub(r"([CD])1([EI])", r"\g<1>2\2", name)
    if base != name:
        sections.append(".text." + base)
    return sections


def main(path):
    objects, functions = {}, {}
    current_object = None
    listed = set()
    print(HEADER)
    with open(path, encoding="utf-8", errors="replace") as recording:
        for line in recording:
            line = line.rstrip("\n")
            if line.startswith("ob="):
                current_object = name_of(objects, line[3:])
            elif line.startswith("cob="):
                name_of(objects, line[4:])
            elif line.startswith("cfn="):
                name_of(functions, line[4:])
            elif line.startswith("fn="):
                name = name_of(functions, line[3:])
                # Static initialisers already sit together; "'2" marks a recursion level.
                if not (current_object or "").endswith("/libapp.so") or name.startswith("_GLOBAL__sub_I_"):
                    continue
                if not re.fullmatch(r"[A-Za-z_][A-Za-z0-9_.$]*", name):
                    continue
                for section in sections_of(name):
                    if section not in listed:
                        listed.add(section)
                        print(section)


if __name__ == "__main__":
    main(sys.argv[1])
