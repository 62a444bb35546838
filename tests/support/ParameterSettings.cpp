/*
 * Applies id/value pairs to the processor's parameters in list order, converting each plain value
 * to the 0-to-1 range first.
 */
#include "tests/support/ParameterSettings.h"

#include "plugin/SkelvaneAudioProcessor.h"

#include <gtest/gtest.h>

namespace tarnwhistle::test
{

void applySettings(SkelvaneAudioProcessor& processor, const ParameterSettings& settings)
{
    for (const auto& [id, value] : settings)
    {
        auto* parameter = processor.parameters.getParameter(id);
        // ASSERT returns from this function only, so later settings are skipped while the caller
        // goes on.
        ASSERT_NE(parameter, nullptr) << id;
        parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
    }
}

} // namespace tarnwhistle::test
