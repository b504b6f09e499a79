#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <string>

// Values every part of the program shares. Everything here is either a literal constant or made
// on first use: building a typeface during static initialisation crashes on Linux, where FreeType's
// font list is read through JUCE's XML parser before that parser's own statics exist.

namespace Palette
{
inline const juce::Colour transparent { 0x00000000u };
inline const juce::Colour light { 0xffebebebu };
inline const juce::Colour grey { 0xff888888u };
inline const juce::Colour background { 0xff313132u };
inline const juce::Colour dark { 0xff171717u };
inline const juce::Colour darkest { 0xff0f0f0fu };
inline const juce::Colour shadow { 0x800f0f0fu };
inline const juce::Colour knobInner { 0xff252526u };
inline const juce::Colour red { 0xffe07a5fu };
inline const juce::Colour orange { 0xfffa9500u };
inline const juce::Colour darkOrange { 0xffe17414u };
inline const juce::Colour green { 0xff72a276u };
inline const juce::Colour blue { 0xff228cdbu };
inline const juce::Colour purple { 0xffc287e8u };
inline const juce::Colour teal { 0xff77aca2u };
inline const juce::Colour lightBlue { 0xff78b4ceu };
} // namespace Palette

// The typefaces made from the built-in fonts. Each is created on its first use and released when
// JUCE shuts down (before static destruction). A null pointer means the font is not built in.
juce::Typeface::Ptr rivieraTypeface();
juce::Typeface::Ptr iconTypeface();
juce::Typeface::Ptr vdsTypeface();

// JUCE 7 has no FontOptions: the one place where a font is made from a typeface and a height.
juce::Font makeFont (juce::Typeface::Ptr typeface, float height);

// Paths below the presets folder; element 0 is the default preset, 1..8 the factory presets.
inline const std::array<std::string, 9> factoryPresetFiles {
    "Default.xml",
    "Factory/Funky_Clean.xml",
    "Factory/Jazz_Clean.xml",
    "Factory/Dynamic_Overdrive.xml",
    "Factory/Hard_Rock_Rhythm.xml",
    "Factory/Hard_Rock_Lead.xml",
    "Factory/Heavy_Crunch.xml",
    "Factory/Modern_Metal.xml",
    "Factory/Rhytm_and_Lead.xml",
};

// Built-in cabinets; element 0 is the default cabinet.
inline const std::array<std::string, 5> builtInIrFiles {
    "KRL_AmericanClassic.wav",
    "KRL_AmericanModern.wav",
    "KRL_BritClassic.wav",
    "KRL_TweedClassic.wav",
    "KRL_VocsClassic.wav",
};

inline constexpr int numDynTargets = 10;

inline const std::array<juce::String, numDynTargets> dynTargetNames {
    "CH1 GAIN", "CH1 VOLUME", "CH2 GAIN", "CH2 VOLUME", "OD DRIVE",
    "OD LEVEL", "CHR LEVEL", "PHR LEVEL", "DLY LEVEL", "REV LEVEL",
};

inline const std::array<juce::Colour, numDynTargets> dynTargetColours {
    Palette::green,  Palette::green,  Palette::red,       Palette::red,        Palette::orange,
    Palette::orange, Palette::lightBlue, Palette::darkOrange, Palette::purple, Palette::teal,
};

inline constexpr int numIconGlyphs = 48;
inline constexpr juce::juce_wchar firstIconCodePoint = 0xF101;

// One single-character string per glyph of the icon font, U+F101 + index.
inline const std::array<juce::String, numIconGlyphs> iconGlyphs = []
{
    std::array<juce::String, numIconGlyphs> glyphs;
    for (int i = 0; i < numIconGlyphs; ++i)
        glyphs[(size_t) i] = juce::String::charToString (firstIconCodePoint + (juce::juce_wchar) i);
    return glyphs;
}();

// Names for the glyphs the panels draw, so that call sites read as what they show.
namespace Icon
{
enum : int
{
    compressor = 0x00,
    sync = 0x01,
    power = 0x02,
    stereoDelay = 0x03,
    rate = 0x04,
    digitalDelay = 0x05,
    previous = 0x06,
    save = 0x07,
    remove = 0x08,
    checkMark = 0x09,
    tone = 0x0A,
    lowPass = 0x0B,
    roomReverb = 0x0C,
    monoDelay = 0x0D,
    timeEffects = 0x0E,
    mute = 0x0F,
    feedback = 0x10,
    dynamicControl = 0x11,
    irMenu = 0x12,
    treble = 0x13,
    modulationPre = 0x14,
    next = 0x15,
    modulationPost = 0x16,
    depth = 0x17,
    audioSettings = 0x18,
    volumeAlt = 0x19,
    search = 0x1A,
    timeDivision = 0x1B,
    openFolder = 0x1C,
    bpm = 0x1D,
    saveAs = 0x1E,
    exportPreset = 0x1F,
    cabinet = 0x20,
    copyToClipboard = 0x21,
    highPass = 0x22,
    modulations = 0x23,
    volume = 0x24,
    gain = 0x25,
    threshold = 0x26,
    analogDelay = 0x27,
    home = 0x28,
    tuner = 0x29,
    manual = 0x2A,
    channel2 = 0x2B,
    overdriveSwitch = 0x2C,
    channel1 = 0x2D,
    unused = 0x2E,
    spillOver = 0x2F,
};
} // namespace Icon

// The one version text: application version, "verId" of state and preset files, bottom-bar caption.
inline const juce::String versionText { "1.3.4" };
inline const juce::String productName { "TOLVEN" };
