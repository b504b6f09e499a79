#!/usr/bin/python3
"""Turns docs/user-guide.md into the one HTML page the program carries as its user guide.

Usage: tools/userguide/make-user-guide.py [source.md] [target.html]
Needs Debian's python3-markdown (scripts/install-deps.sh --generators). The output is committed,
so building never needs this tool; it only has to run again after the guide text changes.
"""
import pathlib
import sys

import markdown

ROOT = pathlib.Path(__file__).resolve().parents[2]

STYLE = """
body { background: #313132; color: #ebebeb; font-family: sans-serif; line-height: 1.5;
       max-width: 46em; margin: 2em auto; padding: 0 1em; }
h1, h2 { color: #ffffff; letter-spacing: 0.05em; }
h1 { border-bottom: 2px solid #72a276; padding-bottom: 0.2em; }
code { background: #171717; padding: 0 0.3em; border-radius: 3px; }
table { border-collapse: collapse; }
th, td { border: 1px solid #888888; padding: 0.3em 0.8em; text-align: left; }
th { background: #171717; }
"""


def main() -> int:
    source = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else ROOT / "docs" / "user-guide.md"
    target = pathlib.Path(sys.argv[2]) if len(sys.argv) > 2 else ROOT / "resources" / "data" / "UserGuide.html"
    text = source.read_text(encoding="utf-8")
    body = markdown.markdown(text, extensions=["tables"], output_format="html")
    page = ("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
            "<title>TOLVEN user guide</title>\n<style>" + STYLE + "</style>\n</head>\n<body>\n"
            + body + "\n</body>\n</html>\n")
    # Written beside the target and renamed over it, so a failed run leaves the old page.
    temporary = target.with_name(target.name + ".tmp")
    temporary.write_text(page, encoding="utf-8")
    temporary.replace(target)
    print(f"wrote {target}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
