// The processor's editor factory lives with the editor, so the processor's own
// sources never depend on any window code.
#include "editor/SkelvaneAudioProcessorEditor.h"
#include "plugin/SkelvaneAudioProcessor.h"

juce::AudioProcessorEditor* SkelvaneAudioProcessor::createEditor()
{
    return new SkelvaneAudioProcessorEditor(*this);
}
