#include "plugin/engine/EngineProfileView.h"

#include "records/SafeNumbers.h"

namespace tarnwhistle
{

namespace
{
EarlyTap sanitisedTap(const EarlyTap& tap) noexcept
{
    return {sanitised(tap.delayMs, 0.0f, ProfileLimits::maxTapDelayMs), sanitised(tap.gain, 0.0f, 1.0f),
            sanitised(tap.pan, -1.0f, 1.0f), sanitised(tap.width, 0.0f, 1.0f),
            sanitised(tap.diffusion, 0.0f, 1.0f)};
}

EnvelopePoint sanitisedPoint(const EnvelopePoint& point) noexcept
{
    return {sanitised(point.timeMs, 0.0f, ProfileLimits::maxEnvelopeTimeMs),
            sanitised(point.levelDb, ProfileLimits::minEnvelopeLevelDb, ProfileLimits::maxEnvelopeLevelDb)};
}
} // namespace

EngineProfileView makeEngineProfileView(const DnaProfile& profile, float blend)
{
    EngineProfileView view;
    if (!profile.valid)
        return view;

    view.valid = true;
    view.blend = sanitised(blend, 0.0f, 1.0f);
    view.blendSource = makeProfileBlendSource(profile);

    // Resampling reads at most twenty taps of any list, so a long list costs
    // nothing; the ten results are made safe and tidied again (a no-op for taps
    // that were in range to begin with).
    if (!profile.earlyTaps.empty())
    {
        view.hasEarlyTaps = true;
        view.resampledEarlyTaps = resampleEarlyTaps(profile.earlyTaps);
        for (auto& tap : view.resampledEarlyTaps)
            tap = sanitisedTap(tap);
        tidyEarlyTaps(view.resampledEarlyTaps);
    }

    // A longer envelope is thinned evenly, keeping its first and last point.
    const auto& envelope = profile.tailStructure.envelope;
    const auto count = static_cast<int>(envelope.size());
    const auto kept = std::min(count, ProfileLimits::maxEnvelopePoints);
    for (int k = 0; k < kept; ++k)
    {
        const auto source = (count == kept)
                                ? k
                                : static_cast<int>(std::llround(static_cast<double>(k) * (count - 1) /
                                                                static_cast<double>(kept - 1)));
        view.envelope[static_cast<std::size_t>(k)] =
            sanitisedPoint(envelope[static_cast<std::size_t>(source)]);
    }
    view.envelopeCount = kept;

    const auto& tail = profile.tailStructure;
    view.lowRt = sanitised(tail.lowRt, 0.0f, ProfileLimits::maxBandDecaySeconds);
    view.midRt = sanitised(tail.midRt, 0.0f, ProfileLimits::maxBandDecaySeconds);
    view.highRt = sanitised(tail.highRt, 0.0f, ProfileLimits::maxBandDecaySeconds);
    view.stereoWidth = sanitised(tail.stereoWidth, 0.0f, 1.0f);
    view.modulationHint = sanitised(tail.modulationHint, 0.0f, 1.0f);
    return view;
}

} // namespace tarnwhistle
