#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace tarnwhistle
{

/** A copy of a mono or stereo buffer, or a multichannel buffer mixed down to
    stereo with the loudspeaker gains of its first eight channels. */
juce::AudioBuffer<float> foldDownToStereo(const juce::AudioBuffer<float>& buffer);

} // namespace tarnwhistle
