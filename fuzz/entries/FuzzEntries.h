#pragma once

#include <cstddef>
#include <cstdint>

namespace tarnwhistle::fuzz
{

/** Restores the bytes as a host state chunk into a fresh processor, then saves
    and restores once more. */
void feedStateChunk(const std::uint8_t* data, std::size_t size);

/** Writes the bytes to a file named after their format (.wav, .aif or .flac, from
    the first bytes) and reads it as an impulse response. */
void feedIrFile(const std::uint8_t* data, std::size_t size);

/** Reads the bytes as every kind of store and import file: library entry,
    history, profile, scene and Character. */
void feedStoreJson(const std::uint8_t* data, std::size_t size);

} // namespace tarnwhistle::fuzz
