#include "fuzz/entries/FuzzEntries.h"
#include "fuzz/entries/ProcessorFuzzHost.h"

#include "library/DataRoot.h"
#include "records/FolderLister.h"

namespace tarnwhistle::fuzz
{

bool feedLegacyPreset(const std::uint8_t* data, std::size_t size)
{
    startFrameworkOnce();

    // Presets are converted once per processor, on its first look at the scenes:
    // each input gets an empty data folder and a processor of its own.
    const auto root = getDataDirectory();
    FolderLister::removeTree(root);
    const auto presets = root.getChildFile("Presets");
    presets.createDirectory();
    presets.getChildFile("Old Verse.tarnpreset").replaceWithData(data, size);

    SkelvaneAudioProcessor processor;
    bool accepted = false;
    for (const auto& scene : processor.getScenes())
    {
        accepted = processor.loadScene(scene.sceneId).wasOk() || accepted;
        processor.renameScene(scene.sceneId, "Renamed");
    }
    stateMustRestore(processor);
    sceneMustRestore(processor);
    return accepted;
}

} // namespace tarnwhistle::fuzz
