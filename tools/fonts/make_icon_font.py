#!/usr/bin/python3
"""Builds resources/data/fontaudio.ttf, the icon font, from resources/icons/*.svg.

Each icon is one SVG file named uniXXXX-role.svg on a 24 x 24 view box. The
drawing model is the painter's one, restricted to two colours: black paint
adds to the glyph, white paint cuts away what was painted before it. Filled
shapes and stroked paths (butt or round caps, miter/round/bevel joins) are
supported, so the SVG files look in a browser exactly as the glyphs will.

FontForge's Python module turns strokes into outlines and does the boolean
work; fontTools' FontBuilder writes the font, so every table (timestamps
included) is under our control and a rerun gives identical bytes.

Run with Debian's interpreter (it alone sees fontforge and fontTools; they come with
./scripts/install-deps.sh --generators):
    /usr/bin/python3 tools/fonts/make_icon_font.py [--check]
--check rebuilds in memory and fails when the committed font differs.
"""

import contextlib
import io
import math
import os
import pathlib
import re
import sys
import tempfile
import xml.etree.ElementTree as ET

import fontforge
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.cu2quPen import Cu2QuPen
from fontTools.pens.roundingPen import RoundingPen
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.svgLib.path import parse_path

ROOT = pathlib.Path(__file__).resolve().parents[2]
ICON_DIR = ROOT / "resources" / "icons"
OUTPUT = ROOT / "resources" / "data" / "fontaudio.ttf"

FAMILY = "fontaudio_TOLVEN"
FIRST_CODE, GLYPH_COUNT = 0xF101, 48
UPM, ASCENT, DESCENT = 1000, 800, 200  # ascent + descent = one em: glyphs stay square
VIEW = 24.0
SCALE = UPM / VIEW
# 2026-01-01 00:00:00 UTC in seconds since 1904-01-01 (the head table epoch).
FIXED_TIME = 3849984000

SVG_NS = "{http://www.w3.org/2000/svg}"
KAPPA = 0.5522847498


# ---------------------------------------------------------------- geometry

def mat_mul(a, b):
    """Affine a * b, each (a, b, c, d, e, f) as in SVG's matrix()."""
    return (a[0] * b[0] + a[2] * b[1], a[1] * b[0] + a[3] * b[1],
            a[0] * b[2] + a[2] * b[3], a[1] * b[2] + a[3] * b[3],
            a[0] * b[4] + a[2] * b[5] + a[4], a[1] * b[4] + a[3] * b[5] + a[5])


IDENTITY = (1.0, 0.0, 0.0, 1.0, 0.0, 0.0)
# SVG user space (y down, 0..24) to font units (y up, centred on the em box).
TO_FONT = (SCALE, 0.0, 0.0, -SCALE, 0.0, ASCENT)


def parse_transform(text):
    m = IDENTITY
    for name, args in re.findall(r"(\w+)\s*\(([^)]*)\)", text or ""):
        v = [float(x) for x in re.split(r"[\s,]+", args.strip()) if x]
        if name == "translate":
            t = (1, 0, 0, 1, v[0], v[1] if len(v) > 1 else 0.0)
        elif name == "scale":
            t = (v[0], 0, 0, v[1] if len(v) > 1 else v[0], 0, 0)
        elif name == "rotate":
            a = math.radians(v[0])
            t = (math.cos(a), math.sin(a), -math.sin(a), math.cos(a), 0, 0)
            if len(v) == 3:
                t = mat_mul(mat_mul((1, 0, 0, 1, v[1], v[2]), t), (1, 0, 0, 1, -v[1], -v[2]))
        elif name == "matrix":
            t = tuple(v)
        else:
            raise ValueError("unsupported transform " + name)
        m = mat_mul(m, t)
    return m


def apply(m, p):
    return (m[0] * p[0] + m[2] * p[1] + m[4], m[1] * p[0] + m[3] * p[1] + m[5])


