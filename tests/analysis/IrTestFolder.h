#pragma once

#include "records/FolderLister.h"

#include <juce_core/juce_core.h>

namespace tarnwhistle::test
{

/** A fresh, empty folder under the temporary directory, deleted with its
    contents when the object goes. */
class IrTestFolder
{
public:
    IrTestFolder()
        : root(juce::File::getSpecialLocation(juce::File::tempDirectory)
                   .getChildFile("tarnwhistle-ir-test-" + juce::Uuid().toString()))
    {
        root.createDirectory();
    }

    ~IrTestFolder() { FolderLister::removeTree(root); }

    IrTestFolder(const IrTestFolder&) = delete;
    IrTestFolder& operator=(const IrTestFolder&) = delete;

    juce::File file(const juce::String& relativePath) const { return root.getChildFile(relativePath); }
    const juce::File& folder() const noexcept { return root; }

private:
    juce::File root;
};

} // namespace tarnwhistle::test
