/*
 * Restyles JUCE widgets, choosing the drawing for each one by its component ID string. "txt" and
 * "stxt" text buttons get outlines, icon IDs size their glyphs from iconFont, and "pwr" toggles
 * show the power glyph. Combo box IDs set fonts, backgrounds and arrows, and slider IDs choose
 * where the value bar starts. A component opts in by calling setComponentID; an unmatched ID takes
 * each method's default branch, which for button backgrounds and combo box backgrounds draws
 * nothing. Text editors, menus, tooltips, bubbles, file browsers and table headers are drawn flat,
 * and the progress bar as a clock-driven spinner.
 */
#include "VxLookAndFeel.h"

#include "VxConstants.h"

#include <cfloat>
#include <cmath>

namespace
{
// Matches the whole component ID, case-sensitively.
bool hasId (const juce::Component& c, const char* id) { return c.getComponentID() == id; }

// A button that cannot be used shows so: its colours at half their opacity.
juce::Colour forState (const juce::Button& button, juce::Colour colour)
{
    return button.isEnabled() ? colour : colour.withMultipliedAlpha (0.5f);
}

// A slider value drawn exactly at its origin shows a dot, so the comparison allows for rounding of
// the position but nothing more.
bool atOrigin (float position, float origin)
{
    // Infinite values would make the difference infinite or NaN, so they match only when
    // identical.
    if (std::isinf (position) || std::isinf (origin))
        return position == origin;
    const float difference = std::abs (position - origin);
    // The tolerance is one float epsilon of the larger magnitude, plus an absolute floor near
    // zero. With origin 100, a position of 100.00001 differs by 1e-5, which is under the 1.19e-5
    // allowed, so it counts as at the origin.
    return difference < FLT_MIN || difference <= FLT_EPSILON * juce::jmax (std::abs (position), std::abs (origin));
}

void strokeRounded (juce::Graphics& g, juce::Line<float> line, float thickness)
{
    juce::Path path;
    path.startNewSubPath (line.getStart());
    path.lineTo (line.getEnd());
    // Curved joints and rounded caps give tracks their rounded ends.
    g.strokePath (path, { thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded });
}

void fillDot (juce::Graphics& g, juce::Point<float> centre, float diameter)
{
    // The circle has the same diameter as a rounded stroke of that thickness.
    g.fillEllipse (juce::Rectangle<float> (diameter, diameter).withCentre (centre));
}

void strokeOpenPolyline (juce::Graphics& g, std::initializer_list<juce::Point<float>> points, float thickness)
{
    juce::Path path;
    bool first = true;
    for (auto point : points)
    {
        // The first point starts the path and each later point extends it; an empty list strokes
        // nothing.
        if (first)
            path.startNewSubPath (point);
        else
            path.lineTo (point);
        first = false;
    }
    // Mitered joints and butt ends keep the chevrons sharp.
    g.strokePath (path, { thickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt });
}
} // namespace

// The icon font is made once at 14 points; each draw call changes only its height.
VxLookAndFeel::VxLookAndFeel()
    : iconFont (makeFont (iconTypeface(), 14.0f)),
      powerGlyph (iconGlyphs[Icon::power])
{
}

//==============================================================================
void VxLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool, bool down)
{
    // Only these two IDs get an outline; every other button has no background drawn at all.
    if (! hasId (button, "txt") && ! hasId (button, "stxt"))
        return;

    const auto h = (float) button.getHeight();
    const float thickness = 0.075f * h;
    // The box is inset by the stroke thickness so the whole stroke stays inside the button, and
    // its size is then kept non-negative for very small buttons.
    auto box = button.getLocalBounds().toFloat().reduced (thickness);
    box.setSize (juce::jmax (0.0f, box.getWidth()), juce::jmax (0.0f, box.getHeight()));
    // The outline takes the same on or off text colour as the label, dimmed when the button is
    // disabled.
    g.setColour (forState (button, button.findColour (down ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId)));
    g.drawRoundedRectangle (box, 0.2f * h, thickness);
}

void VxLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool down)
{
    const auto h = (float) button.getHeight();
    // Icon IDs use the icon font scaled to the button, "txt" and "stxt" rescale the current font,
    // and any other ID leaves the font unchanged.
    if (hasId (button, "icn"))
        g.setFont (iconFont.withHeight (0.9f * h));
    else if (hasId (button, "s_icn"))
        g.setFont (iconFont.withHeight (0.63f * h));
    else if (hasId (button, "txt"))
        g.setFont (g.getCurrentFont().withHeight (0.7f * h));
    else if (hasId (button, "stxt"))
        g.setFont (g.getCurrentFont().withHeight (0.64f * h));

    g.setColour (forState (button, button.findColour (down ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId)));
    // Draws on one line with no horizontal squeezing.
    g.drawFittedText (button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, 1, 1.0f);
}

void VxLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool)
{
    const bool power = hasId (button, "pwr");
    // The glyph height is 0.63 of the button for "s_icn", 0.85 for "b_icn", and 0.7 otherwise.
    const float factor = hasId (button, "s_icn") ? 0.63f : hasId (button, "b_icn") ? 0.85f : 0.7f;
    g.setFont (iconFont.withHeight (factor * (float) button.getHeight()));
    g.setColour (forState (button, button.findColour (button.getToggleState() ? juce::ToggleButton::tickColourId
                                                                              : juce::ToggleButton::tickDisabledColourId)));
    // A "pwr" toggle shows the stored power glyph whatever its button text is.
    g.drawFittedText (power ? powerGlyph : button.getButtonText(), button.getLocalBounds(),
                      juce::Justification::centred, 1);
}

void VxLookAndFeel::drawTickBox (juce::Graphics& g, juce::Component& component, float x, float y, float w, float h,
                                 bool ticked, bool, bool, bool)
{
    // Leaves a 4-pixel margin on each side, clamped at zero size.
    const juce::Rectangle<float> box (x + 4.0f, y + 4.0f, juce::jmax (0.0f, w - 8.0f), juce::jmax (0.0f, h - 8.0f));
    g.setColour (component.findColour (juce::ToggleButton::tickDisabledColourId));
    g.drawEllipse (box, 1.0f);
    if (ticked)
    {
        g.setColour (component.findColour (juce::ToggleButton::tickColourId));
        // The fill is inset by 0.28 of the box width on each side, leaving a dot 0.44 of the
        // ring's width.
        g.fillEllipse (box.reduced (0.28f * box.getWidth()));
    }
}

//==============================================================================
void VxLookAndFeel::drawProgressBar (juce::Graphics& g, juce::ProgressBar& bar, int width, int height, double,
                                     const juce::String&)
{
    // An endless spinner: the arc's start and length follow the clock, not the progress.
    g.setColour (bar.findColour (juce::ProgressBar::backgroundColourId));
    g.fillRect (0, 0, width, height);

    const auto t = juce::Time::getMillisecondCounter();
    // The angle a advances one degree every 10 ms and wraps every 3.6 seconds; n is the same cycle
    // as a fraction from 0 to 1.
    const int a = (int) ((t / 10) % 360);
    const float n = (float) a / 360.0f;
    float start = (float) a;
    float end = (float) a + 22.5f;
    // Below n = 0.25 the arc is a fixed 22.5°; from 0.25 to 0.5 its end runs ahead until the arc
    // spans 337.5°.
    if (n >= 0.25f && n < 0.5f)
    {
        end = (float) a + 22.5f + 315.0f * (4.0f * n - 1.0f);
    }
    else if (n >= 0.5f && n <= 1.0f)
    {
        // From n = 0.5 the end stays 337.5° ahead of a while the start catches up, shrinking the
        // arc back to 22.5° at n = 1. At a = 180, start = 180 and end = 517.5.
        end = (float) a + 22.5f + 315.0f;
        start = end - 22.5f - 315.0f * (1.0f - (2.0f * n - 1.0f));
    }

    const float cx = (float) width * 0.5f;
    const float cy = (float) height * 0.5f;
    const float radius = 0.19f * (float) height;
    juce::Path arc;
    arc.addCentredArc (cx, cy, radius, radius, 0.0f, juce::degreesToRadians (start), juce::degreesToRadians (end), true);
    // The whole arc also turns by 2.25π over a cycle, so its position moves as well as its length.
    arc.applyTransform (juce::AffineTransform::rotation (n * juce::MathConstants<float>::pi * 2.25f, cx, cy));
    g.setColour (bar.findColour (juce::ProgressBar::foregroundColourId));
    // The stroke is a fixed 8 pixels, whatever the bar's size.
    g.strokePath (arc, { 8.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt });
}

