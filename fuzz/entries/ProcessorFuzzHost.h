#pragma once

#include "plugin/SkelvaneAudioProcessor.h"

namespace tarnwhistle::fuzz
{

/** The framework, started once and kept until the process ends: destroying it
    among the framework's own statics at exit would free its shutdown list twice. */
void startFrameworkOnce();

/** Saves the processor's state and restores it again; aborts when the chunk the
    processor just wrote is one its own gate refuses, since a host would then
    lose the whole session on reload. */
void stateMustRestore(SkelvaneAudioProcessor& processor);

} // namespace tarnwhistle::fuzz
