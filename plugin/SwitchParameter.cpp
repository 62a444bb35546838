#include "plugin/SwitchParameter.h"

namespace tarnwhistle
{

void SwitchParameter::valueChanged(bool)
{
    // Called from setValue right after it stored the value as it came, before
    // any listener is told of it, so the listeners read the step. Storing the
    // step comes back here once with an exact value and stops there. setValue
    // may run on the audio thread: nothing here allocates or takes a lock.
    auto& parameter = static_cast<juce::AudioProcessorParameter&>(*this);
    const auto raw = parameter.getValue();
    if (raw != 0.0f && raw != 1.0f)
        parameter.setValue(raw >= 0.5f ? 1.0f : 0.0f);
}

} // namespace tarnwhistle