class ContourPen:
    """Segment pen that collects FontForge contours, transforming each point."""

    def __init__(self, matrix):
        self.m = matrix
        self.layer = fontforge.layer()
        self.points = None  # [(x, y, on_curve)] in SVG space
        self.current = None

    def _flush(self, closed):
        pts = self.points
        self.points = None
        if not pts or len(pts) < 2:
            return
        if closed and len(pts) > 2 and pts[-1][2] and \
                abs(pts[-1][0] - pts[0][0]) < 1e-9 and abs(pts[-1][1] - pts[0][1]) < 1e-9:
            pts = pts[:-1]  # the closing segment returns to the start by itself
        c = fontforge.contour()
        for x, y, on in pts:
            fx, fy = apply(self.m, (x, y))
            c += fontforge.point(fx, fy, on)
        c.closed = closed
        self.layer += c

    def moveTo(self, p):
        self._flush(False)
        self.points = [(p[0], p[1], True)]
        self.current = p

    def lineTo(self, p):
        self.points.append((p[0], p[1], True))
        self.current = p

    def curveTo(self, *pts):
        if len(pts) == 2:  # a quadratic segment from the path parser
            q, p = pts
            c0 = self.current
            pts = ((c0[0] + 2 * (q[0] - c0[0]) / 3, c0[1] + 2 * (q[1] - c0[1]) / 3),
                   (p[0] + 2 * (q[0] - p[0]) / 3, p[1] + 2 * (q[1] - p[1]) / 3), p)
        c1, c2, p = pts
        self.points += [(c1[0], c1[1], False), (c2[0], c2[1], False), (p[0], p[1], True)]
        self.current = p

    def qCurveTo(self, *pts):
        if len(pts) != 2:
            raise ValueError("only single quadratic segments are supported")
        self.curveTo(*pts)

    def closePath(self):
        self._flush(True)

    def endPath(self):
        self._flush(False)


def fnum(el, name, default=0.0):
    v = el.get(name)
    return float(v) if v is not None else default


def shape_path(el):
    """Path data for the SVG basic shapes."""
    tag = el.tag.replace(SVG_NS, "")
    if tag == "path":
        return el.get("d"), True
    if tag in ("circle", "ellipse"):
        cx, cy = fnum(el, "cx"), fnum(el, "cy")
        rx = fnum(el, "r") if tag == "circle" else fnum(el, "rx")
        ry = fnum(el, "r") if tag == "circle" else fnum(el, "ry")
        kx, ky = rx * KAPPA, ry * KAPPA
        d = (f"M{cx + rx} {cy} C{cx + rx} {cy + ky} {cx + kx} {cy + ry} {cx} {cy + ry} "
             f"C{cx - kx} {cy + ry} {cx - rx} {cy + ky} {cx - rx} {cy} "
             f"C{cx - rx} {cy - ky} {cx - kx} {cy - ry} {cx} {cy - ry} "
             f"C{cx + kx} {cy - ry} {cx + rx} {cy - ky} {cx + rx} {cy} Z")
        return d, True
    if tag == "rect":
        x, y, w, h = fnum(el, "x"), fnum(el, "y"), fnum(el, "width"), fnum(el, "height")
        r = min(fnum(el, "rx", fnum(el, "ry")), w / 2, h / 2)
        if r <= 0:
            return f"M{x} {y} H{x + w} V{y + h} H{x} Z", True
        k = r * (1 - KAPPA)
        d = (f"M{x + r} {y} H{x + w - r} C{x + w - k} {y} {x + w} {y + k} {x + w} {y + r} "
             f"V{y + h - r} C{x + w} {y + h - k} {x + w - k} {y + h} {x + w - r} {y + h} "
             f"H{x + r} C{x + k} {y + h} {x} {y + h - k} {x} {y + h - r} "
             f"V{y + r} C{x} {y + k} {x + k} {y} {x + r} {y} Z")
        return d, True
    if tag == "line":
        return f"M{fnum(el, 'x1')} {fnum(el, 'y1')} L{fnum(el, 'x2')} {fnum(el, 'y2')}", False
    if tag in ("polyline", "polygon"):
        nums = [float(x) for x in re.split(r"[\s,]+", el.get("points").strip()) if x]
        pts = list(zip(nums[0::2], nums[1::2]))
        d = "M" + " L".join(f"{x} {y}" for x, y in pts)
        return d + (" Z" if tag == "polygon" else ""), tag == "polygon"
    raise ValueError("unsupported element " + tag)


INK, CUT = "ink", "cut"


def paint_kind(value, what, name):
    if value is None or value == "none":
        return None
    v = value.lower()
    if v in ("#000", "#000000", "black", "currentcolor"):
        return INK
    if v in ("#fff", "#ffffff", "white"):
        return CUT
    raise ValueError(f"{name}: {what} colour {value} is neither black nor white")


STYLE_ATTRS = ("fill", "stroke", "stroke-width", "stroke-linecap", "stroke-linejoin", "fill-rule")


