#!/usr/bin/env python3
"""Turns the manual page's source (scdoc) into the text of "brookbell --help".

    manual_usage.py MANUAL.scd OUTPUT.inc

The help is the NAME line, the SYNOPSIS, the OPTIONS and the SUBCOMMANDS, in plain text for a
terminal; the other sections are named in a closing line that points to the manual. OUTPUT.inc
holds two C++ raw string literals: `kUsageText`, the whole help, and `kSynopsisText`, its "Usage:"
lines alone.
"""
import re
import sys
import textwrap

REQUIRED_SECTIONS = ("SYNOPSIS", "OPTIONS")
# The definition lists the help shows, under these headings; SUBCOMMANDS may be absent.
LISTED_SECTIONS = (("OPTIONS", "Options:"), ("SUBCOMMANDS", "Subcommands:"))
NOT_MENTIONED = ("NAME", "DESCRIPTION", "SEE ALSO", "SYNOPSIS") + tuple(t for t, _ in LISTED_SECTIONS)
DELIMITER = "usage"


def sections(source):
    """The top-level sections in order, as (title, lines), without comments and subsections'
    markers; the first line (the title line of the page) is dropped."""
    result = []
    for line in source.splitlines()[1:]:
        if line.startswith(";"):
            continue
        if line.startswith("# "):
            result.append((line[2:].strip(), []))
        elif line.startswith("## ") and result:
            result[-1][1].append(line[3:].strip())
        elif result:
            result[-1][1].append(line.rstrip())
    return result


def placeholders(lines):
    """The underlined words of the given lines: the names of arguments, shown in capitals."""
    return set(re.findall(r"(?<![\w\\])_([a-z][a-z-]*)_(?!\w)", "\n".join(lines)))


def plain(text, arguments):
    """The text without scdoc's markup: bold marks go, underlined argument names become
    capitals, other underlined words lose their marks, escapes give their character."""
    text = re.sub(r"(?<![\w\\])\*(.+?)(?<!\\)\*(?!\w)", r"\1", text)

    def underlined(match):
        word = match.group(1)
        return word.upper() if word in arguments else word

    text = re.sub(r"(?<![\w\\])_(.+?)(?<!\\)_(?!\w)", underlined, text)
    text = re.sub(r"\+\+$", "", text)
    return re.sub(r"\\(.)", r"\1", text)


def definition_terms(lines):
    """The lines that start a definition: a term followed by its indented text."""
    return [line for i, line in enumerate(lines)
            if line and not line.startswith("\t") and i + 1 < len(lines)
            and lines[i + 1].startswith("\t")]


def definition_list(heading, lines, arguments):
    """A section of terms and their texts, under its heading."""
    out = ["", heading]
    terms = definition_terms(lines)
    blank = False
    for line in lines:
        if not line:
            blank = True
            continue
        if blank and out[-1] != heading:
            out.append("")
        blank = False
        if line.startswith("\t"):
            out.append("      " + plain(line.lstrip("\t"), arguments))
        elif line in terms:
            out.append("  " + plain(line, arguments))
        else:
            out.append(plain(line, arguments))
    return out


def help_text(source):
    """The whole help, and the synopsis alone."""
    found = dict(sections(source))
    for title in ("NAME",) + REQUIRED_SECTIONS:
        if title not in found:
            sys.exit(f"manual_usage: the manual has no {title} section")
    synopsis = [line for line in found["SYNOPSIS"] if line]
    listed = [(heading, found[title]) for title, heading in LISTED_SECTIONS if title in found]
    # The terms of the definition lists (options, subcommands) name the arguments too.
    terms = [term for _, lines in listed for term in definition_terms(lines)]
    arguments = placeholders(synopsis + terms)

    summary = " ".join(line for line in found["NAME"] if line).split(" - ", 1)[-1]
    out = []
    for i, line in enumerate(synopsis):
        out.append(("Usage: " if i == 0 else "       ") + plain(line, arguments))
    synopsis_text = "\n".join(out) + "\n"
    out += ["", summary[:1].upper() + summary[1:] + "."]
    for heading, lines in listed:
        out += definition_list(heading, lines, arguments)
    rest = [title.lower() for title, _ in sections(source) if title not in NOT_MENTIONED]
    if rest:
        out += [""] + textwrap.wrap(
            "More in the manual page (man brookbell): " + ", ".join(rest) + ".", width=78)
    return "\n".join(out) + "\n", synopsis_text


def literal(name, text):
    if f"){DELIMITER}\"" in text:
        sys.exit("manual_usage: the help text contains the literal's delimiter")
    return f"constexpr char {name}[] = R\"{DELIMITER}({text}){DELIMITER}\";\n"


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: manual_usage.py MANUAL.scd OUTPUT.inc")
    with open(sys.argv[1], encoding="utf-8") as manual:
        usage, synopsis = help_text(manual.read())
    with open(sys.argv[2], "w", encoding="utf-8") as output:
        output.write(f"// Generated from {sys.argv[1]} by tools/manual_usage.py; edit the manual.\n")
        output.write(literal("kUsageText", usage))
        output.write(literal("kSynopsisText", synopsis))


if __name__ == "__main__":
    main()
