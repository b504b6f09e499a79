/*
 * Tests the three fonts embedded through BinaryData. FontBytes is a bounds-checked big-endian
 * reader over a raw font file: it finds tables in the sfnt directory and builds the Unicode
 * character map from a format 4 or 12 cmap subtable. builtInFonts pairs each font's bytes with its
 * typeface accessor, family name and expected version tag. The tests then compare the raw map with
 * what the typefaces draw. The text faces must outline Latin text and map no icon code points. The
 * icon font must map exactly the icon range to distinct glyphs, with each outline distinct and
 * inside a square em. Each iconGlyphs string must be a single code point, in order.
 */
#include "VxConstants.h"

#include <BinaryData.h>
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <optional>
#include <set>

namespace
{
// Reads big-endian integers out of a font file, with every access checked against its size.
class FontBytes
{
public:
    FontBytes (const char* data, int size) : bytes (reinterpret_cast<const juce::uint8*> (data)), length ((size_t) size) {}

    // Written so offset + count is never formed and cannot overflow, e.g. length 10, offset 9,
    // count 2 gives 2 <= 1, false.
    bool has (size_t offset, size_t count) const { return offset <= length && count <= length - offset; }

    juce::uint32 u16 (size_t offset) const
    {
        if (! has (offset, 2))
            throw std::out_of_range ("font read past its end");
        // Any read past the end throws; Google Test reports the exception as a failure of the
        // running test.
        return (juce::uint32) ((bytes[offset] << 8) | bytes[offset + 1]);
    }

    juce::uint32 u32 (size_t offset) const { return (u16 (offset) << 16) | u16 (offset + 2); }

    // Offset of a table of the font's directory, if the font has it.
    std::optional<size_t> table (const char* tag) const
    {
        // The sfnt directory holds the table count at offset 4, then 16-byte records from offset
        // 12: tag, checksum, offset, length.
        const auto count = u16 (4);
        for (size_t i = 0; i < count; ++i)
        {
            const auto record = 12 + 16 * i;
            if (has (record, 4) && std::memcmp (bytes + record, tag, 4) == 0)
                return (size_t) u32 (record + 8);
        }
        return std::nullopt;
    }