class FontForgeError(Exception):
    pass


@contextlib.contextmanager
def fontforge_errors():
    """FontForge reports failed geometry only on stderr; turn that into an exception."""
    sys.stderr.flush()
    saved = os.dup(2)
    with tempfile.TemporaryFile() as log:
        os.dup2(log.fileno(), 2)
        try:
            yield
        finally:
            os.dup2(saved, 2)
            os.close(saved)
            log.seek(0)
            text = log.read().decode("utf-8", "replace")
        errors = [line for line in text.splitlines() if "Error" in line]
        if errors:
            raise FontForgeError("; ".join(errors))


def stroke_outline(layer, width, cap, join):
    """The area covered by stroking the contours of a layer, overlaps removed."""
    for inside in ("layer", "none"):
        attempt = layer.dup()
        try:
            with fontforge_errors():
                attempt.stroke("circular", width, cap, join, removeoverlap=inside)
                attempt.removeOverlap()
                attempt.correctDirection()
            return attempt
        except FontForgeError as e:
            failure = e
    raise failure


def union(a, b):
    # Each region is free of overlaps and outer contours run clockwise, so
    # removing the overlaps of both together is a plain union.
    r = a.dup()
    for c in b:
        r += c
    if len(r):
        r.removeOverlap()
    return r


def subtract(a, b):
    if not len(a) or not len(b):
        return a.dup()
    r = b.dup()
    r.exclude(a)  # FontForge's layer.exclude(x) leaves x minus the layer
    return r


def element_regions(el, style, matrix, name):
    """Yields (kind, layer) for the fill and then the stroke of one element."""
    d, _ = shape_path(el)
    fill = paint_kind(style.get("fill"), "fill", name)
    stroke = paint_kind(style.get("stroke"), "stroke", name)
    m = mat_mul(TO_FONT, matrix)
    if fill:
        pen = ContourPen(m)
        parse_path(d, pen)
        pen.endPath()
        layer = fontforge.layer()
        for c in pen.layer:
            c.closed = True
            layer += c
        if style.get("fill-rule") == "evenodd":
            layer.correctDirection()
        layer.removeOverlap()
        layer.correctDirection()
        yield fill, layer
    if stroke:
        scale = math.sqrt(abs(matrix[0] * matrix[3] - matrix[1] * matrix[2]))
        width = float(style.get("stroke-width", "1")) * scale * SCALE
        cap = style.get("stroke-linecap", "butt")
        join = style.get("stroke-linejoin", "miter")
        if cap not in ("butt", "round") or join not in ("miter", "round", "bevel"):
            raise ValueError(f"{name}: unsupported cap {cap} or join {join}")
        pen = ContourPen(m)
        parse_path(d, pen)
        pen.endPath()
        yield stroke, stroke_outline(pen.layer, width, cap, join)


def walk(el, style, matrix, name):
    style = dict(style)
    for a in STYLE_ATTRS:
        if el.get(a) is not None:
            style[a] = el.get(a)
    if el.get("style"):
        raise ValueError(f"{name}: use presentation attributes, not style=")
    matrix = mat_mul(matrix, parse_transform(el.get("transform")))
    tag = el.tag.replace(SVG_NS, "")
    if tag in ("svg", "g"):
        for child in el:
            yield from walk(child, style, matrix, name)
    elif tag in ("title", "desc"):
        return
    else:
        yield from element_regions(el, style, matrix, name)


def icon_layer(path):
    root = ET.parse(path).getroot()
    if root.get("viewBox", "").split() != ["0", "0", "24", "24"]:
        raise ValueError(f"{path.name}: view box must be 0 0 24 24")
    style = {"fill": "#000", "stroke": "none"}
    result = fontforge.layer()
    try:
        with fontforge_errors():
            for kind, region in walk(root, style, IDENTITY, path.name):
                result = union(result, region) if kind == INK else subtract(result, region)
            result.correctDirection()
            result.round()
    except FontForgeError as e:
        raise FontForgeError(f"{path.name}: {e}") from None
    if not len(result):
        raise ValueError(f"{path.name}: draws nothing")
    return result


# ---------------------------------------------------------------- font

