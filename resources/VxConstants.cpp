/*
 * Builds the three typefaces from the embedded font data inside one singleton that is created on
 * first use, and hands them out through the accessor functions. A typeface whose build flag is off
 * stays null. makeFont turns a typeface and a height into a font.
 */
#include "VxConstants.h"

#include <BinaryData.h>

namespace
{
// Holds the typefaces until JUCE shuts down; DeletedAtShutdown releases them before static
// destruction, while FreeType is still alive.
class TypefaceStore : public juce::DeletedAtShutdown
{
public:
    TypefaceStore()
    {
#if TOLVEN_HAS_Riviera_otf
        riviera = juce::Typeface::createSystemTypefaceFor (BinaryData::Riviera_otf, (size_t) BinaryData::Riviera_otfSize);
#endif
#if TOLVEN_HAS_fontaudio_ttf
        icons = juce::Typeface::createSystemTypefaceFor (BinaryData::fontaudio_ttf, (size_t) BinaryData::fontaudio_ttfSize);
#endif
#if TOLVEN_HAS_VDS_ttf
        vds = juce::Typeface::createSystemTypefaceFor (BinaryData::VDS_ttf, (size_t) BinaryData::VDS_ttfSize);
#endif
    }

    ~TypefaceStore() override { clearSingletonInstance(); }

    juce::Typeface::Ptr riviera, icons, vds;

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (TypefaceStore)
};

JUCE_IMPLEMENT_SINGLETON (TypefaceStore)
} // namespace

juce::Typeface::Ptr rivieraTypeface() { return TypefaceStore::getInstance()->riviera; }
juce::Typeface::Ptr iconTypeface() { return TypefaceStore::getInstance()->icons; }
juce::Typeface::Ptr vdsTypeface() { return TypefaceStore::getInstance()->vds; }

// A null typeface means the font is not built in, so the default font is used at the requested
// height.
juce::Font makeFont (juce::Typeface::Ptr typeface, float height)
{
    if (typeface == nullptr)
        return juce::Font (height);

    return juce::Font (typeface).withHeight (height);
}
