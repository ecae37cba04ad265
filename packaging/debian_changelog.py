#!/usr/bin/env python3
"""Writes the Debian package's changelog from the release notes of the AppStream metadata.

    debian_changelog.py METAINFO.xml "MAINTAINER <ADDRESS>" OUTPUT.gz

One entry per release, newest first, compressed as Debian wants it (gzip -9, no name or time in
the header).
"""
import email.utils
import gzip
import sys
import textwrap
import xml.etree.ElementTree as ElementTree
from datetime import datetime, timezone


def text_of(element):
    return " ".join("".join(element.itertext()).split())


def bullets(description):
    items = []
    for child in description:
        if child.tag == "p":
            items.append(text_of(child))
        elif child.tag in ("ul", "ol"):
            items += [text_of(item) for item in child if item.tag == "li"]
    return [item for item in items if item]


def entry(release, maintainer):
    version = release.get("version")
    date = datetime.strptime(release.get("date")[:10], "%Y-%m-%d").replace(tzinfo=timezone.utc)
    description = release.find("description")
    items = bullets(description) if description is not None else []
    lines = [f"brookbell ({version}) unstable; urgency=medium", ""]
    for item in items or [f"Release {version}."]:
        lines += textwrap.wrap(item, width=78, initial_indent="  * ", subsequent_indent="    ")
    lines += ["", f" -- {maintainer}  {email.utils.format_datetime(date)}", ""]
    return "\n".join(lines)


def main():
    if len(sys.argv) != 4:
        sys.exit("usage: debian_changelog.py METAINFO.xml MAINTAINER OUTPUT.gz")
    metainfo, maintainer, output = sys.argv[1:]
    releases = ElementTree.parse(metainfo).getroot().findall("releases/release")
    text = "\n".join(entry(release, maintainer) for release in releases)
    with open(output, "wb") as raw:
        with gzip.GzipFile(filename="", mode="wb", compresslevel=9, fileobj=raw, mtime=0) as packed:
            packed.write(text.encode("utf-8"))


if __name__ == "__main__":
    main()
