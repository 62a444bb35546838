#include "library/RecordIds.h"

#include <array>
#include <cerrno>
#include <cstdint>

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

namespace tarnwhistle
{

namespace
{
bool isLowerHex(juce::juce_wchar c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

bool isLowerHexRun(const juce::String& text, int start, int length)
{
    for (int i = start; i < start + length; ++i)
        if (!isLowerHex(text[i]))
            return false;
    return true;
}

bool readWhole(int fd, std::uint8_t* data, std::size_t numBytes)
{
    while (numBytes > 0)
    {
        const auto got = ::read(fd, data, numBytes);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        data += got;
        numBytes -= static_cast<std::size_t>(got);
    }
    return true;
}

/** Bytes from the system's random source. Ids made in processes forked from one
    parent, or in the same microsecond, must never meet, which a generator
    seeded from the clock and the process cannot promise. */
void fillWithSystemRandom(std::uint8_t* data, std::size_t numBytes)
{
    auto* next = data;
    auto left = numBytes;
    while (left > 0)
    {
        const auto got = ::getrandom(next, left, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        next += got;
        left -= static_cast<std::size_t>(got);
    }
    if (left == 0)
        return;

    // A kernel without getrandom, or a sandbox that refuses it, still has the device.
    const auto fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    const bool read = fd >= 0 && readWhole(fd, next, left);
    if (fd >= 0)
        ::close(fd);
    if (read)
        return;

    // Nothing random is to be had: the framework's generator is the last resort.
    const juce::Uuid fallback;
    for (std::size_t i = 0; i < left; ++i)
        next[i] = fallback.getRawData()[i % 16];
}
} // namespace

juce::String createRecordId()
{
    std::array<std::uint8_t, 16> bytes{};
    fillWithSystemRandom(bytes.data(), bytes.size());
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0f) | 0x40); // version 4
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3f) | 0x80); // RFC 4122 variant

    static constexpr char digits[] = "0123456789abcdef";
    char text[37];
    int position = 0;
    for (int i = 0; i < 16; ++i)
    {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text[position++] = '-';
        text[position++] = digits[bytes[static_cast<std::size_t>(i)] >> 4];
        text[position++] = digits[bytes[static_cast<std::size_t>(i)] & 0x0f];
    }
    text[position] = 0;
    return juce::String(text);
}

bool isRecordId(const juce::String& id)
{
    if (id.length() != 36)
        return false;

    for (int i = 0; i < 36; ++i)
    {
        const auto c = id[i];
        const bool dashPosition = i == 8 || i == 13 || i == 18 || i == 23;
        if (dashPosition ? c != '-' : !isLowerHex(c))
            return false;
    }
    return true;
}

bool isLegacySceneId(const juce::String& id)
{
    return id.length() == 19 && id.startsWith("legacy-") && isLowerHexRun(id, 7, 12);
}

std::optional<juce::File> recordChildOf(const juce::File& folder, const juce::String& id,
                                        const juce::String& suffix, bool allowLegacy)
{
    if (!(isRecordId(id) || (allowLegacy && isLegacySceneId(id))))
        return std::nullopt;

    // The id's form already rules out separators and dot names; checking where the
    // path really lands keeps that true whatever the suffix holds.
    const auto child = folder.getChildFile(id + suffix);
    if (child.getParentDirectory() != folder || child.getFileName() != id + suffix)
        return std::nullopt;

    return child;
}

} // namespace tarnwhistle