    // The Unicode character map (format 4 or 12 of a Windows Unicode subtable): code point to glyph.
    std::map<juce::uint32, juce::uint32> characterMap() const
    {
        std::map<juce::uint32, juce::uint32> map;
        const auto cmap = table ("cmap");
        if (! cmap)
            return map;

        // The cmap header is version then subtable count; each 8-byte record holds platform,
        // encoding and an offset from the cmap start.
        const auto subtables = u16 (*cmap + 2);
        std::optional<size_t> best;
        juce::uint32 bestFormat = 0;
        for (size_t i = 0; i < subtables; ++i)
        {
            const auto record = *cmap + 4 + 8 * i;
            const auto platform = u16 (record), encoding = u16 (record + 2);
            const auto offset = *cmap + u32 (record + 4);
            const auto format = u16 (offset);
            // Platform 3 with encoding 1 or 10 is the Windows Unicode map. format > bestFormat
            // prefers 12 over 4, and among equal formats the first one wins.
            if (platform == 3 && (encoding == 1 || encoding == 10) && (format == 4 || format == 12) && format > bestFormat)
            {
                best = offset;
                bestFormat = format;
            }
        }
        if (! best)
            return map;

        if (bestFormat == 12)
        {
            // Format 12 keeps its group count at +12, and its 12-byte groups (first, last, first
            // glyph) start at +16.
            const auto groups = u32 (*best + 12);
            for (size_t g = 0; g < groups; ++g)
            {
                const auto group = *best + 16 + 12 * g;
                const auto first = u32 (group), last = u32 (group + 4), glyph = u32 (group + 8);
                // The 0x110000 cap limits a group to the number of Unicode code points and ends
                // the loop even when last is the largest 32-bit value.
                for (auto c = first; c <= last && c - first < 0x110000; ++c)
                    map[c] = glyph + (c - first);
            }
            return map;
        }

        // Format 4 stores twice the segment count at +6. endCode starts at +14 and is followed by
        // a 2-byte pad, then the startCode, idDelta and idRangeOffset arrays.
        const auto segments = u16 (*best + 6) / 2;
        const auto ends = *best + 14, starts = ends + 2 * segments + 2;
        const auto deltas = starts + 2 * segments, rangeOffsets = deltas + 2 * segments;
        for (size_t s = 0; s < segments; ++s)
        {
            const auto end = u16 (ends + 2 * s), start = u16 (starts + 2 * s);
            const auto delta = u16 (deltas + 2 * s), rangeOffset = u16 (rangeOffsets + 2 * s);
            // 0xFFFF is skipped because format 4 ends with a sentinel segment there.
            for (auto c = start; c <= end && c != 0xFFFF; ++c)
            {
                juce::uint32 glyph = 0;
                if (rangeOffset == 0)
                    glyph = (c + delta) & 0xFFFF;
                else if (const auto id = u16 (rangeOffsets + 2 * s + rangeOffset + 2 * (c - start)); id != 0)
                    glyph = (id + delta) & 0xFFFF;
                if (glyph != 0)
                    map[c] = glyph;
            }
        }
        return map;
    }

private:
    const juce::uint8* bytes;
    size_t length;
};

struct BuiltInFont
{
    const char* data;
    int size;
    // The accessor that returns the font's typeface.
    juce::Typeface::Ptr (*typeface)();
    const char* family;
    juce::uint32 sfntVersion;
};

const BuiltInFont builtInFonts[] {
    { BinaryData::Riviera_otf, BinaryData::Riviera_otfSize, rivieraTypeface, "Riviera", 0x4F54544Fu }, // "OTTO": CFF outlines
    { BinaryData::VDS_ttf, BinaryData::VDS_ttfSize, vdsTypeface, "VDS", 0x00010000u },
    { BinaryData::fontaudio_ttf, BinaryData::fontaudio_ttfSize, iconTypeface, "fontaudio_TOLVEN", 0x00010000u },
};

juce::Path outlineOf (juce::Typeface& typeface, juce::juce_wchar character)
{
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    typeface.getGlyphPositions (juce::String::charToString (character), glyphs, offsets);
    juce::Path path;
    // A character that yields any number of glyphs other than one gets an empty path.
    if (glyphs.size() == 1)
        typeface.getOutlineForGlyph (glyphs[0], path);
    return path;
}

bool isIconCodePoint (juce::uint32 c) { return c >= (juce::uint32) firstIconCodePoint && c < (juce::uint32) firstIconCodePoint + numIconGlyphs; }
} // namespace

TEST (Typefaces, BuiltInFontsLoadWithTheirFamilies)
{
    for (const auto& font : builtInFonts)
    {
        SCOPED_TRACE (font.family);
        // The first four bytes of a font file are its sfnt version, checked against the expected
        // tag.
        EXPECT_EQ (FontBytes (font.data, font.size).u32 (0), font.sfntVersion);

        const auto typeface = font.typeface();
        ASSERT_NE (typeface, nullptr);
        EXPECT_EQ (typeface->getName(), font.family);
        // The accessor hands out one shared typeface, not a fresh copy per call.
        EXPECT_EQ (typeface.get(), font.typeface().get());
    }
}

TEST (Typefaces, TextFacesDrawLatinTextAndNoIcons)
{
    // Only the first two entries, the text faces.
    for (const auto& font : { builtInFonts[0], builtInFonts[1] })
    {
        SCOPED_TRACE (font.family);
        const auto typeface = font.typeface();
        ASSERT_NE (typeface, nullptr);
        // The space and the dot are skipped since they need not have a visible outline.
        for (auto c : juce::String ("TOLVEN CH 1 2 ORVANE abcxyz 0.5"))
            if (c != ' ' && c != '.')
            {
                EXPECT_FALSE (outlineOf (*typeface, c).isEmpty()) << "character " << (char) c;
            }

        // A glyph string drawn with a text face shows no icon: these fonts map nothing there.
        for (const auto& [code, glyph] : FontBytes (font.data, font.size).characterMap())
            EXPECT_FALSE (isIconCodePoint (code)) << std::hex << code;
    }
}

