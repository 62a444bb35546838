#pragma once

#include "plugin/SkelvaneAudioProcessor.h"

namespace tarnwhistle::fuzz
{

/** The framework, started once and kept until the process ends: destroying it
    among the framework's own statics at exit would free its shutdown list twice. */
void startFrameworkOnce();

/** Saves the processor's state and restores it again. Aborts when the chunk the
    processor just wrote is one its own gate refuses, or when taking it back
    moves any parameter: a host would lose the session, or part of the sound,
    on reload. */
void stateMustRestore(SkelvaneAudioProcessor& processor);

/** Saves the processor's state as a scene and loads that scene again. Aborts
    when a scene the processor saved is not listed, does not load or loads with
    other parameter values. */
void sceneMustRestore(SkelvaneAudioProcessor& processor);

} // namespace tarnwhistle::fuzz
