#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class TarnwhistleLookAndFeel;

/** A browser window: top-level, not modal, no native title bar, not resizable,
    only a close button of its own. It owns its content and its look-and-feel,
    so it never draws with one that belongs to a window already gone. Its close
    button and Escape close it for good: hidden at once, deleted on the next
    pass of the message loop. */
class BrowserDialogWindow : public juce::DialogWindow
{
public:
    BrowserDialogWindow(const juce::String& title, std::unique_ptr<juce::Component> content);
    ~BrowserDialogWindow() override;

    void closeButtonPressed() override;

protected:
    bool escapeKeyPressed() override;

private:
    std::unique_ptr<TarnwhistleLookAndFeel> lookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(BrowserDialogWindow)
};

/** Builds a browser window around its content, centred on a component when one
    is given; not yet shown. */
std::unique_ptr<BrowserDialogWindow> makeBrowserDialogWindow(const juce::String& title,
                                                             std::unique_ptr<juce::Component> content,
                                                             juce::Component* centreAround);
