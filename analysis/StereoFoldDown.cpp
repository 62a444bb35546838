#include "analysis/StereoFoldDown.h"

#include "analysis/SplitChannelRole.h"

namespace tarnwhistle
{

namespace
{
SplitRoleGains foldGains(int channel) noexcept
{
    if (channel < 8)
        return splitRoleGains(channel);

    // Channels past a 7.1 layout have no known position: spread them lightly,
    // alternating sides so that neither side gathers them all.
    return (channel % 2 == 0) ? SplitRoleGains{0.25f, 0.1f} : SplitRoleGains{0.1f, 0.25f};
}
} // namespace

juce::AudioBuffer<float> foldDownToStereo(const juce::AudioBuffer<float>& buffer)
{
    const auto channels = buffer.getNumChannels();
    const auto length = buffer.getNumSamples();

    if (channels == 1 || channels == 2)
        return buffer;

    if (channels < 1)
    {
        juce::AudioBuffer<float> silent(1, length);
        silent.clear();
        return silent;
    }

    juce::AudioBuffer<float> stereo(2, length);
    stereo.clear();

    for (int ch = 0; ch < channels; ++ch)
    {
        const auto gains = foldGains(ch);
        stereo.addFrom(0, 0, buffer, ch, 0, length, gains.left);
        stereo.addFrom(1, 0, buffer, ch, 0, length, gains.right);
    }

    return stereo;
}

} // namespace tarnwhistle
