/*
 * Puts a browser's content in a dialog window that owns both the content and its own
 * look-and-feel. The close button and Escape both close it through dismissDialogWindowItself.
 * makeBrowserDialogWindow builds one, centres it at its current size and leaves showing it to the
 * caller.
 */
#include "browsers/BrowserDialogWindow.h"

#include "browsers/DialogSupport.h"
#include "look/Palette.h"
#include "look/TarnwhistleLookAndFeel.h"

BrowserDialogWindow::BrowserDialogWindow(const juce::String& title, std::unique_ptr<juce::Component> content)
    : juce::DialogWindow(title, tarnwhistle::panelColour, true, true),
      lookAndFeel(std::make_unique<TarnwhistleLookAndFeel>())
{
    setLookAndFeel(lookAndFeel.get());
    setUsingNativeTitleBar(false);
    setTitleBarButtonsRequired(juce::DocumentWindow::closeButton, false);
    setResizable(false, false);
    // The window takes ownership of the content, and true makes the window resize to fit whenever
    // the content changes size.
    setContentOwned(content.release(), true);
}

BrowserDialogWindow::~BrowserDialogWindow()
{
    // The content draws with this window's look-and-feel until here.
    clearContentComponent();
    setLookAndFeel(nullptr);
}

void BrowserDialogWindow::closeButtonPressed()
{
    tarnwhistle::dismissDialogWindowItself(*this);
}

bool BrowserDialogWindow::escapeKeyPressed()
{
    // Hidden alone, a window would keep its timer polling the processor.
    tarnwhistle::dismissDialogWindowItself(*this);
    // Returning true marks Escape as handled.
    return true;
}

std::unique_ptr<BrowserDialogWindow> makeBrowserDialogWindow(const juce::String& title,
                                                             std::unique_ptr<juce::Component> content,
                                                             juce::Component* centreAround)
{
    auto window = std::make_unique<BrowserDialogWindow>(title, std::move(content));
    window->centreAroundComponent(centreAround, window->getWidth(), window->getHeight());
    return window;
}
