/*
 * Builds and writes file and folder names whose bytes are not valid short UTF-8. It uses POSIX
 * calls directly so the names never pass through juce::String, and it joins paths as plain byte
 * strings with a slash.
 */
#include "tests/support/OverlongNames.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnwhistle::test
{

std::string rawChild(const juce::File& folder, const std::string& name)
{
    return folder.getFullPathName().toStdString() + "/" + name;
}

bool writeRawFile(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, "x", 1) == 1;
    return ::close(fd) == 0 && written;
}

std::string overlongName(char character, int length)
{
    // Only the low seven bits are kept. The four bytes are two fixed lead bytes, then the code
    // split into its upper bits and its low six bits, each behind a continuation marker.
    const auto code = static_cast<unsigned char>(character) & 0x7fu;
    const char form[] = {'\xf0', '\x80', static_cast<char>(0x80u | (code >> 6)),
                         static_cast<char>(0x80u | (code & 0x3fu))};

    std::string name;
    for (int i = 0; i < length; ++i)
        name.append(form, sizeof(form));
    return name;
}

std::vector<std::string> writeOverlongNamedFiles(const juce::File& folder, int count)
{
    folder.createDirectory();
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i)
    {
        // Names differ only by their digit, so past ten files a name repeats. The write then
        // truncates the same file, and its path is returned again.
        const auto path = rawChild(folder, overlongName(static_cast<char>('0' + i % 10)) + ".wav");
        if (writeRawFile(path))
            paths.push_back(path);
    }
    return paths;
}

std::string makeOverlongNamedFolder(const juce::File& parent)
{
    parent.createDirectory();
    // The results of mkdir and writeRawFile are not checked. The path is returned either way, and
    // rawPathExists can tell whether it was made.
    const auto path = rawChild(parent, overlongName('d'));
    ::mkdir(path.c_str(), 0755);
    writeRawFile(path + "/" + overlongName('f'));
    return path;
}

bool rawPathExists(const std::string& path)
{
    struct stat info
    {
    };
    return ::lstat(path.c_str(), &info) == 0;
}

} // namespace tarnwhistle::test
