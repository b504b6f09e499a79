// Writes two pictures of the built-in fonts, drawn the way the program draws them:
//   glyph-sheet.png    every icon with its code point and role, at the sizes the panels use
//   type-specimen.png  the Riviera and VDS faces at caption and text sizes
// Usage: tolven_glyph_sheet <output folder>

#include "VxConstants.h"

#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include <iostream>

namespace
{
// What each glyph stands for, by index from U+F101.
const char* const iconRoles[numIconGlyphs] {
    "compressor", "sync", "power", "stereo delay", "rate", "digital delay", "previous", "save",
    "delete / close", "check mark", "tone", "low-pass", "room reverb", "mono delay", "time effects", "mute",
    "feedback", "dynamic control", "IR menu", "treble", "modulation pre", "next", "modulation post", "depth",
    "audio settings", "volume (alternative)", "search", "time division", "open folder", "BPM", "save as", "export",
    "cabinet", "copy to clipboard", "high-pass", "modulations", "volume", "gain", "threshold", "analog delay",
    "home", "tuner", "manual", "channel 2", "overdrive switch", "channel 1", "(no role)", "spill-over",
};

// Glyph heights in pixels: small icon toggles, top-bar buttons, panel toggles, knob centres.
const int glyphSizes[] { 14, 20, 28, 44 };

bool writePng (const juce::Image& image, const juce::File& file)
{
    // JUCE's FileOutputStream appends to an existing file, so the old picture is deleted first;
    // otherwise the new PNG would land after the old bytes. The function fails if the stream
    // cannot be opened or if the encoder or the stream reports an error.
    file.deleteFile();
    juce::FileOutputStream out (file);
    if (! out.openedOk())
        return false;
    juce::PNGImageFormat png;
    return png.writeImageToStream (image, out) && out.getStatus().wasOk();
}

juce::Image drawGlyphSheet()
{
    // Rows are found by rounding up, so a last row that is only partly filled still gets space.
    // With 48 glyphs this gives 16 rows and a 1200 by 1200 picture.
    constexpr int columns = 3, cellW = 400, cellH = 72, header = 48;
    constexpr int rows = (numIconGlyphs + columns - 1) / columns;
    juce::Image image (juce::Image::RGB, columns * cellW, header + rows * cellH, true);
    juce::Graphics g (image);
    g.fillAll (Palette::background);

    const auto text = vdsTypeface();
    g.setColour (Palette::light);
    g.setFont (makeFont (text, 20.0f));
    g.drawText ("fontaudio_TOLVEN: 48 icons, drawn at 14, 20, 28 and 44 px", 16, 0, columns * cellW - 32, header,
                juce::Justification::centredLeft);

    for (int i = 0; i < numIconGlyphs; ++i)
    {
        // Glyph i goes to column i % 3 and row i / 3. For example, i = 7 lands at x 400 and y 48 +
        // 2 × 72 = 192. Reducing by 4 leaves a gap between neighbouring cells.
        const auto cell = juce::Rectangle<int> ((i % columns) * cellW, header + (i / columns) * cellH, cellW, cellH).reduced (4);
        g.setColour (Palette::dark);
        g.fillRect (cell);

        g.setColour (Palette::grey);
        g.setFont (makeFont (text, 13.0f));
        // The label strip is the cell's left 118 pixels. Its upper half holds the code point and
        // its lower half holds the role, wrapped onto at most two lines.
        const auto label = cell.withWidth (118).reduced (8, 10);
        g.drawText ("U+" + juce::String::toHexString ((int) firstIconCodePoint + i).toUpperCase(), label.withHeight (label.getHeight() / 2),
                    juce::Justification::topLeft);
        g.setColour (Palette::light);
        g.drawFittedText (iconRoles[i], label.withTrimmedTop (label.getHeight() / 2), juce::Justification::topLeft, 2);

        // The glyph row starts just right of the 118-pixel label strip. Each box moves x on by its
        // size plus 14: 122, 150, 184, 226, and then the disc at 284, ending at 312, well inside
        // the 392-pixel cell.
        int x = cell.getX() + 122;
        for (auto size : glyphSizes)
        {
            // Each square is centred vertically on the cell, so all four sizes share one middle
            // line.
            const juce::Rectangle<int> box (x, cell.getCentreY() - size / 2, size, size);
            g.setColour (Palette::background);
            g.fillRect (box);
            // As the look and feel draws icon buttons: the glyph fitted into its square, centred.
            g.setColour (Palette::light);
            g.setFont (makeFont (iconTypeface(), (float) size));
            g.drawFittedText (iconGlyphs[(size_t) i], box, juce::Justification::centred, 1);
            x += size + 14;
        }
        // The selected page button: dark glyph on a light disc.
        const juce::Rectangle<int> disc (x, cell.getCentreY() - 14, 28, 28);
        g.setColour (Palette::light);
        // The disc is inset by 1.4 pixels, and the glyph font is scaled to 0.78 of the 28-pixel
        // square. This keeps the dark glyph clear of the disc's edge.
        g.fillEllipse (disc.toFloat().reduced (1.4f));
        g.setColour (Palette::dark);
        g.setFont (makeFont (iconTypeface(), 28.0f * 0.78f));
        g.drawFittedText (iconGlyphs[(size_t) i], disc, juce::Justification::centred, 1);
    }
    return image;
}

juce::Image drawTypeSpecimen()
{
    juce::Image image (juce::Image::RGB, 1000, 470, true);
    juce::Graphics g (image);
    g.fillAll (Palette::background);

    int y = 16;
    // The lambda captures y by reference, so each call draws one row and moves the pen down. A
    // row's height is ceil(size × 1.25) plus 8. For example, size 44 gives 55 + 8 = 63. The left
    // column names the face and its size in 12-pixel VDS.
    const auto line = [&] (juce::Typeface::Ptr face, float size, const juce::String& text, juce::Colour colour)
    {
        const auto h = (int) std::ceil (size * 1.25f);
        g.setColour (Palette::grey);
        g.setFont (makeFont (vdsTypeface(), 12.0f));
        g.drawText (face->getName() + " " + juce::String ((int) size), 16, y, 90, h, juce::Justification::centredLeft);
        g.setColour (colour);
        g.setFont (makeFont (face, size));
        g.drawText (text, 110, y, 880, h, juce::Justification::centredLeft);
        y += h + 8;
    };

    const auto riviera = rivieraTypeface();
    line (riviera, 44.0f, "TOLVEN", Palette::light);
    line (riviera, 30.0f, "CH 1", Palette::green);
    line (riviera, 30.0f, "CH 2", Palette::red);
    line (riviera, 18.0f, "ORVANE", Palette::grey);
    line (riviera, 24.0f, "ABCDEFGHIJKLMNOPQRSTUVWXYZ 0123456789", Palette::light);
    line (riviera, 24.0f, "abcdefghijklmnopqrstuvwxyz &?!.,:;()", Palette::light);
    // This extra 12 pixels separates the Riviera rows from the VDS rows.
    y += 12;

    const auto vds = vdsTypeface();
    line (vds, 24.0f, "COMPRESSOR  OVERDRIVE  CHORUS  PHASER  DELAY  REVERB", Palette::light);
    line (vds, 18.0f, "STAGE MODE    Funky_Clean    Hard_Rock_Lead    KRL_AmericanClassic", Palette::light);
    line (vds, 16.0f, "DRIVE  TONE  LEVEL  RATE  DEPTH  FEEDBACK  1/8 dotted  120 BPM  -84.0 dB", Palette::grey);
    line (vds, 14.0f, "The quick brown fox jumps over the lazy dog. 0123456789 +-*/=%", Palette::light);
    line (vds, 12.0f, "ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghijklmnopqrstuvwxyz", Palette::light);
    line (vds, 12.0f, juce::String::fromUTF8 ("Version 1.3.4   \u00c4\u00d6\u00dc \u00e0\u00e9\u00ee\u00f5\u00fc \u00df \u00b1 \u00b0"), Palette::grey);
    return image;
}
} // namespace

