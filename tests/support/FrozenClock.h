#pragma once

namespace tarnwhistle::test
{

/** The readings of the clocks that a generator seeded from the time could use. */
struct FrozenMoment
{
    long realtimeSeconds = 0, realtimeNanoseconds = 0;
    long monotonicSeconds = 0, monotonicNanoseconds = 0;

    /** The clocks' readings now. */
    static FrozenMoment now();
};

/** From now on, in this process, every reading of the system's clocks gives
    this moment. Meant for forked children that must act at one instant: each
    freezes at the moment the parent took, so every clock-seeded value they
    make is made at the same time. */
void freezeClocksAt(const FrozenMoment& moment);

} // namespace tarnwhistle::test
