/*
 * Declares the program's drawing style as a subclass of JUCE's LookAndFeel_V4 that overrides the
 * painting and layout hooks JUCE components call for buttons, toggles, progress bars, tree views,
 * text editors, file browsers, bubbles, popup menus, combo boxes, sliders, tooltips and table
 * headers. JUCE passes each hook the component being drawn, so one instance can serve every
 * component set to it. The hooks pick a shape from that component's identifier. Two public fields
 * keep a font and a glyph string beside the overrides.
 */
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The drawing style of the whole program. Controls choose their shape through their component
// identifier ("txt", "stxt", "icn", "s_icn", "b_icn", "pwr", "setcb", "cabcb", "bigcb", "cpslL",
// "cpslR", "bdsl"); any other identifier gets the neutral form. Every component that needs the style
// owns its own instance.
class VxLookAndFeel : public juce::LookAndFeel_V4
{
public:
    // The constructor is the only setup step; the overrides take everything else from their
    // arguments and the two public fields.
    VxLookAndFeel();

    // JUCE passes in the colour the button would use for its current state, together with its
    // hover and pressed flags.
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool highlighted, bool down) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool highlighted, bool down) override;
    // JUCE gives the tick area as floating-point bounds inside the component, so the box is drawn
    // in that rectangle rather than across the whole component.
    void drawTickBox (juce::Graphics&, juce::Component&, float x, float y, float w, float h, bool ticked,
                      bool enabled, bool highlighted, bool down) override;
    // The progress value is normally between 0 and 1. JUCE's convention passes a value outside
    // that range for a bar of unknown progress.
    void drawProgressBar (juce::Graphics&, juce::ProgressBar&, int width, int height, double progress,
                          const juce::String& text) override;
    void drawTreeviewPlusMinusBox (juce::Graphics&, const juce::Rectangle<float>& area, juce::Colour background,
                                   bool isOpen, bool mouseOver) override;
    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawFileBrowserRow (juce::Graphics&, int width, int height, const juce::File& file,
                             const juce::String& filename, juce::Image* icon, const juce::String& size,
                             const juce::String& time, bool isDirectory, bool selected, int index,
                             juce::DirectoryContentsDisplayComponent&) override;
    // JUCE calls this to place the file browser's parts. Any of the pointer arguments may be null
    // when the browser lacks that part.
    void layoutFileBrowserComponent (juce::FileBrowserComponent&, juce::DirectoryContentsDisplayComponent*,
                                     juce::FilePreviewComponent*, juce::ComboBox* pathBox,
                                     juce::TextEditor* fileNameBox, juce::Button* upButton) override;
    void drawBubble (juce::Graphics&, juce::BubbleComponent&, const juce::Point<float>& tip,
                     const juce::Rectangle<float>& body) override;
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool separator, bool active,
                            bool highlighted, bool ticked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcut, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
    juce::Font getPopupMenuFont() override;
    // Returns its result through the two reference arguments. The standard height is JUCE's
    // suggestion for an ordinary item.
    void getIdealPopupMenuItemSize (const juce::String& text, bool separator, int standardHeight,
                                    int& idealWidth, int& idealHeight) override;
    void drawComboBox (juce::Graphics&, int width, int height, bool down, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    // Places the label that shows the selected item inside the combo box, which also decides where
    // the arrow area is left free.
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
    // The options returned here control where and how wide the combo box's popup menu opens.
    juce::PopupMenu::Options getOptionsForComboBoxPopupMenu (juce::ComboBox&, juce::Label&) override;
    void drawComboBoxTextWhenNothingSelected (juce::Graphics&, juce::ComboBox&, juce::Label&) override;
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minPos,
                           float maxPos, juce::Slider::SliderStyle, juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float pos, float startAngle,
                           float endAngle, juce::Slider&) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;
    void drawTableHeaderBackground (juce::Graphics&, juce::TableHeaderComponent&) override;
    void drawTableHeaderColumn (juce::Graphics&, juce::TableHeaderComponent&, const juce::String& name, int id,
                                int width, int height, bool mouseOver, bool mouseDown, int flags) override;

    // Public, so code outside the class can read it directly.
    juce::Font iconFont;
    juce::String powerGlyph;
};
