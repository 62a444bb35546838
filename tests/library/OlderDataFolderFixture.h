#pragma once

#include "library/LegacyDataMigration.h"
#include "library/RecordIds.h"
#include "tests/library/FrozenClock.h"
#include "tests/library/LibraryFixture.h"
#include "tests/support/OverlongNames.h"

#include <functional>
#include <map>
#include <string>

namespace tarnwhistle::test
{

/** Every name below top (raw bytes, links not followed), relative to it, with
    its kind, mode and contents: what "left as it was" means for a folder. */
std::map<std::string, std::string> treeSnapshot(const juce::File& top);

/** The same for the regular files below top alone: their modes and contents,
    to compare a copy with what it was made from. */
std::map<std::string, std::string> regularFiles(const juce::File& top);

/** A little over the copy's retry wait from now. */
FrozenMoment aMinuteFromNow();

/** Runs body in a child process whose clocks read aMinuteFromNow, as a store
    operation a minute on would; the child's exit code is body's result. */
int aMinuteLater(const std::function<int()>& body);

/** An older data folder holding one library entry, one scene and a loose file. */
class OlderDataFolder : public LibraryFixture
{
protected:
    juce::String legacyEntryId = createRecordId();

    void SetUp() override;

    void expectMigrated() const;

    /** Nothing of the copy's own is left in the root or beside it. */
    void expectNoCopyInTheWay() const;
};

} // namespace tarnwhistle::test