TEST (Typefaces, IconFontMapsExactlyTheGlyphCodePoints)
{
    const auto map = FontBytes (BinaryData::fontaudio_ttf, BinaryData::fontaudio_ttfSize).characterMap();
    // With the size equal to numIconGlyphs and every icon code point found below, the map holds
    // the icon range and nothing else.
    ASSERT_EQ (map.size(), (size_t) numIconGlyphs);

    std::set<juce::uint32> glyphIds;
    for (int i = 0; i < numIconGlyphs; ++i)
    {
        const auto code = (juce::uint32) firstIconCodePoint + (juce::uint32) i;
        ASSERT_EQ (map.count (code), 1u) << std::hex << code;
        glyphIds.insert (map.at (code));
    }
    EXPECT_EQ (glyphIds.size(), (size_t) numIconGlyphs) << "two code points share a glyph";
}

TEST (Typefaces, EveryIconHasItsOwnOutlineInsideASquareEm)
{
    const auto typeface = iconTypeface();
    ASSERT_NE (typeface, nullptr);
    // JUCE outlines are in units of the font height; the icon font's height is one em.
    const auto ascent = typeface->getAscent();
    EXPECT_NEAR (ascent + typeface->getDescent(), 1.0f, 1.0e-3f);

    // The first code point past the icons is unmapped, so this is what the typeface draws for a
    // missing character.
    const auto missing = outlineOf (*typeface, firstIconCodePoint + numIconGlyphs).toString();
    // At height 100 an em is 100 units, the width each icon string must have.
    const auto font = makeFont (typeface, 100.0f);
    std::map<juce::String, int> seen;

    for (int i = 0; i < numIconGlyphs; ++i)
    {
        SCOPED_TRACE (juce::String::toHexString ((int) firstIconCodePoint + i).toStdString());
        const auto path = outlineOf (*typeface, firstIconCodePoint + (juce::juce_wchar) i);
        ASSERT_FALSE (path.isEmpty());

        const auto outline = path.toString();
        EXPECT_NE (outline, missing);
        // emplace fails on a repeated outline, and other then points at the glyph that had it
        // first.
        const auto [other, inserted] = seen.emplace (outline, i);
        EXPECT_TRUE (inserted) << "same outline as glyph " << other->second;

        // One em wide and one em high, so a glyph fitted into a square stays square and centred.
        EXPECT_NEAR (font.getStringWidthFloat (iconGlyphs[(size_t) i]), 100.0f, 0.5f);
        const auto bounds = path.getBounds();
        // y grows downward from the baseline, so with ascent + descent = 1 the em square spans
        // -ascent to 1 - ascent.
        EXPECT_GE (bounds.getX(), 0.0f);
        EXPECT_LE (bounds.getRight(), 1.0f);
        EXPECT_GE (bounds.getY(), -ascent);
        EXPECT_LE (bounds.getBottom(), 1.0f - ascent);
        // Drawn to fill the square, not a speck in one corner of it.
        EXPECT_GT (juce::jmax (bounds.getWidth(), bounds.getHeight()), 0.5f);
    }
}

TEST (Typefaces, GlyphStringsAreSingleCodePointsInOrder)
{
    for (int i = 0; i < numIconGlyphs; ++i)
    {
        const auto& glyph = iconGlyphs[(size_t) i];
        ASSERT_EQ (glyph.length(), 1) << i;
        EXPECT_EQ (glyph[0], firstIconCodePoint + (juce::juce_wchar) i);

        const auto utf8 = glyph.toStdString();
        ASSERT_EQ (utf8.size(), 3u);
        EXPECT_EQ ((juce::uint8) utf8[0], 0xEF);
        EXPECT_EQ ((juce::uint8) utf8[1], 0x84);
        // The last byte is a UTF-8 continuation byte, so the check holds only while 0x81 + i stays
        // at most 0xBF, that is, for at most 63 icons.
        EXPECT_EQ ((juce::uint8) utf8[2], 0x81 + i);
    }
}
