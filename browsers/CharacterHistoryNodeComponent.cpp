/*
 * Draws one card of a Character lineage and turns its three buttons into calls on the callbacks it
 * was given, always passing the row id with the node. The card's text comes from the node's own
 * fields first and then from its JSON payload, so a node that is missing a field still shows
 * something. Renaming happens in place: RENAME shows the editor and becomes SAVE, then Return or
 * SAVE commits and Escape cancels, and both paths hide the editor and lay the card out again. A
 * built-in node has rename and delete disabled and draws two fixed lines instead of family, IR and
 * blend.
 */
#include "browsers/CharacterHistoryNodeComponent.h"

#include "browsers/DialogSupport.h"
#include "look/Palette.h"
#include "look/TarnwhistleLookAndFeel.h"

using namespace tarnwhistle;

namespace
{
// Empty when the payload is not an object or lacks the key, because the missing property gives an
// empty var, whose string is empty.
juce::String payloadText(const juce::var& payload, const char* key)
{
    return payload.isObject() ? payload.getProperty(key, {}).toString() : juce::String();
}

// The node's field wins. An object payload then gives its "loaded_ir_name", even when that is
// empty, so "Unknown IR" shows only when the payload is no object at all.
juce::String irNameOf(const CharacterHistoryNode& node)
{
    if (node.loadedIrName.isNotEmpty())
        return node.loadedIrName;
    if (node.payload.isObject())
        return payloadText(node.payload, "loaded_ir_name");
    return "Unknown IR";
}

// Tries the field, then the payload's "blend_percent" text, then "blend_amount" read as a
// fraction: 0.42 gives roundToInt(42.0), shown as "42%". A missing or zero amount gives an empty
// string, which paint draws as "-".
juce::String blendOf(const CharacterHistoryNode& node)
{
    if (node.blendPercent.isNotEmpty())
        return node.blendPercent;
    if (!node.payload.isObject())
        return {};
    if (const auto percent = payloadText(node.payload, "blend_percent"); percent.isNotEmpty())
        return percent;
    const auto amount = static_cast<double>(node.payload.getProperty("blend_amount", 0.0));
    return amount > 0.0 ? juce::String(juce::roundToInt(amount * 100.0)) + "%" : juce::String();
}

// "base_character" comes before "family", and each is trimmed, so a value of only spaces counts as
// absent; with neither, the display name stands in.
juce::String familyOf(const CharacterHistoryNode& node)
{
    if (node.payload.isObject())
    {
        if (const auto base = payloadText(node.payload, "base_character").trim(); base.isNotEmpty())
            return base;
        if (const auto family = payloadText(node.payload, "family").trim(); family.isNotEmpty())
            return family;
    }
    return node.displayName;
}

// Clamps the height to what is left, so a short card takes only the remaining rows and a negative
// request takes none, instead of asking removeFromTop for more than the area holds.
juce::Rectangle<int> takeLine(juce::Rectangle<int>& area, int height)
{
    return area.removeFromTop(juce::jlimit(0, area.getHeight(), height));
}

void drawLine(juce::Graphics& g, juce::Rectangle<int> line, const juce::String& text, juce::Colour colour,
              float fontHeight, bool bold)
{
    g.setColour(colour);
    g.setFont(juce::Font(fontHeight, bold ? juce::Font::bold : juce::Font::plain));
    g.drawFittedText(text, line, juce::Justification::centredLeft, 1);
}
} // namespace

CharacterHistoryNodeComponent::CharacterHistoryNodeComponent(juce::String row, CharacterHistoryNode nodeToShow,
                                                             bool isSelectedNode, CharacterHistoryCallbacks cardCallbacks)
    : rowId(std::move(row)), node(std::move(nodeToShow)), selected(isSelectedNode),
      callbacks(std::move(cardCallbacks))
{
    // The built-in card's middle button reads LOCKED and, below, is disabled along with DELETE.
    setUpDialogButton(*this, selectButton, "SELECT");
    setUpDialogButton(*this, renameButton, node.isBuiltIn ? "LOCKED" : "RENAME");
    setUpDialogButton(*this, deleteButton, "DELETE");
    selectButton.setComponentID("selectButton");
    renameButton.setComponentID("renameButton");
    deleteButton.setComponentID("deleteButton");
    for (auto* button : {&selectButton, &renameButton, &deleteButton})
        button->getProperties().set(TarnwhistleLookAndFeel::compactActionRowProperty, true);
    renameButton.setEnabled(!node.isBuiltIn);
    deleteButton.setEnabled(!node.isBuiltIn);

    nameEditor.setComponentID("nameEditor");
    nameEditor.setColour(juce::TextEditor::backgroundColourId, fieldColour.withAlpha(0.98f));
    nameEditor.setColour(juce::TextEditor::textColourId, textColour.withAlpha(0.96f));
    nameEditor.setColour(juce::TextEditor::highlightColourId, accentColour.withAlpha(0.3f));
    nameEditor.setColour(juce::TextEditor::highlightedTextColourId, textColour);
    nameEditor.setColour(juce::CaretComponent::caretColourId, textColour.withAlpha(0.96f));
    nameEditor.setColour(juce::TextEditor::outlineColourId, accentColour.withAlpha(0.72f));
    nameEditor.setFont(juce::Font(13.0f, juce::Font::bold));
    nameEditor.setJustification(juce::Justification::centredLeft);
    nameEditor.onReturnKey = [this] { commitNodeRename(); };
    nameEditor.onEscapeKey = [this] { cancelRename(); };
    // Added hidden: resized shows it only while renaming is set.
    addChildComponent(nameEditor);

    selectButton.onClick = [this]
    {
        if (callbacks.onSelectNode)
            callbacks.onSelectNode(rowId, node);
    };
    // A second click while the editor is open acts as SAVE and commits the typed name.
    renameButton.onClick = [this]
    {
        if (node.isBuiltIn)
            return;
        if (renaming)
        {
            commitNodeRename();
            return;
        }
        renaming = true;
        nameEditor.setText(node.displayName, juce::dontSendNotification);
        renameButton.setButtonText("SAVE");
        // resized runs first because it is what makes the editor visible; focus can only be
        // grabbed once it is showing.
        resized();
        if (nameEditor.isShowing())
            nameEditor.grabKeyboardFocus();
        nameEditor.selectAll();
        repaint();
    };
    deleteButton.onClick = [this]
    {
        if (!node.isBuiltIn && callbacks.onDeleteNode)
            callbacks.onDeleteNode(rowId, node);
    };
}