//==============================================================================
void VxLookAndFeel::drawTreeviewPlusMinusBox (juce::Graphics& g, const juce::Rectangle<float>& area, juce::Colour,
                                              bool isOpen, bool)
{
    g.setColour (findColour (juce::DirectoryContentsDisplayComponent::textColourId));
    g.setFont (area.getHeight());
    // The text height is 90% of the area, truncated: a 20-pixel area gives 18.
    const int height = juce::jmin (juce::roundToInt (area.getHeight()), (int) (0.9f * area.getHeight()));
    g.drawFittedText (isOpen ? "-" : "+", juce::roundToInt (area.getX()), juce::roundToInt (area.getY()),
                      juce::roundToInt (area.getWidth()), height, juce::Justification::centredLeft, 1);
}

// Text editors draw no background.
void VxLookAndFeel::fillTextEditorBackground (juce::Graphics&, int, int, juce::TextEditor&) {}

// Text editors draw no outline either.
void VxLookAndFeel::drawTextEditorOutline (juce::Graphics&, int, int, juce::TextEditor&) {}

void VxLookAndFeel::drawFileBrowserRow (juce::Graphics& g, int width, int height, const juce::File& file,
                                        const juce::String&, juce::Image*, const juce::String&, const juce::String&,
                                        bool, bool, int, juce::DirectoryContentsDisplayComponent&)
{
    g.setColour (findColour (juce::DirectoryContentsDisplayComponent::textColourId));
    g.setFont (0.8f * (float) height);
    // Only the upper-cased name without its extension is drawn; icon, size, date and selection
    // state are ignored.
    g.drawFittedText (file.getFileNameWithoutExtension().toUpperCase(), 0, 0, width, height,
                      juce::Justification::centredLeft, 1);
}

void VxLookAndFeel::layoutFileBrowserComponent (juce::FileBrowserComponent& browser,
                                                juce::DirectoryContentsDisplayComponent* list,
                                                juce::FilePreviewComponent*, juce::ComboBox*, juce::TextEditor*,
                                                juce::Button*)
{
    // The file list fills the whole browser; no other part of the browser is given bounds here.
    if (auto* listComponent = dynamic_cast<juce::Component*> (list))
        listComponent->setBounds (0, 0, browser.getWidth(), browser.getHeight());
}

//==============================================================================
void VxLookAndFeel::drawBubble (juce::Graphics& g, juce::BubbleComponent&, const juce::Point<float>& tip,
                                const juce::Rectangle<float>& body)
{
    juce::Path bubble;
    // The corner radius is at most 15 and at most a fifth of the body's width and height, so a 50
    // × 30 body gets 6; the arrow base is 5 wide.
    bubble.addBubble (body.reduced (0.5f), body.getUnion ({ tip.x, tip.y, 1.0f, 1.0f }), tip, 5.0f,
                      juce::jmin (15.0f, 0.2f * body.getWidth(), 0.2f * body.getHeight()));
    g.setColour (Palette::dark);
    g.fillPath (bubble);
}

void VxLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    g.setColour (Palette::dark);
    g.fillRect (0, 0, width, height);

    juce::AttributedString string;
    string.setJustification (juce::Justification::centred);
    string.append (text, juce::Font (14.0f, juce::Font::bold), findColour (juce::TooltipWindow::textColourId));
    juce::TextLayout layout;
    // Lines are balanced for a width of up to 400 pixels, in 14-point bold, and laid out over the
    // whole tooltip.
    layout.createLayoutWithBalancedLineLengths (string, 400.0f);
    layout.draw (g, { (float) width, (float) height });
}

//==============================================================================
void VxLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.setColour (findColour (juce::PopupMenu::backgroundColourId));
    g.fillRect (0, 0, width, height);
}

void VxLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool, bool active,
                                       bool highlighted, bool ticked, bool hasSubMenu, const juce::String& text,
                                       const juce::String&, const juce::Drawable*, const juce::Colour*)
{
    const int x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    juce::Colour colour;
    // Only active items get the highlight background and highlight text colour.
    if (active && highlighted)
    {
        g.setColour (findColour (juce::PopupMenu::highlightedBackgroundColourId));
        g.fillRect (area);
        colour = findColour (juce::PopupMenu::highlightedTextColourId);
    }
    else
    {
        colour = findColour (juce::PopupMenu::textColourId);
    }
    g.setColour (colour);
    g.setFont (0.7f * (float) h);

    if (ticked)
    {
        // The dot sits at the item's own origin, whatever the area's position.
        const int a = (int) (0.35f * (float) h);
        const int b = (int) (0.3f * (float) h);
        // With h = 20 the tick dot is 6 pixels wide at (7, 7).
        g.fillEllipse ((float) a, (float) a, (float) b, (float) b);
    }

    int room = w;
    if (hasSubMenu)
    {
        const float fh = getPopupMenuFont().getHeight();
        // The arrow area is 1.8 font heights wide, capped at the item width. With the 10-point
        // menu font it is 18 pixels, and the chevron is 6 wide by 10 tall.
        const int arrowWidth = juce::jmin ((int) (1.8f * fh), w);
        const auto ax = (float) (x + w - arrowWidth);
        const auto cy = (float) (y + h / 2);
        strokeOpenPolyline (g, { { ax, cy - 0.5f * fh }, { ax + 0.6f * fh, cy }, { ax, cy + 0.5f * fh } }, 2.0f);
        room = w - arrowWidth;
    }

    // The text starts h pixels in, leaving room for the tick, and stops 0.3·h short of the arrow
    // area; each jmin keeps the widths non-negative. For w = 200 and h = 20 without a submenu, the
    // text gets x + 20 and 174 pixels.
    const int inset = juce::jmin (h, room);
    const int r = room - inset;
    g.drawFittedText (text, x + inset, y, r - juce::jmin (r, (int) (0.3f * (float) h)), h,
                      juce::Justification::centredLeft, 1);
}

juce::Font VxLookAndFeel::getPopupMenuFont()
{
    // Fixed at 10 points, whatever the item height.
    return juce::Font (10.0f);
}

void VxLookAndFeel::getIdealPopupMenuItemSize (const juce::String& text, bool separator, int standardHeight,
                                               int& idealWidth, int& idealHeight)
{
    if (separator)
    {
        idealWidth = 50;
        // Separators are a tenth of the standard item height, or 10 pixels when there is none.
        idealHeight = standardHeight > 0 ? standardHeight / 10 : 10;
        return;
    }

    auto font = getPopupMenuFont();
    // The font shrinks so that 1.3 times its height fits the standard height. With no standard
    // height the item is 13 pixels high, and text 40 pixels wide gets 1.5 × 40 + 26 = 86.
    if (standardHeight > 0 && font.getHeight() > (float) standardHeight / 1.3f)
        font.setHeight ((float) standardHeight / 1.3f);
    idealHeight = standardHeight > 0 ? standardHeight : juce::roundToInt (font.getHeight() * 1.3f);
    idealWidth = (int) (1.5f * font.getStringWidthFloat (text) + 2.0f * (float) idealHeight);
}

//==============================================================================
void VxLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                  juce::ComboBox& box)
{
    // Only "setcb" gets the translucent pill background, "cabcb" gets just its arrow, and any
    // other box draws nothing here.
    const bool settings = hasId (box, "setcb");
    const bool cabinet = hasId (box, "cabcb");
    if (settings)
    {
        g.setColour (Palette::dark.withAlpha ((juce::uint8) 0xB2));
        g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, 0.5f * (float) height);
    }
    if (! settings && ! cabinet)
        return;

    const auto cy = (float) (height / 2);
    g.setColour (box.findColour (juce::ComboBox::textColourId));
    if (settings)
    {
        // Draws a 14 × 9 chevron starting 45 pixels from the right edge, which is where
        // positionComboBoxText ends the "setcb" label.
        const auto x0 = (float) (width - 45);
        strokeOpenPolyline (g, { { x0 + 3, cy - 4 }, { x0 + 10, cy + 5 }, { x0 + 17, cy - 4 } }, 2.0f);
    }
    else
    {
        // Draws a 9 × 5 chevron in the last 20 pixels, the width that positionComboBoxText leaves
        // free for "cabcb".
        const auto x0 = (float) (width - 20);
        strokeOpenPolyline (g, { { x0 + 3, cy - 2 }, { x0 + 7, cy + 3 }, { x0 + 12, cy - 2 } }, 2.0f);
    }
}

