/*
 * Renders the plug-in's editor and its look and feel into PNG files inside the folder named on the
 * command line. main starts JUCE's GUI support and then makes a fresh VxPluginAudioProcessor for
 * each set of pictures. For each set it opens the editor at a chosen saved size, moves parameters
 * in their own units with setParameter, runs the message loop with pump so async updates and
 * repaints settle, and snapshots a component or area through writePng. The import shots first
 * build their test files in the temporary folder and remove them afterwards. A Gallery component
 * holding styled controls is snapshotted last, and the exit code is 1 if any step reported
 * failure.
 */
#include "VxConstants.h"
#include "VxLookAndFeel.h"
#include "VxPluginAudioProcessor.h"
#include "VxPluginAudioProcessorEditor.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <vector>

namespace
{
// Returns true only when the stream opened and the PNG encoder succeeded, and prints the outcome
// either way, so the run's output lists each file written or missed.
bool writePng (const juce::Image& image, const juce::File& file)
{
    // FileOutputStream appends to an existing file rather than truncating it, so without this
    // delete a rerun would leave the old PNG's bytes in front of the new one.
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    const bool ok = out.openedOk() && png.writeImageToStream (image, out);
    std::cout << (ok ? "wrote " : "could not write ") << file.getFullPathName() << "\n";
    return ok;
}

// Blocks the caller while the message loop runs for ms milliseconds, which lets queued async
// updates, timers and repaints happen before the next snapshot.
void pump (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

// Every control the look and feel draws, in its states, on the editor's background.
class Gallery : public juce::Component
{
public:
    // Builds the child controls at fixed positions on a 960x620 canvas, where the captions drawn
    // in paint refer to them by their component IDs. The items that need no live component are
    // drawn later, in paint.
    Gallery()
    {
        setSize (960, 620);
        // Each button is owned by textButtons, so the OwnedArray deletes it with the Gallery; the
        // text colours are set per button rather than on the look and feel.
        const auto addButton = [this] (const char* id, const juce::String& text, bool down, int x, int y, int w, int h) {
            auto& b = *textButtons.add (new juce::TextButton (text));
            b.setComponentID (id);
            b.setLookAndFeel (&lookAndFeel);
            b.setColour (juce::TextButton::textColourOffId, Palette::light);
            b.setColour (juce::TextButton::textColourOnId, Palette::light.darker (0.05f));
            // setState forces the pressed look without any mouse input, so the second SAVE button
            // shows the down state in a still picture.
            b.setState (down ? juce::Button::buttonDown : juce::Button::buttonNormal);
            b.setBounds (x, y, w, h);
            addAndMakeVisible (b);
        };
        addButton ("txt", "SAVE", false, 20, 40, 120, 40);
        addButton ("txt", "SAVE", true, 150, 40, 120, 40);
        addButton ("stxt", "STAGE MODE", false, 280, 40, 160, 40);
        addButton ("icn", iconGlyphs[Icon::remove], false, 450, 40, 40, 40);
        addButton ("s_icn", iconGlyphs[Icon::next], false, 500, 40, 40, 40);
        addButton ("", "plain text", false, 550, 40, 120, 40);
        addButton ("stxt", "BLUETOOTH MIDI", false, 690, 40, 200, 40);
        // The last button added, the BLUETOOTH MIDI stxt button, is disabled to show how the look
        // and feel draws a disabled button.
        textButtons.getLast()->setEnabled (false);

        const auto addToggle = [this] (const char* id, const juce::String& text, bool on, int x, int y, int size) {
            auto& t = *toggles.add (new juce::ToggleButton (text));
            t.setComponentID (id);
            t.setLookAndFeel (&lookAndFeel);
            t.setColour (juce::ToggleButton::tickColourId, Palette::blue);
            t.setColour (juce::ToggleButton::tickDisabledColourId, Palette::grey);
            t.setToggleState (on, juce::dontSendNotification);
            t.setBounds (x, y, size, size);
            addAndMakeVisible (t);
        };
        addToggle ("pwr", "", true, 20, 120, 44);
        addToggle ("pwr", "", false, 74, 120, 44);
        addToggle ("s_icn", iconGlyphs[Icon::spillOver], true, 128, 120, 44);
        addToggle ("b_icn", iconGlyphs[Icon::stereoDelay], true, 182, 120, 44);
        addToggle ("b_icn", iconGlyphs[Icon::monoDelay], false, 236, 120, 44);

        const auto addCombo = [this] (const char* id, int x, int y, int w, int h) {
            auto& c = *combos.add (new juce::ComboBox());
            c.setComponentID (id);
            c.setLookAndFeel (&lookAndFeel);
            c.setColour (juce::ComboBox::textColourId, Palette::light);
            // The combo's single item is named after its ID, so each box in the picture shows
            // which variant it is; item IDs must be non-zero, and selecting 1 keeps the box from
            // showing empty.
            c.addItem (juce::String (id) + " choice", 1);
            c.setSelectedId (1, juce::dontSendNotification);
            c.setBounds (x, y, w, h);
            addAndMakeVisible (c);
        };
        addCombo ("setcb", 320, 120, 220, 34);
        addCombo ("cabcb", 560, 120, 180, 30);
        addCombo ("bigcb", 760, 116, 180, 40);

        // Returns the new slider so that the rotary loop below can also give each knob a name.
        const auto addSlider = [this] (const char* id, juce::Slider::SliderStyle style, double value, juce::Rectangle<int> bounds) {
            auto& s = *sliders.add (new juce::Slider (style, juce::Slider::NoTextBox));
            s.setComponentID (id);
            s.setLookAndFeel (&lookAndFeel);
            // With a 0..1 range the given values are fractions of the travel, e.g. 0.5 puts the
            // thumb at the midpoint and 0.8 at four fifths.
            s.setRange (0.0, 1.0);
            s.setValue (value, juce::dontSendNotification);
            s.setColour (juce::Slider::trackColourId, Palette::green);
            s.setColour (juce::Slider::rotarySliderFillColourId, Palette::orange);
            s.setColour (juce::Slider::thumbColourId, Palette::light);
            s.setBounds (bounds);
            addAndMakeVisible (s);
            return &s;
        };
        addSlider ("bdsl", juce::Slider::LinearHorizontal, 0.5, { 20, 200, 200, 24 });
        addSlider ("bdsl", juce::Slider::LinearHorizontal, 0.8, { 20, 240, 200, 24 });
        addSlider ("", juce::Slider::LinearHorizontal, 0.0, { 240, 200, 200, 24 });
        addSlider ("", juce::Slider::LinearHorizontal, 0.6, { 240, 240, 200, 24 });
        addSlider ("cpslL", juce::Slider::LinearHorizontal, 0.3, { 460, 200, 140, 24 });
        addSlider ("cpslR", juce::Slider::LinearHorizontal, 0.6, { 620, 200, 140, 24 });
        addSlider ("bdsl", juce::Slider::LinearVertical, 0.5, { 800, 190, 24, 120 });
        addSlider ("", juce::Slider::LinearVertical, 0.7, { 850, 190, 24, 120 });
        // Three rotary knobs 140 pixels apart, at values 0.25, 0.60 and 0.95 (0.25 + 0.35·i),
        // named with the gain, volume and treble glyphs in turn, as the amplifier panel names its
        // knobs.
        for (int i = 0; i < 3; ++i)
            addSlider ("", juce::Slider::RotaryHorizontalVerticalDrag, 0.25 + 0.35 * i, { 20 + 140 * i, 290, 120, 120 })
                ->setName (iconGlyphs[(size_t) (i == 0 ? Icon::gain : i == 1 ? Icon::volume : Icon::treble)]);

        // Column IDs 1 to 3 are non-zero as JUCE requires; widths are 160, 120 and 120 with a
        // minimum of 0 and no maximum (-1).
        header.addColumn ("Command Name", 1, 160, 0, -1, juce::TableHeaderComponent::visible);
        header.addColumn ("OSC", 2, 120, 0, -1, juce::TableHeaderComponent::visible);
        header.addColumn ("MIDI MSG", 3, 120, 0, -1, juce::TableHeaderComponent::visible);
        header.setColour (juce::TableHeaderComponent::textColourId, Palette::light);
        header.setColour (juce::TableHeaderComponent::outlineColourId, Palette::light);
        header.setLookAndFeel (&lookAndFeel);
        header.setBounds (460, 330, 400, 30);
        addAndMakeVisible (header);

        // The bar reads `progress`, which stays at -1; a value outside 0..1 makes JUCE's
        // ProgressBar draw its indeterminate animation, the spinner named in the caption.
        bar.setColour (juce::ProgressBar::backgroundColourId, Palette::background);
        bar.setColour (juce::ProgressBar::foregroundColourId, Palette::light);
        bar.setLookAndFeel (&lookAndFeel);
        bar.setBounds (460, 380, 100, 100);
        addAndMakeVisible (bar);

        // Pop-up menu and tooltip colours go on the look and feel itself, because paint draws
        // those items straight through lookAndFeel with no component of their own to hold colours.
        lookAndFeel.setColour (juce::PopupMenu::backgroundColourId, Palette::dark);
        lookAndFeel.setColour (juce::PopupMenu::highlightedBackgroundColourId, Palette::dark.brighter (0.1f));
        lookAndFeel.setColour (juce::PopupMenu::textColourId, Palette::light);
        lookAndFeel.setColour (juce::PopupMenu::highlightedTextColourId, Palette::light.darker (0.05f));
        lookAndFeel.setColour (juce::TooltipWindow::textColourId, Palette::light);
    }

    // Clears each child's look and feel pointer before the members are destroyed, so no child
    // still points at lookAndFeel during teardown.
    ~Gallery() override
    {
        for (auto* child : getChildren())
            child->setLookAndFeel (nullptr);
    }

    // Fills the background and writes the captions, then draws through lookAndFeel the items that
    // have no child component here: two tick boxes, a four-row pop-up menu, a tooltip and a
    // bubble.
    void paint (juce::Graphics& g) override
    {
        g.fillAll (Palette::background.darker (0.12f));
        g.setColour (Palette::grey);
        g.setFont (13.0f);
        g.drawText ("buttons: txt (up, down), stxt, icn, s_icn, none, stxt disabled", 20, 10, 700, 24, juce::Justification::left);
        g.drawText ("toggles: pwr on/off, s_icn, b_icn on/off   combo boxes: setcb, cabcb, bigcb", 20, 92, 900, 24, juce::Justification::left);
        g.drawText ("sliders: bdsl centre/0.8, plain min/0.6, cpslL+cpslR, vertical bdsl/plain, rotary knobs", 20, 172, 900, 24, juce::Justification::left);
        g.drawText ("table header, spinner, tick boxes, pop-up menu, tooltip, bubble", 460, 300, 480, 24, juce::Justification::left);

        // A temporary ToggleButton only carries the tick colours for drawTickBox, which takes a
        // button as its source of colours.
        juce::ToggleButton tickOwner;
        tickOwner.setColour (juce::ToggleButton::tickColourId, Palette::light);
        tickOwner.setColour (juce::ToggleButton::tickDisabledColourId, Palette::grey);
        // Two enabled boxes 30 pixels square, at x 580 and 620; only the second (i == 1) is
        // ticked.
        for (int i = 0; i < 2; ++i)
            lookAndFeel.drawTickBox (g, tickOwner, 580.0f + 40.0f * (float) i, 390.0f, 30.0f, 30.0f, i == 1, true, false, false);

        {
            // The saved state restores the origin when the block ends, so later drawing goes back
            // to the gallery's own coordinates.
            juce::Graphics::ScopedSaveState state (g);
            g.setOrigin (20, 430);
            lookAndFeel.drawPopupMenuBackground (g, 220, 4 * 26);
            const char* items[] = { "Default", "Factory", "User", "Highlighted" };
            // Four 26-pixel rows inside a 104-pixel background: Default is ticked, Factory and
            // User get the sub-menu arrow, and Highlighted is drawn highlighted.
            for (int i = 0; i < 4; ++i)
                lookAndFeel.drawPopupMenuItem (g, { 0, i * 26, 220, 26 }, false, true, i == 3, i == 0, i == 1 || i == 2,
                                               items[i], {}, nullptr, nullptr);
        }
        {
            juce::Graphics::ScopedSaveState state (g);
            g.setOrigin (260, 440);
            lookAndFeel.drawTooltip (g, "Settings", 120, 30);
        }
        {
            // drawBubble needs a BubbleComponent; this local subclass fills in the two required
            // methods with a fixed 60x24 content size and empty content.
            struct Bubble : juce::BubbleComponent
            {
                void getContentSize (int& w, int& h) override { w = 60; h = 24; }
                void paintContent (juce::Graphics&, int, int) override {}
            } bubble;
            // The bubble's box spans 290..370 by 500..540 and its tip points at (330, 560), below
            // the box; the percentage text is drawn into the same box afterwards.
            lookAndFeel.drawBubble (g, bubble, { 330.0f, 560.0f }, { 290.0f, 500.0f, 80.0f, 40.0f });
            g.setColour (Palette::light);
            g.drawText ("57 %", 290, 500, 80, 40, juce::Justification::centred);
        }
    }

private:
    // Declared before every component that uses it, so it is constructed first and destroyed after
    // them.
    VxLookAndFeel lookAndFeel;
    juce::OwnedArray<juce::TextButton> textButtons;
    juce::OwnedArray<juce::ToggleButton> toggles;
    juce::OwnedArray<juce::ComboBox> combos;
    juce::OwnedArray<juce::Slider> sliders;
    juce::TableHeaderComponent header;
    // The ProgressBar holds a reference to this double, so it must be declared, and therefore
    // initialised, before bar.
    double progress = -1.0;
    juce::ProgressBar bar { progress };
};

// Indexed by the fxVisible value main gives each page (0 tuner, 1 home, 2 mod, 3 echo); used only
// to build file names.
const char* const pageNames[] = { "tuner", "home", "mod", "echo" };

// Takes a value in the parameter's own units and converts it to the normalised 0..1 form that
// setValueNotifyingHost expects, so a volume of -3.5 dB is passed as -3.5.
void setParameter (VxPluginAudioProcessor& processor, const juce::String& id, float value)
{
    auto* parameter = processor.apvts.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

// The amplifier panel at the default size in its three looks: channel 1, channel 2, switched off.
bool writeAmplifierShots (VxPluginAudioProcessor& processor, const juce::File& folder)
{
    // The saved size is set before the editor is created, giving the default 910x700 that the
    // other shots also use.
    processor.savedEditorWidth = 910;
    processor.savedEditorHeight = 700;
    // The unique_ptr owns the editor, so it is deleted when the function returns, before the
    // caller's processor goes out of scope.
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    auto* vxEditor = dynamic_cast<VxPluginAudioProcessorEditor*> (editor.get());
    if (vxEditor == nullptr)
        return false;

    struct Look { const char* name; float on, channel2; };
    bool ok = true;
    // Three looks: on with channel 1, on with channel 2, and off with channel 2 selected.
    for (const auto& look : { Look { "ch1", 1.0f, 0.0f }, Look { "ch2", 1.0f, 1.0f }, Look { "off", 0.0f, 1.0f } })
    {
        setParameter (processor, "isAmpOn", look.on);
        setParameter (processor, "ch1orCh2", look.channel2);
        // The same knob values are set for each look, so the three pictures differ only in the two
        // switches.
        setParameter (processor, "gain_1", 0.29f);
        setParameter (processor, "volume_1", -3.5f);
        setParameter (processor, "treble_1", 4.5f);
        setParameter (processor, "bass_2", -6.0f);
        pump (100);
        // The area is the union of the two amplifier plates grown by 10 pixels on every side, so
        // the picture shows the amplifier and a margin but not the rest of the editor.
        const auto area = vxEditor->ampPlates[0].getUnion (vxEditor->ampPlates[1]).expanded (10);
        // ok is combined with &=, so one failed file does not stop the remaining looks.
        ok &= writePng (editor->createComponentSnapshot (area, true, 1.0f),
                        folder.getChildFile (juce::String ("amplifier-") + look.name + ".png"));
    }
    return ok;
}

// The cabinet's import browser, open inside the editor on the Home page.
bool writeImportBrowserShot (VxPluginAudioProcessor& processor, const juce::File& folder)
{
    processor.savedEditorWidth = 910;
    processor.savedEditorHeight = 700;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    // fxVisible 1 is the Home page, matching "home" in the file name and in pageNames.
    setParameter (processor, "fxVisible", 1.0f);
    auto& cab = dynamic_cast<VxPluginAudioProcessorEditor&> (*editor).cabPanel;
    cab.importIRs();
    // 300 ms of message loop lets the browser opened by importIRs appear inside the editor before
    // the snapshot.
    pump (300);
    const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    // The browser is closed once the picture is taken, before the editor is destroyed on return.
    cab.fileChooser.reset();
    return writePng (image, folder.getChildFile ("editor-910x700-1-home-import.png"));
}

// A short cabinet response written as 24-bit PCM.
bool writeResponse (const juce::File& file)
{
    // 2400 samples, or 50 ms at 48 kHz: every seventh sample is 0.5 and the others -0.2, under a
    // decay of exp(-0.004·i); sample 0 is 0.5, sample 1 about -0.199, and the last about
    // 0.5·exp(-9.6), near 7e-5.
    std::vector<float> response (2400, 0.0f);
    for (size_t i = 0; i < response.size(); ++i)
        response[i] = (i % 7 == 0 ? 0.5f : -0.2f) * std::exp (-0.004f * (float) i);
    juce::WavAudioFormat wav;
    // Mono, 48 kHz, 24-bit, with no metadata and quality index 0; the writer is given the new
    // stream.
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file), 48000.0, 1, 24, {}, 0));
    const float* channels[] = { response.data() };
    // Returns false without writing if no writer could be made; the writer is destroyed on return,
    // which finishes the WAV header before any caller reads the file.
    return writer != nullptr && writer->writeFromFloatArrays (channels, 1, (int) response.size());
}

