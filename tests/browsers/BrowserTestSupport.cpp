/*
 * Helpers shared by the browser tests. They build library entries and history events and store
 * them in the data directory, record card callbacks as text lines, and find labels and press
 * buttons as a user would. They also check whether a label's text fits its box, save component
 * pictures as PNG files, and stop X errors from ending the test program.
 */
#include "tests/browsers/BrowserTestSupport.h"

#include "library/DataRoot.h"
#include "library/LibraryStore.h"
#include "look/TarnwhistleLookAndFeel.h"
#include "tests/support/MessageLoop.h"

#include <set>

#include <dlfcn.h>

namespace tarnwhistle::test
{

// Every call makes a new random dnaId, so entries with the same name stay distinct. Creation and
// update times are equal, and the profile is marked valid with a fixed predelay and width.
LibraryEntry makeEntry(const juce::String& name, const juce::String& family, LibraryEntryStatus status,
                       juce::int64 updatedAt, float confidence, float decaySeconds, bool favourite)
{
    LibraryEntry entry;
    entry.dnaId = juce::Uuid().toDashedString();
    entry.name = name;
    entry.family = family;
    entry.status = status;
    entry.createdAt = updatedAt;
    entry.updatedAt = updatedAt;
    entry.sourceName = name + ".wav";
    entry.favorite = favourite;
    entry.profile.valid = true;
    entry.profile.familyName = family;
    entry.profile.analysisConfidence = confidence;
    entry.profile.decaySeconds = decaySeconds;
    entry.profile.predelayMs = 12.5f;
    entry.profile.width = 0.8f;
    entry.profile.analysisNotes = family + " space";
    return entry;
}

void seedLibrary(const juce::Array<LibraryEntry>& entries)
{
    // Opens a store on the data directory for this call. Each save also updates the index, and the
    // first failure stops the loop and names the entry.
    LibraryStore store(getDataDirectory());
    for (const auto& entry : entries)
        ASSERT_TRUE(store.saveEntryAndIndex(entry).wasOk()) << entry.name;
}

void seedHistory(const juce::Array<LibraryHistoryEvent>& events)
{
    LibraryStore store(getDataDirectory());
    for (const auto& event : events)
        ASSERT_TRUE(store.appendHistoryEvent(event).wasOk());
}

// The lambdas keep a reference to calls, so the vector must outlive the returned callbacks. The
// favourite flag is written as 0 or 1.
DexCardComponent::Callbacks recordingCallbacks(std::vector<std::string>& calls)
{
    DexCardComponent::Callbacks callbacks;
    const auto log = [&calls](juce::String line) { calls.push_back(line.toStdString()); };
    callbacks.onActivate = [log](const juce::String& id) { log("activate " + id); };
    callbacks.onSetFavourite = [log](const juce::String& id, bool on) { log("favourite " + id + " " + juce::String(int(on))); };
    callbacks.onRename = [log](const juce::String& id, const juce::String& name) { log("rename " + id + " " + name); };
    callbacks.onExport = [log](const juce::String& id, const juce::String& name) { log("export " + id + " " + name); };
    callbacks.onShowHistory = [log](const juce::String& id, const juce::String& name) { log("history " + id + " " + name); };
    callbacks.onApprove = [log](const juce::String& id) { log("approve " + id); };
    callbacks.onRemove = [log](const juce::String& id) { log("remove " + id); };
    callbacks.onRestore = [log](const juce::String& id) { log("restore " + id); };
    return callbacks;
}

// findChild throws when no label has the ID, which fails the calling test.
juce::String labelText(juce::Component& root, const juce::String& labelId)
{
    return findChild<juce::Label>(root, labelId).getText();
}

void click(juce::Button& button)
{
    // A click is attempted only when it could really be made: the button is enabled, visible, has
    // a non-empty size and has an onClick set. It then runs onClick directly.
    if (button.isEnabled() && button.isVisible() && !button.getBounds().isEmpty() && button.onClick)
        button.onClick();
}

bool labelTextFits(const juce::Label& label)
{
    const auto font = label.getFont();
    const auto area = label.getBorderSize().subtractedFrom(label.getLocalBounds());
    // The number of whole text lines the box height holds, at least one. For example, a 40 px high
    // area with a 14 px font holds 2.
    const auto linesThatFit = juce::jmax(1, static_cast<int>(static_cast<float>(area.getHeight()) / font.getHeight()));
    int linesNeeded = 0;
    // Each paragraph is wrapped on its own and counts at least one line, so an empty line of text
    // still takes up a row.
    for (const auto& paragraph : juce::StringArray::fromLines(label.getText()))
    {
        juce::AttributedString text;
        text.append(paragraph, font);
        text.setWordWrap(juce::AttributedString::byWord);
        juce::TextLayout layout;
        layout.createLayout(text, static_cast<float>(area.getWidth()));
        linesNeeded += juce::jmax(1, layout.getNumLines());
        // A single word wider than the box cannot wrap at all.
        if (layout.getWidth() > static_cast<float>(area.getWidth()) + 0.5f)
            return false;
    }
    return linesNeeded <= linesThatFit;
}

// Lays the text out as label drawing does: with the look-and-feel's font and border, no more lines
// than the height holds, and squeezing down to the minimum horizontal scale. It then counts the
// distinct baselines of the visible glyphs. The const_cast exists only because those look-and-feel
// getters take a non-const Label.
int linesDrawn(const juce::Label& label)
{
    auto& look = label.getLookAndFeel();
    auto& drawn = const_cast<juce::Label&>(label);
    const auto font = look.getLabelFont(drawn);
    const auto area = look.getLabelBorderSize(drawn).subtractedFrom(label.getLocalBounds()).toFloat();
    juce::GlyphArrangement arrangement;
    arrangement.addFittedText(font, label.getText(), area.getX(), area.getY(), area.getWidth(),
                              area.getHeight(), label.getJustificationType(),
                              juce::jmax(1, static_cast<int>(area.getHeight() / font.getHeight())),
                              label.getMinimumHorizontalScale());
    std::set<float> baselines;
    for (int i = 0; i < arrangement.getNumGlyphs(); ++i)
        if (!arrangement.getGlyph(i).isWhitespace())
            baselines.insert(arrangement.getGlyph(i).getBaselineY());
    return static_cast<int>(baselines.size());
}

juce::StringArray labelsCutOff(juce::Component& root)
{
    juce::StringArray cut;
    // A std::function so that the lambda can call itself. Labels whose parent is a ComboBox are
    // skipped, and every child is searched further down whether or not it is a label.
    std::function<void(juce::Component&)> visit = [&](juce::Component& parent)
    {
        for (auto* child : parent.getChildren())
        {
            if (auto* label = dynamic_cast<juce::Label*>(child);
                label != nullptr && label->isVisible() && label->getText().isNotEmpty() &&
                dynamic_cast<juce::ComboBox*>(&parent) == nullptr && !labelTextFits(*label))
                cut.add(label->getComponentID() + ": " + label->getText());
            visit(*child);
        }
    };
    visit(root);
    return cut;
}

juce::StringArray namesIn(const juce::Array<LibraryEntry>& entries)
{
    juce::StringArray names;
    for (const auto& entry : entries)
        names.add(entry.name);
    return names;
}

juce::Image windowPicture(juce::Component& component)
{
    // A content not in its window paints with the look its window would give it.
    TarnwhistleLookAndFeel look;
    // The borrowed look is a local, so it is taken off again before returning; otherwise the
    // component would keep a pointer to a destroyed look.
    const auto borrowLook = component.getParentComponent() == nullptr;
    if (borrowLook)
        component.setLookAndFeel(&look);
    const auto image = component.createComponentSnapshot(component.getLocalBounds(), true, 1.0f);
    if (borrowLook)
        component.setLookAndFeel(nullptr);
    return image;
}

void saveSnapshot(juce::Component& component, const juce::String& name)
{
    // Pictures are written only when this variable holds an absolute path; otherwise the call does
    // nothing.
    const auto folder = juce::SystemStats::getEnvironmentVariable("TARNWHISTLE_SNAPSHOT_DIR", {});
    if (folder.isEmpty() || !juce::File::isAbsolutePath(folder))
        return;
    const juce::File directory(folder);
    directory.createDirectory();
    const auto image = windowPicture(component);
    auto file = directory.getChildFile(name + ".png");
    // FileOutputStream appends to an existing file, so the old picture is deleted first.
    file.deleteFile();
    juce::FileOutputStream stream(file);
    juce::PNGImageFormat png;
    ASSERT_TRUE(stream.openedOk() && png.writeImageToStream(image, stream));
}

namespace
{
// Returns 0 for any error, which lets Xlib carry on; the two parameters stand in for Xlib's
// display and error event pointers.
int ignoreXError(void*, void*)
{
    return 0;
}
} // namespace

DesktopWindows::DesktopWindows()
{
    // Without a DISPLAY there is no X server and nothing to set up.
    if (juce::SystemStats::getEnvironmentVariable("DISPLAY", {}).isEmpty())
        return;
    // Opens the framework's X connection, loading the X library.
    juce::ignoreUnused(juce::Desktop::getInstance().getDisplays().getPrimaryDisplay());

    // A plug-in leaves X errors to its host, and a host does not die of them:
    // without a window manager the framework asks for properties no one has
    // defined, and a window manager of another test program coming or going
    // turns window ids stale. Xlib's own handler would end the program.
    if (auto* library = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD))
    {
        using Handler = int (*)(void*, void*);
        using SetHandler = Handler (*)(Handler);
        // The library was found with RTLD_NOLOAD, so it is the copy the framework has already
        // loaded, and the handler goes where the framework's X calls report errors.
        if (auto* setHandler = reinterpret_cast<SetHandler>(dlsym(library, "XSetErrorHandler")))
            setHandler(ignoreXError);
        // This drops only the reference dlopen just added; the framework's own load keeps the
        // library in memory.
        dlclose(library);
    }
}

} // namespace tarnwhistle::test
