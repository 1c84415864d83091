#!/usr/bin/env python3
"""Holds the manual page kv-tarvic-render.1 to the renderer's --help, so that the two cannot
drift apart: the same usage lines, the same options in the same groups and order, each with
the same argument, and in each option's text the same ranges and defaults. A new option in
--help fails this until the page describes it (packaging/linux/kv-tarvic-render.1 is the one
place to update).

    check_manpage.py RENDERER MANPAGE
"""
import re
import subprocess
import sys


def roff_text(line):
    """The text of a line of roff source: fonts dropped, escaped minus signs as '-'."""
    line = re.sub(r"\\f[BIRP]", "", line)
    return line.replace("\\-", "-").replace("\\&", "").replace("\\(aq", "'")


def squeeze(text):
    return " ".join(text.split())


# Where --help's option texts start: an option as long as its column leaves one space.
TEXT_COLUMN = 24


def help_page(renderer):
    """(usage lines, [(group, option, text)]) from --help."""
    out = subprocess.run([renderer, "--help"], capture_output=True, text=True, check=True).stdout
    usage, options = [], []
    group = current = None
    in_note = False
    for line in out.splitlines():
        if line.startswith("Usage: ") or (usage and not options and group is None and line.startswith("       ")):
            usage.append(squeeze(line[len("Usage: "):]))
        elif re.match(r"^[A-Z][^:]*:$", line):  # a group's heading, "Settings (...):"
            group, current = line.split()[0].rstrip(":"), None
        elif group and line.startswith("  -") and (not in_note or re.search(r"\S {2,}\S", line)):
            # An option, its text after two spaces or more, or from the column where the text
            # of the options goes on (a note's line that starts with an option is none).
            if re.search(r"\S {2,}\S", line):
                spec, text = re.split(r" {2,}", line.strip(), maxsplit=1)
            elif len(line) > TEXT_COLUMN and line[TEXT_COLUMN - 1] == " ":
                spec, text = line[:TEXT_COLUMN].strip(), line[TEXT_COLUMN:]
            else:
                spec, text = line.strip(), ""
            current, in_note = [group, spec, text], False
            options.append(current)
        elif current and re.match(r"^ {8,}\S", line):  # its text goes on
            current[2] += " " + line.strip()
        elif line.startswith("  "):  # a note in the group, no option's
            current, in_note = None, True
        elif line.strip():  # a paragraph after the groups
            group = current = None
    return usage, [(g, s, squeeze(t)) for g, s, t in options]


def man_page(path):
    """(usage lines, [(group, option, text)]) from the page's SYNOPSIS and OPTIONS."""
    usage, options = [], []
    section = group = None
    expect_tag = False
    for raw in open(path, encoding="utf-8").read().splitlines():
        if raw.startswith(".SH "):
            section, group = raw[4:].strip().strip('"'), None
            continue
        if section == "SYNOPSIS":
            if raw.startswith(".B "):
                usage.append(raw[3:].strip())
            elif raw.strip() not in (".br", "") and usage:
                usage[-1] += " " + squeeze(roff_text(raw))
        elif section == "OPTIONS":
            if raw.startswith(".SS "):
                group = raw[4:].strip()
            elif raw.startswith(".TP"):
                expect_tag = True
            elif raw.startswith(".PP"):
                expect_tag = False
                if options:
                    options[-1][2] += " \n"  # text after the list belongs to no option
                    options[-1].append("closed")
            elif expect_tag:
                options.append([group, squeeze(roff_text(raw)), ""])
                expect_tag = False
            elif options and len(options[-1]) == 3 and not raw.startswith("."):
                options[-1][2] += " " + roff_text(raw)
    return usage, [(g, s, squeeze(t)) for g, s, t, *_ in options]


def facts(text):
    """What an option's text must say alike in both: its ranges and its default."""
    return sorted(set(re.findall(r"-?\d+(?:\.\d+)? to -?\d+(?:\.\d+)?", text)) |
                  set(re.findall(r"\(default[^)]*\)", text)))


def main():
    renderer, manpage = sys.argv[1], sys.argv[2]
    help_usage, help_options = help_page(renderer)
    man_usage, man_options = man_page(manpage)
    problems = []
    if help_usage != man_usage:
        problems.append("usage lines differ:\n  --help: %s\n  page:   %s" % ("\n          ".join(help_usage),
                                                                             "\n          ".join(man_usage)))
    help_list = [(g, s) for g, s, _ in help_options]
    man_list = [(g, s) for g, s, _ in man_options]
    if help_list != man_list:
        problems.append("options differ (group, option):\n  only in --help: %s\n  only in the page: %s\n"
                        "  --help: %s\n  page:   %s" % (
                            [o for o in help_list if o not in man_list], [o for o in man_list if o not in help_list],
                            help_list, man_list))
    man_text = {s: t for _, s, t in man_options}
    for _, spec, text in help_options:
        if spec in man_text:
            missing = [f for f in facts(text) if f not in man_text[spec]]
            if missing:
                problems.append(f"{spec}: the page does not say {missing}")
    print(f"{len(help_usage)} usage lines, {len(help_options)} options in "
          f"{len(dict.fromkeys(g for g, _ in help_list))} groups")
    if problems:
        print("kv-tarvic-render.1 does not match --help:\n" + "\n".join(problems))
        return 1
    print("kv-tarvic-render.1 matches --help")
    return 0


if __name__ == "__main__":
    sys.exit(main())