// The notice that importing `chosen` brings up, as the player sees it over the editor.
bool writeImportNotice (VxPluginAudioProcessor& processor, const juce::File& chosen, const juce::File& png)
{
    processor.savedEditorWidth = 910;
    processor.savedEditorHeight = 700;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    setParameter (processor, "fxVisible", 1.0f);
    auto& cab = dynamic_cast<VxPluginAudioProcessorEditor&> (*editor).cabPanel;
    // The chooser hook is replaced so that the import proceeds with `chosen`; capturing by value
    // keeps its own copy of the File.
    cab.chooseImportItem = [chosen] { return chosen; };
    cab.importIRs();
    pump (300);
    // A missing notice window counts as failure, and no picture is written.
    bool ok = cab.importNoticeWindow != nullptr;
    if (ok)
        ok = writePng (cab.importNoticeWindow->createComponentSnapshot (cab.importNoticeWindow->getLocalBounds(), true, 1.0f), png);
    // The notice is closed before the editor is destroyed on return.
    cab.importNoticeWindow.reset();
    return ok;
}

// The notice of a folder import that left out a file whose name is not UTF-8 (an old Latin-1 name).
bool writeImportNoticeShot (VxPluginAudioProcessor& processor, const juce::File& folder)
{
    // The pack folder is deleted and made again, so it holds only the files created below.
    const auto pack = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("Vintage Cabs");
    pack.deleteRecursively();
    pack.createDirectory();
    if (! writeResponse (pack.getChildFile ("Room 1.wav")))
        return false;
    // "Plate à la carte.wav" as Latin-1 bytes, made with the file system's own call.
    const auto latin1 = pack.getFullPathName().toStdString() + "/Plate \xe0 la carte.wav";
    // A failure in writing, copying or renaming returns false before any editor is made.
    if (! pack.getChildFile ("Room 1.wav").copyFileTo (pack.getChildFile ("plate.wav"))
        || ::rename (pack.getChildFile ("plate.wav").getFullPathName().toRawUTF8(), latin1.c_str()) != 0)
        return false;

    // The pack folder itself is the chosen item, so this shows the notice of a folder import.
    const bool ok = writeImportNotice (processor, pack, folder.getChildFile ("import-notice-not-utf8.png"));
    // The pack folder is removed whatever the result, through std::filesystem on the path's bytes.
    std::filesystem::remove_all (pack.getFullPathName().toStdString());
    return ok;
}

