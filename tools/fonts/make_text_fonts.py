#!/usr/bin/python3
"""Builds resources/data/Riviera.otf and resources/data/VDS.ttf.

Both are freely licensed faces from Debian's archive, renamed for the program:

  Riviera.otf  League Spartan Bold 2.002 (fonts-league-spartan, SIL OFL 1.1,
               no Reserved Font Name), CFF outlines, family "Riviera".
  VDS.ttf      Open Sans Regular 1.10 (fonts-open-sans, Apache License 2.0),
               TrueType outlines, family "VDS".

Only names change: the naming table and, in the CFF font, the font, full and
family names of its top dictionary. Copyright, trademark, licence and vendor
records are kept, a description record states the renaming, and VDS loses its
digital signature table, which any change invalidates. Timestamps stay as
shipped, so a rerun gives identical bytes. The script checks that every glyph
outline of the result equals the source's. resources/fonts/LICENSES carries the
licence texts.

Run with Debian's interpreter (it alone sees fontTools); fontTools and the two
font packages come with ./scripts/install-deps.sh --generators:
    /usr/bin/python3 tools/fonts/make_text_fonts.py [--check]
--check rebuilds in memory and fails when a committed font differs.
"""

import io
import pathlib
import sys

from fontTools.pens.recordingPen import RecordingPen
from fontTools.ttLib import TTFont

ROOT = pathlib.Path(__file__).resolve().parents[2]
DATA = ROOT / "resources" / "data"

RIVIERA_SOURCE = pathlib.Path("/usr/share/fonts/opentype/league-spartan/LeagueSpartan-Bold.otf")
VDS_SOURCE = pathlib.Path("/usr/share/fonts/truetype/open-sans/OpenSans-Regular.ttf")

RIVIERA_NAMES = {
    0: "Copyright 2011-2020 Micah Rich, 2011-2018 Caroline Hadilaksono, 2011-2020 Tyler Finck. OFL",
    1: "Riviera",
    2: "Bold",
    3: "2.002;NONE;Riviera-Bold",
    4: "Riviera Bold",
    6: "Riviera-Bold",
    10: ("Riviera Bold is League Spartan Bold 2.002 by The League of Moveable Type with its "
         "names changed to Riviera for TOLVEN; the outlines are unchanged. Licensed under the "
         "SIL Open Font License, Version 1.1."),
}

VDS_NAMES = {
    1: "VDS",
    2: "Regular",
    3: "VDS Regular 1.10 for TOLVEN",
    4: "VDS",
    6: "VDS",
    10: ("VDS is Open Sans Regular 1.10 (digitized data copyright 2010-2011 Google Corporation) "
         "with its names changed to VDS for TOLVEN and its digital signature table removed; "
         "the outlines and hinting are unchanged. Licensed under the Apache License, Version 2.0."),
}

# Records whose text the renamed fonts must still carry word for word.
KEPT_RECORDS = {
    "Riviera.otf": (8, 11, 13, 14),
    "VDS.ttf": (0, 7, 8, 11, 12, 13, 14),
}


def set_names(font, names):
    table = font["name"]
    platforms = sorted({(r.platformID, r.platEncID, r.langID) for r in table.names})
    for name_id, text in names.items():
        table.removeNames(nameID=name_id)
        for platform, encoding, language in platforms:
            table.setName(text, name_id, platform, encoding, language)
    table.names.sort(key=lambda r: (r.platformID, r.platEncID, r.langID, r.nameID))


def outlines(font):
    glyphs = font.getGlyphSet()
    result = {}
    for name in font.getGlyphOrder():
        pen = RecordingPen()
        glyphs[name].draw(pen)
        result[name] = (pen.value, glyphs[name].width)
    return result


def to_bytes(font):
    out = io.BytesIO()
    font.save(out)
    return out.getvalue()


def load(path):
    if not path.exists():
        sys.exit(f"{path} is missing: install the Debian package that ships it")
    return TTFont(path, recalcBBoxes=False, recalcTimestamp=False)


def make_riviera():
    font = load(RIVIERA_SOURCE)
    set_names(font, RIVIERA_NAMES)
    cff = font["CFF "].cff
    top = cff.topDictIndex[0]
    cff.fontNames = [RIVIERA_NAMES[6]]
    top.FullName = RIVIERA_NAMES[4]
    top.FamilyName = RIVIERA_NAMES[1]
    return to_bytes(font)


def make_vds():
    font = load(VDS_SOURCE)
    set_names(font, VDS_NAMES)
    if "DSIG" in font:
        del font["DSIG"]
    return to_bytes(font)


def verify(name, source, data):
    """The result must keep the source's outlines, metrics and kept records."""
    original, renamed = TTFont(source), TTFont(io.BytesIO(data))
    if outlines(original) != outlines(renamed):
        sys.exit(f"{name}: glyph outlines differ from {source}")
    for name_id in KEPT_RECORDS[name]:
        if original["name"].getDebugName(name_id) != renamed["name"].getDebugName(name_id):
            sys.exit(f"{name}: name record {name_id} changed")
    family = renamed["name"].getDebugName(1)
    if family != pathlib.Path(name).stem:
        sys.exit(f"{name}: family is {family}")


def main():
    check = "--check" in sys.argv[1:]
    failed = False
    for name, source, maker in (("Riviera.otf", RIVIERA_SOURCE, make_riviera),
                                ("VDS.ttf", VDS_SOURCE, make_vds)):
        data = maker()
        verify(name, source, data)
        target = DATA / name
        if check:
            if not target.exists() or target.read_bytes() != data:
                print(f"{target} is out of date: rerun tools/fonts/make_text_fonts.py", file=sys.stderr)
                failed = True
            else:
                print(f"{name} is up to date ({len(data)} bytes)")
        else:
            target.write_bytes(data)
            print(f"wrote {target} ({len(data)} bytes)")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
