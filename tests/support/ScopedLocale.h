#pragma once

#include <clocale>
#include <string>

namespace tarnwhistle::test
{

/** Puts the process under another locale, as a host may do for its user's
    language, and back under the one before when it goes. */
class ScopedLocale
{
public:
    explicit ScopedLocale(const char* name) : previous(std::setlocale(LC_ALL, nullptr))
    {
        applied = std::setlocale(LC_ALL, name) != nullptr;
    }

    ~ScopedLocale() { std::setlocale(LC_ALL, previous.c_str()); }

    ScopedLocale(const ScopedLocale&) = delete;
    ScopedLocale& operator=(const ScopedLocale&) = delete;

    bool wasApplied() const noexcept { return applied; }

private:
    std::string previous;
    bool applied = false;
};

} // namespace tarnwhistle::test
