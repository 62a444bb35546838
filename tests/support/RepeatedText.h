#pragma once

#include <string>

namespace tarnwhistle::test
{

/** `part` written `times` times over: deep nesting and long runs for the gates' tests. */
inline std::string repeated(const std::string& part, int times)
{
    std::string text;
    text.reserve(part.size() * static_cast<std::size_t>(times > 0 ? times : 0));
    for (int i = 0; i < times; ++i)
        text += part;
    return text;
}

} // namespace tarnwhistle::test
