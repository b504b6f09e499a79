#include "VxLookAndFeel.h"

#include "VxConstants.h"

VxLookAndFeel::VxLookAndFeel()
    : iconFont (makeFont (iconTypeface(), 14.0f)),
      powerGlyph (iconGlyphs[Icon::power])
{
}
