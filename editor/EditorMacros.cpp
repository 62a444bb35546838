#include "editor/MacroActions.h"
#include "editor/SkelvaneAudioProcessorEditor.h"
#include "plugin/SkelvaneAudioProcessor.h"

void SkelvaneAudioProcessorEditor::applyMacro(int index)
{
    // FUSE DNA first takes on what the loaded IR measured, then nudges from there.
    if (index == 2 && audioProcessor.hasImportedIrProfile())
        audioProcessor.applyActiveDnaToParameters();

    tarnwhistle::runMacroSteps(audioProcessor.parameters, index);

    refreshLibrarySummary();
    refreshLoadedIrPanel();
    refreshMorphCaption();
}