// The notice of a refused file, which says why: a response saved by a program writing to a pipe,
// whose header cannot give the length of its samples.
bool writeRefusedImportShot (VxPluginAudioProcessor& processor, const juce::File& folder)
{
    const auto piped = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("Cab 4x12.wav");
    juce::MemoryBlock bytes;
    if (! writeResponse (piped) || ! piped.loadFileAsData (bytes))
        return false;
    const auto* data = static_cast<const char*> (bytes.getData());
    // `at` is the offset of the first "data" tag; if none is found, it equals the file size.
    const auto at = std::search (data, data + bytes.getSize(), "data", "data" + 4) - data;
    // The tag and the four-byte size after it must lie inside the file; this also rejects the
    // not-found case, where `at` equals the size.
    if (at + 8 > (long) bytes.getSize())
        return false;
    // Fills with 0xff both the data chunk's size (the four bytes after its tag) and the RIFF size
    // at bytes 4..7, so the header gives no real length for the samples.
    for (int i = 0; i < 4; ++i)
        bytes[(size_t) at + 4 + (size_t) i] = bytes[4 + (size_t) i] = (char) 0xff;
    // && short-circuits, so no editor is made if rewriting the file fails; the file is deleted
    // afterwards either way.
    const bool ok = piped.replaceWithData (bytes.getData(), bytes.getSize())
                    && writeImportNotice (processor, piped, folder.getChildFile ("import-notice-reason.png"));
    piped.deleteFile();
    return ok;
}