juce::Font VxLookAndFeel::getComboBoxFont (juce::ComboBox& box)
{
    // The font height is a fraction of the box height: 0.5 for "bigcb" and "setcb", 0.64 for
    // "cabcb", and 0.7 otherwise.
    const float factor = hasId (box, "bigcb") ? 0.5f : hasId (box, "cabcb") ? 0.64f : hasId (box, "setcb") ? 0.5f : 0.7f;
    return juce::Font (factor * (float) box.getHeight());
}

void VxLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    const int w = box.getWidth(), h = box.getHeight();
    if (hasId (box, "cabcb"))
        label.setBounds (0, 0, w - 20, h);
    else if (hasId (box, "setcb"))
        label.setBounds (20, 0, w - 65, h);
    else
        label.setBounds (0, 0, w, h);
    label.setFont (getComboBoxFont (box));
}

juce::PopupMenu::Options VxLookAndFeel::getOptionsForComboBoxPopupMenu (juce::ComboBox& box, juce::Label& label)
{
    // Each item's height is the label's height scaled by 0.5 for "bigcb" and 0.65 for "setcb", and
    // is unchanged otherwise.
    const float factor = hasId (box, "bigcb") ? 0.5f : hasId (box, "setcb") ? 0.65f : 1.0f;
    return juce::PopupMenu::Options()
        .withTargetComponent (&box)
        .withItemThatMustBeVisible (box.getSelectedId())
        .withInitiallySelectedItem (box.getSelectedId())
        .withMinimumWidth (box.getWidth())
        .withMaximumNumColumns (1)
        .withStandardItemHeight ((int) ((float) label.getHeight() * factor));
}

void VxLookAndFeel::drawComboBoxTextWhenNothingSelected (juce::Graphics& g, juce::ComboBox& box, juce::Label& label)
{
    g.setColour (findColour (juce::ComboBox::textColourId).withMultipliedAlpha (0.65f));
    const auto font = label.getLookAndFeel().getLabelFont (label);
    g.setFont (font);
    // The text is drawn inside the label's border, using as many lines as whole font heights fit,
    // with at least one.
    const auto area = getLabelBorderSize (label).subtractedFrom (label.getBounds());
    g.drawFittedText (box.getTextWhenNothingSelected(), area, label.getJustificationType(),
                      juce::jmax (1, (int) ((float) area.getHeight() / font.getHeight())),
                      label.getMinimumHorizontalScale());
}

//==============================================================================
void VxLookAndFeel::drawLinearSlider (juce::Graphics& g, int xi, int yi, int wi, int hi, float sliderPos, float,
                                      float, juce::Slider::SliderStyle style, juce::Slider& slider)
{
    const auto x = (float) xi, y = (float) yi, width = (float) wi, height = (float) hi;
    // "bdsl" fills from the centre, "cpslL" and "cpslR" join two sliders, and any other ID fills
    // from the start.
    const bool bipolar = hasId (slider, "bdsl");
    const auto trackColour = slider.findColour (juce::Slider::trackColourId);
    const bool horizontal = style == juce::Slider::LinearHorizontal || style == juce::Slider::LinearBar
                            || style == juce::Slider::TwoValueHorizontal || style == juce::Slider::ThreeValueHorizontal;

    if (! horizontal)
    {
        const float cx = x + 0.5f * width;
        g.setColour (Palette::dark);
        // Vertical sliders get a dark track from bottom to top, 0.95 of the width thick, then the
        // value from the origin (the bottom, or the middle for "bdsl") to sliderPos at 0.665 of
        // the width.
        strokeRounded (g, { cx, y + height, cx, y }, 0.95f * width);
        const float originY = bipolar ? y + 0.5f * height : y + height;
        g.setColour (trackColour);
        strokeRounded (g, { cx, originY, cx, sliderPos }, 0.665f * width);
        // A dot marks the origin when the value sits on it, but for vertical sliders only when
        // they are bipolar.
        if (bipolar && atOrigin (sliderPos, originY))
            fillDot (g, { cx, originY }, 0.665f * width);
        return;
    }

    const float cy = y + 0.5f * height;
    const float track = 0.95f * height;
    const float value = 0.665f * height;
    g.setColour (Palette::dark);
    strokeRounded (g, { x, cy, x + width, cy }, track);

    const bool joinedLeft = hasId (slider, "cpslL");
    const bool joinedRight = hasId (slider, "cpslR");
    if (joinedLeft || joinedRight)
    {
        // Two compact sliders side by side read as one bar filling outwards from the joint.
        const float xL = x, xR = x + width;
        // A track-sized square centred 1 pixel past the joint end squares off the dark track on
        // that side.
        g.fillRect (juce::Rectangle<float> (track, track).withCentre ({ joinedLeft ? xR + 1.0f : xL - 1.0f, cy }));
        // A "cpslL" slider fills leftwards from its right end, and a "cpslR" slider fills
        // rightwards from its left end.
        const float originX = joinedLeft ? xR : xL;
        g.setColour (trackColour);
        strokeRounded (g, { originX, cy, sliderPos, cy }, value);
        if (atOrigin (sliderPos, originX))
            fillDot (g, { originX, cy }, value);
        const float squareX = joinedLeft ? xR + 1.0f : xL - 1.0f - value;
        // A value-sized square just outside the joint squares off the coloured fill there too.
        g.fillRect (squareX, cy - 0.5f * value, value, value);
        return;
    }

    const float originX = bipolar ? x + 0.5f * width : x;
    g.setColour (trackColour);
    strokeRounded (g, { originX, cy, sliderPos, cy }, value);
    if (atOrigin (sliderPos, originX))
        fillDot (g, { originX, cy }, value);
}