def glyph_from_layer(layer):
    tt = TTGlyphPen(None)
    pen = Cu2QuPen(RoundingPen(tt), max_err=1.0, reverse_direction=False)
    for c in layer:
        pts = [c[i] for i in range(len(c))]
        pen.moveTo((pts[0].x, pts[0].y))
        i = 1
        while i < len(pts):
            if pts[i].on_curve:
                pen.lineTo((pts[i].x, pts[i].y))
                i += 1
            else:
                end = pts[i + 2] if i + 2 < len(pts) else pts[0]
                pen.curveTo((pts[i].x, pts[i].y), (pts[i + 1].x, pts[i + 1].y), (end.x, end.y))
                i += 3
        pen.closePath()
    return tt.glyph()


def collect_icons():
    icons = {}
    for path in sorted(ICON_DIR.glob("*.svg")):
        m = re.fullmatch(r"uni([0-9A-F]{4})-([a-z0-9-]+)\.svg", path.name)
        if not m:
            raise ValueError(f"{path.name}: name must be uniXXXX-role.svg")
        code = int(m.group(1), 16)
        if code in icons:
            raise ValueError(f"two icons for U+{code:04X}")
        icons[code] = path
    expected = set(range(FIRST_CODE, FIRST_CODE + GLYPH_COUNT))
    if set(icons) != expected:
        missing = sorted(expected - set(icons))
        extra = sorted(set(icons) - expected)
        raise ValueError(f"icons missing {[hex(c) for c in missing]}, unexpected {[hex(c) for c in extra]}")
    return icons


def build():
    icons = collect_icons()
    names = [".notdef"] + [f"uni{c:04X}" for c in sorted(icons)]
    glyphs = {".notdef": TTGlyphPen(None).glyph()}  # empty: a wrong code point draws nothing
    for code, path in sorted(icons.items()):
        glyphs[f"uni{code:04X}"] = glyph_from_layer(icon_layer(path))

    fb = FontBuilder(UPM, isTTF=True)
    fb.font.recalcTimestamp = False
    fb.setupGlyphOrder(names)
    fb.setupCharacterMap({c: f"uni{c:04X}" for c in icons})
    fb.setupGlyf(glyphs)
    metrics = {}
    for n in names:
        g = fb.font["glyf"][n]
        metrics[n] = (UPM, getattr(g, "xMin", 0))
    fb.setupHorizontalMetrics(metrics)
    fb.setupHorizontalHeader(ascent=ASCENT, descent=-DESCENT, lineGap=0)
    fb.setupNameTable({
        "copyright": "Copyright 2026 the TOLVEN developers. Icons drawn for TOLVEN.",
        "familyName": FAMILY,
        "styleName": "Regular",
        "uniqueFontIdentifier": f"{FAMILY} 1.000",
        "fullName": FAMILY,
        "version": "Version 1.000",
        "psName": FAMILY,
        "description": "Icon font of TOLVEN: 48 pictograms at U+F101 to U+F130, one em square each.",
    }, mac=False)
    fb.setupOS2(
        version=4, xAvgCharWidth=UPM, usWeightClass=400, usWidthClass=5, fsType=0,
        sTypoAscender=ASCENT, sTypoDescender=-DESCENT, sTypoLineGap=0,
        usWinAscent=ASCENT, usWinDescent=DESCENT,
        fsSelection=0x40 | 0x80,  # REGULAR, USE_TYPO_METRICS
        ulUnicodeRange1=0, ulUnicodeRange2=1 << 28, ulUnicodeRange3=0, ulUnicodeRange4=0,  # bit 60: private use
        ulCodePageRange1=0, ulCodePageRange2=0,
        usFirstCharIndex=FIRST_CODE, usLastCharIndex=FIRST_CODE + GLYPH_COUNT - 1,
        usDefaultChar=0, usBreakChar=FIRST_CODE, usMaxContext=0,
        sxHeight=0, sCapHeight=ASCENT, achVendID="NONE",
    )
    fb.setupPost(keepGlyphNames=True)
    fb.setupHead(unitsPerEm=UPM, created=FIXED_TIME, modified=FIXED_TIME, fontRevision=1.0)
    fb.setupMaxp()
    out = io.BytesIO()
    fb.save(out)
    return out.getvalue()


def main():
    data = build()
    if "--check" in sys.argv[1:]:
        if not OUTPUT.exists() or OUTPUT.read_bytes() != data:
            print(f"{OUTPUT} is out of date: rerun tools/fonts/make_icon_font.py", file=sys.stderr)
            return 1
        print(f"{OUTPUT.name} is up to date ({len(data)} bytes)")
        return 0
    OUTPUT.write_bytes(data)
    print(f"wrote {OUTPUT} ({len(data)} bytes)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
