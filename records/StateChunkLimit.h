#pragma once

namespace tarnwhistle
{

/** The largest state chunk the processor takes; a real one is a few kilobytes.
    A scene holds one, so the scene store keeps to the same limit: a scene it
    saves, lists or loads is one the processor can read back. */
inline constexpr int maxStateChunkBytes = 1 << 20;

} // namespace tarnwhistle
