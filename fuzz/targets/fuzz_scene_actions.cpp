/*
 * A libFuzzer target that sets a temporary home once, then hands each input to feedSceneActions
 * and ignores its result.
 */
#include "fuzz/entries/FuzzEntries.h"
#include "fuzz/entries/FuzzEnvironment.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    tarnwhistle::fuzz::useTemporaryHome();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static_cast<void>(tarnwhistle::fuzz::feedSceneActions(data, size));
    return 0;
}