void VxLookAndFeel::drawRotarySlider (juce::Graphics& g, int xi, int yi, int wi, int hi, float pos, float startAngle,
                                      float endAngle, juce::Slider& slider)
{
    const auto x = (float) xi, y = (float) yi, width = (float) wi, height = (float) hi;
    g.setColour (Palette::dark);
    g.fillEllipse (x, y, width, height);

    // The knob is taken as square: its width sets both offsets of the inner disc.
    const int d = (int) (0.7f * width);
    const int offset = (int) ((width - (float) d) * 0.5f);
    // The gradient runs from the graphics origin to the knob's far corner.
    g.setGradientFill (juce::ColourGradient (Palette::knobInner, 0.0f, 0.0f, Palette::background, x + width, y + height, false));
    g.fillEllipse (x + (float) offset, y + (float) offset, (float) d, (float) d);

    // The arc sits 0.075 of the width inside the edge and is stroked at 0.1 of the width. For a
    // 60-pixel knob its radius is 25.5, and it reaches 28.5 of the 30-pixel outer radius.
    const float radius = juce::jmin (width, height) * 0.5f - 0.075f * width;
    juce::Path arc;
    // The arc grows from startAngle by the fraction pos of the full sweep.
    arc.addCentredArc (x + 0.5f * width, y + 0.5f * height, radius, radius, 0.0f, startAngle,
                       startAngle + pos * (endAngle - startAngle), true);
    g.setColour (slider.findColour (juce::Slider::rotarySliderFillColourId));
    g.strokePath (arc, { 0.1f * width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded });

    g.setColour (slider.findColour (juce::Slider::thumbColourId));
    g.setFont (iconFont.withHeight (0.44f * height));
    // The slider's name is drawn with the icon font at 0.44 of the height, in the thumb colour.
    g.drawFittedText (slider.getName(), xi, yi, wi, hi, juce::Justification::centred, 1);
}

//==============================================================================
void VxLookAndFeel::drawTableHeaderBackground (juce::Graphics& g, juce::TableHeaderComponent& header)
{
    const int w = header.getWidth(), h = header.getHeight();
    // The bottom line is 2 pixels thick, or the full height if the header is shorter.
    const int line = juce::jmin (2, h);
    g.setColour (header.findColour (juce::TableHeaderComponent::outlineColourId));
    g.fillRect (0, h - line, w, line);
}

void VxLookAndFeel::drawTableHeaderColumn (juce::Graphics& g, juce::TableHeaderComponent& header,
                                           const juce::String& name, int, int width, int height, bool, bool, int)
{
    g.setColour (header.findColour (juce::TableHeaderComponent::textColourId));
    g.setFont (juce::Font (0.5f * (float) height, juce::Font::bold));
    // Only the column name is drawn, bold at half the height; sort direction is not shown.
    g.drawFittedText (name, 0, 0, width, height, juce::Justification::centred, 1);
}