int main (int argc, char** argv)
{
    // A wrong argument count exits with 2; every later failure exits with 1.
    if (argc != 2)
    {
        std::cerr << "usage: tolven_glyph_sheet <output folder>\n";
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    // The drawing code dereferences each typeface, for example face->getName(), so a missing font
    // has to stop the program here, before anything is drawn.
    if (rivieraTypeface() == nullptr || vdsTypeface() == nullptr || iconTypeface() == nullptr)
    {
        std::cerr << "a built-in font is missing\n";
        return 1;
    }

    // A relative folder is resolved against the working directory. createDirectory also succeeds
    // when the folder already exists.
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1]));
    if (! folder.createDirectory())
    {
        std::cerr << "cannot create " << folder.getFullPathName() << "\n";
        return 1;
    }

    const auto sheet = folder.getChildFile ("glyph-sheet.png");
    const auto specimen = folder.getChildFile ("type-specimen.png");
    // Because || short-circuits, the specimen is drawn and written only after the glyph sheet was
    // written successfully.
    if (! writePng (drawGlyphSheet(), sheet) || ! writePng (drawTypeSpecimen(), specimen))
    {
        std::cerr << "cannot write the pictures into " << folder.getFullPathName() << "\n";
        return 1;
    }
    std::cout << "wrote " << sheet.getFullPathName() << " and " << specimen.getFullPathName() << "\n";
    return 0;
}