// The dynamic-control and stage-mode overlays (and the command table) over the editor at its
// default size, with a few values that show their states.
bool writeOverlayShots (const juce::File& folder)
{
    // Unlike the other sets, this one makes its own processor, which lives until this function
    // returns.
    VxPluginAudioProcessor processor;
    processor.savedEditorWidth = 910;
    processor.savedEditorHeight = 700;
    std::unique_ptr<juce::AudioProcessorEditor> created (processor.createEditorIfNeeded());
    auto* editor = dynamic_cast<VxPluginAudioProcessorEditor*> (created.get());
    if (editor == nullptr)
        return false;

    // Same conversion as setParameter, on the local processor.
    const auto set = [&] (const char* id, float value)
    {
        auto* parameter = processor.apvts.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    };
    // Each picture waits 150 ms so that the parameter changes and clicks before it settle, then
    // captures the whole editor.
    const auto shot = [&] (const char* name)
    {
        pump (150);
        return writePng (editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f), folder.getChildFile (name));
    };

    set ("isDynControlOn", 1.0f);
    set ("dynBal", 0.7f);
    set ("dynSmooth", 0.3f);
    // Ten dynamic slots: slots 2, 5 and 8 (i % 3 == 2) are switched off, slots 1 and 3 get a lead
    // value of 4.5, and the others 0.8.
    for (int i = 0; i < 10; ++i)
    {
        set (("isDynOn_" + juce::String (i)).toRawUTF8(), i % 3 == 2 ? 0.0f : 1.0f);
        set (("dynLeadVal_" + juce::String (i)).toRawUTF8(), i == 1 || i == 3 ? 4.5f : 0.8f);
    }
    // The top bar's callback is called directly, as a press of its button would, to open the
    // overlay.
    editor->topBar.onShowDynControl();
    bool ok = shot ("overlay-dyncontrol-910x700.png");
    // The second picture shows the same overlay with its master switch off.
    set ("isDynControlOn", 0.0f);
    ok &= shot ("overlay-dyncontrol-off-910x700.png");
    // The overlay is hidden so that it does not lie under the stage-mode overlay in the next
    // pictures.
    editor->dynControl.setVisible (false);

    processor.loadSceneSlot (1);
    editor->topBar.onShowStageMode();
    ok &= shot ("overlay-stagemode-910x700.png");
    // A fixed LAN address, so the picture does not depend on the machine that made it.
    editor->stageMode.interfaceAddresses = [] { return juce::Array<juce::IPAddress> { juce::IPAddress ("127.0.0.1"), juce::IPAddress ("192.168.1.20") }; };
    // triggerClick posts the click asynchronously, so it takes effect during the pump inside the
    // next shot.
    editor->stageMode.settingsButton.triggerClick();
    ok &= shot ("overlay-stagemode-commands-910x700.png");
    // The overlay is hidden again before the editor is destroyed on return.
    editor->stageMode.setVisible (false);
    return ok;
}
} // namespace

