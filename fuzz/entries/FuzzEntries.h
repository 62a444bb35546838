#pragma once

#include <cstddef>
#include <cstdint>

namespace tarnwhistle::fuzz
{

/** Each returns whether the input was taken as sound (the seeds are); hostile
    input must be refused cleanly, never crash, hang or flood memory. */

/** Restores the bytes as a host state chunk into the processor, then saves and
    restores once more: what was taken is written again in a form that is
    taken, with the same parameter values. */
bool feedStateChunk(const std::uint8_t* data, std::size_t size);

/** Writes the bytes to a file named after their format (.wav, .aif or .flac, from
    the first bytes) and reads it as an impulse response. */
bool feedIrFile(const std::uint8_t* data, std::size_t size);

/** Reads the bytes as every kind of store and import file: library entry,
    history, profile, scene and Character. */
bool feedStoreJson(const std::uint8_t* data, std::size_t size);

/** Writes the bytes as a scene, a stored Character and a Character export, then
    drives the processor's own actions on them: list, load, rename, activate and
    import. Then saves and restores the state, and saves it as a scene and loads
    that again, each with the same parameter values. */
bool feedSceneActions(const std::uint8_t* data, std::size_t size);

/** Writes the bytes as a legacy preset in an empty data folder; a fresh processor
    converts it into a scene, which is listed, loaded and renamed. Then the
    state goes round as in feedSceneActions. */
bool feedLegacyPreset(const std::uint8_t* data, std::size_t size);

} // namespace tarnwhistle::fuzz
