#pragma once

#include <utility>
#include <vector>

class SkelvaneAudioProcessor;

namespace tarnwhistle::test
{

/** Parameter values by id, in the parameters' own units. */
using ParameterSettings = std::vector<std::pair<const char*, float>>;

/** Sets each parameter as the host would; a test fails on an unknown id. */
void applySettings(SkelvaneAudioProcessor& processor, const ParameterSettings& settings);

} // namespace tarnwhistle::test