CharacterHistoryNodeComponent::~CharacterHistoryNodeComponent() = default;

// Leaves node.displayName as it was, so the card draws its old name again.
void CharacterHistoryNodeComponent::cancelRename()
{
    renaming = false;
    renameButton.setButtonText("RENAME");
    nameEditor.setVisible(false);
    resized();
    repaint();
}

void CharacterHistoryNodeComponent::commitNodeRename()
{
    // Trimmed before the check, so a name of only spaces, or one equal to the current name, is
    // dropped without calling back.
    const auto text = nameEditor.getText().trim();
    renaming = false;
    renameButton.setButtonText("RENAME");
    nameEditor.setVisible(false);
    if (text.isNotEmpty() && text != node.displayName)
    {
        // The card's own copy takes the new name before the callback, so it repaints with that
        // name even if nothing rebuilds it.
        node.displayName = text;
        if (callbacks.onRenameNode)
            callbacks.onRenameNode(rowId, node, text);
    }
    resized();
    repaint();
}

void CharacterHistoryNodeComponent::resized()
{
    const auto w = getWidth();
    // Keeps 7 px above and below; the button row sits at the bottom, at most 15 high, and the
    // editor sits under a band as tall as a button, at most 16 high.
    const auto inner = juce::jmax(getHeight() - 14, 0);
    const auto buttonHeight = juce::jmin(inner, 15);

    const auto editorHeight = juce::jmax(juce::jmin(inner - buttonHeight, 18) - 2, 0);
    nameEditor.setBounds(12, 8 + buttonHeight, juce::jmax(w - 24, 0), editorHeight);
    nameEditor.setVisible(renaming);

    // The three buttons share the width left after 12 px margins on each side and two 6 px gaps
    // (36 px). Spare pixels go one each to the first buttons: a width of 254 leaves 218, so the
    // buttons are 73, 73 and 72.
    const auto available = juce::jmax(w - 36, 0);
    const auto base = available / 3;
    auto spare = available - base * 3;
    auto x = 12;
    const auto y = 7 + inner - buttonHeight;
    for (auto* button : {&selectButton, &renameButton, &deleteButton})
    {
        const auto width = base + (spare > 0 ? 1 : 0);
        spare = juce::jmax(0, spare - 1);
        button->setBounds(x, y, width, buttonHeight);
        x += width + 6;
    }
}

void CharacterHistoryNodeComponent::paint(juce::Graphics& g)
{
    const auto w = getWidth();
    const auto h = getHeight();
    drawBrowserPanel(g, getLocalBounds().toFloat(), selected ? accentColour : paletteWhite, 0.95f, 0.98f, false,
                     panelColour);
    g.setColour(selected ? accentColour.withAlpha(0.95f) : paletteWhite.withAlpha(0.88f));
    g.fillRoundedRectangle(8.0f, 0.0f, static_cast<float>(juce::jmax(w - 16, 0)),
                           static_cast<float>(juce::jmin(h, 2)), 1.0f);

    const auto inner = juce::jmax(h - 14, 0);
    // The text area stops 16 px short of the inner bottom, leaving that room to the buttons.
    juce::Rectangle<int> text(12, 7, juce::jmax(w - 24, 0), inner - juce::jmin(inner, 16));
    const auto nameLine = takeLine(text, 20);
    // While renaming, the name is left undrawn and the editor holds the text being typed.
    if (!renaming)
        drawLine(g, nameLine, node.displayName, textColour.withAlpha(0.98f), 14.4f, true);
    takeLine(text, 2);
    // A built-in node returns here, so blend, family and IR are never looked up for it.
    if (node.isBuiltIn)
    {
        drawLine(g, takeLine(text, 12), "BUILT-IN CHARACTER", paletteWhite.withAlpha(0.9f), 10.0f, true);
        takeLine(text, 1);
        drawLine(g, takeLine(text, 12), "No merged IR yet", paletteWhite.withAlpha(0.74f), 10.4f, false);
        return;
    }
    const auto blend = blendOf(node);
    drawLine(g, takeLine(text, 12), "CHARACTER  " + familyOf(node), paletteWhite.withAlpha(0.88f), 9.8f, true);
    takeLine(text, 1);
    drawLine(g, takeLine(text, 12), "IR  " + irNameOf(node), paletteWhite.withAlpha(0.96f), 10.6f, true);
    takeLine(text, 1);
    drawLine(g, takeLine(text, 12), "BLEND  " + (blend.isNotEmpty() ? blend : juce::String("-")),
             paletteWhite.withAlpha(0.92f), 10.2f, true);
}