// Exits with 2 when no folder is given, 1 if any picture or step failed, and 0 otherwise.
int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::cerr << "usage: tolven_ui_shots <output folder>\n";
        return 2;
    }
    // A relative argument is resolved against the working directory, while an absolute path is
    // used as it stands.
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    folder.createDirectory();

    // Start as an application so that JUCE's X error handlers are in place, then answer as a plug-in.
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
    // The initialiser sets up JUCE's GUI support for the whole run and shuts it down when main
    // returns.
    juce::ScopedJuceInitialiser_GUI gui;
    // The displays are read once while createInstance is still set, so display set-up has already
    // happened before any processor or editor is made.
    juce::Desktop::getInstance().getDisplays();
    juce::JUCEApplicationBase::createInstance = nullptr;

    // Each set starts from a fresh processor: the editor's first start loads the default preset, and
    // the pictures show what a player finds, unmarked, with none of another set's values.
    bool ok = true;
    {
        VxPluginAudioProcessor processor;
        ok &= writeAmplifierShots (processor, folder);
    }
    // The default size and a larger 1560x1200, each with its own fresh processor and editor.
    for (const auto& size : { juce::Point<int> { 910, 700 }, juce::Point<int> { 1560, 1200 } })
    {
        VxPluginAudioProcessor processor;
        processor.savedEditorWidth = size.x;
        processor.savedEditorHeight = size.y;
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
        // Past the load's settling time and the delay panel's first tick: what stays on screen.
        pump (1200);
        // fxVisible picks the page, for example "editor-1560x1200-2-mod.png" for page 2 at the
        // large size.
        for (int page = 0; page < 4; ++page)
        {
            setParameter (processor, "fxVisible", (float) page);
            pump (100);
            const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
            ok &= writePng (image, folder.getChildFile ("editor-" + juce::String (size.x) + "x" + juce::String (size.y)
                                                        + "-" + juce::String (page) + "-" + pageNames[page] + ".png"));
        }
        // The editor is destroyed explicitly while its processor still exists.
        editor.reset();
    }
    {
        VxPluginAudioProcessor processor;
        ok &= writeImportBrowserShot (processor, folder);
    }
    {
        VxPluginAudioProcessor processor;
        ok &= writeImportNoticeShot (processor, folder);
    }
    {
        VxPluginAudioProcessor processor;
        ok &= writeRefusedImportShot (processor, folder);
    }

    ok &= writeOverlayShots (folder);

    {
        // createComponentSnapshot paints the gallery directly, so no pump is needed before this
        // shot.
        Gallery gallery;
        ok &= writePng (gallery.createComponentSnapshot (gallery.getLocalBounds(), true, 1.0f),
                        folder.getChildFile ("look-and-feel.png"));
    }
    return ok ? 0 : 1;
}
