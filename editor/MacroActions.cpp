/*
 * Defines the five editor macros as lists of parameter steps and applies them to the parameter
 * tree. macroSteps builds the list for an index from nudge and switchOn; runMacroSteps walks it in
 * order, and runStep reads each parameter's current value afresh, so later steps see what earlier
 * ones left. Ids missing from the tree are skipped.
 */
#include "editor/MacroActions.h"

#include "plugin/ParameterIds.h"

namespace tarnwhistle
{
namespace
{
namespace Id = ParameterIds;

MacroStep nudge(const char* id, float delta)
{
    // Every nudge clamps to the parameter's whole range.
    struct Range
    {
        const char* id;
        float low, high;
    };
    static const Range ranges[] = {
        {Id::distance, 0.0f, 20.0f}, {Id::predelayMs, 0.0f, 120.0f}, {Id::output, -18.0f, 18.0f},
        {Id::clarity, -1.0f, 1.0f},  {Id::transient, -1.0f, 1.0f},   {Id::msBalance, -1.0f, 1.0f},
    };
    for (const auto& range : ranges)
        if (juce::String(range.id) == id)
            return {id, delta, range.low, range.high, false};
    return {id, delta, 0.0f, 1.0f, false};
}

MacroStep switchOn(const char* id)
{
    return {id, 0.0f, 0.0f, 1.0f, true};
}

void runStep(juce::AudioProcessorValueTreeState& tree, const MacroStep& step)
{
    auto* parameter = tree.getParameter(step.parameterId);
    if (parameter == nullptr)
        return;

    // A switch is set to the top of its normalised range; a nudge converts to real units, adds the
    // delta, clamps and converts back. Example: distance 10 with delta 1.6 becomes 11.6, while
    // distance 19 stops at 20.
    float normalised = 1.0f;
    if (!step.switchOn)
    {
        const auto value = parameter->convertFrom0to1(parameter->getValue()) + step.delta;
        normalised = parameter->convertTo0to1(juce::jlimit(step.low, step.high, value));
    }
    // Each step is its own begin, set and end gesture, so the host records it as a separate
    // change.
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost(normalised);
    parameter->endChangeGesture();
}
} // namespace

juce::Array<MacroStep> macroSteps(int index)
{
    // Indices follow the order of the macro button labels; any other index gives an empty list,
    // and runMacroSteps then does nothing.
    switch (index)
    {
    case 0: // BACK IT UP
        return {nudge(Id::distance, 1.6f),    nudge(Id::spaceSize, 0.08f), nudge(Id::clarity, -0.12f),
                nudge(Id::transient, -0.10f), nudge(Id::predelayMs, 5.0f), nudge(Id::earlyLevel, -0.04f),
                nudge(Id::lateLevel, 0.06f),  nudge(Id::mix, 0.04f)};
    case 1: // STEP CLOSER
        return {nudge(Id::distance, -1.4f),   nudge(Id::clarity, 0.15f),    nudge(Id::transient, 0.14f),
                nudge(Id::density, -0.04f),   nudge(Id::predelayMs, -4.0f), nudge(Id::earlyLevel, 0.08f),
                nudge(Id::lateLevel, -0.04f), nudge(Id::width, -0.05f),     nudge(Id::mix, -0.04f),
                switchOn(Id::earlyEnabled)};
    case 2: // FUSE DNA (after the DNA is applied)
        return {nudge(Id::morph, 0.24f),  nudge(Id::spaceSize, 0.06f), nudge(Id::density, 0.07f),
                nudge(Id::width, 0.05f),  nudge(Id::lateLevel, 0.08f), nudge(Id::mix, 0.03f),
                switchOn(Id::lateEnabled)};
    case 3: // OPEN IT WIDE
        return {nudge(Id::width, 0.18f),     nudge(Id::msBalance, -0.12f),  nudge(Id::spaceSize, 0.08f),
                nudge(Id::predelayMs, 2.5f), nudge(Id::earlyLevel, -0.04f), nudge(Id::lateLevel, 0.10f),
                nudge(Id::mix, 0.03f),       switchOn(Id::lateEnabled)};
    case 4: // FOCUS LOCK
        return {nudge(Id::distance, -0.6f),   nudge(Id::spaceSize, -0.12f), nudge(Id::density, -0.06f),
                nudge(Id::clarity, 0.10f),    nudge(Id::transient, 0.08f),  nudge(Id::predelayMs, -3.0f),
                nudge(Id::lateLevel, -0.08f), nudge(Id::width, -0.10f),     nudge(Id::mix, -0.06f),
                nudge(Id::output, -0.4f)};
    default:
        return {};
    }
}

void runMacroSteps(juce::AudioProcessorValueTreeState& tree, int index)
{
    for (const auto& step : macroSteps(index))
        runStep(tree, step);
}

} // namespace tarnwhistle
