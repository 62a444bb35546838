// Wall time of the first-use copy of an older data folder (migrateLegacyDataDirectory:
// the whole tree copied into the root, the file system synced once, the copy
// moved in) beside what the system's own tools take for the same: `cp -a` of
// the older folder to a new folder on the same file system, then `sync -f` on
// it, both run as child processes and timed together.
//
// The older folder holds 3,000 small files (30 folders of 100, each of 256 to
// 4,096 bytes of varied bytes), written once. Before every timed copy both
// copies of the last one are removed and the file system is synced, untimed,
// so that neither sync also writes out the other's removal. Everything lives
// in a temporary home of this run alone (HOME, XDG_CONFIG_HOME and
// XDG_RUNTIME_DIR point into it), removed at the end. Each case runs three
// copies in each of five repetitions unless told otherwise, the repetitions
// in a shuffled order: a stretch of the run in which a shared machine is
// slower then falls on both cases alike. After the timings the program prints the median wall time of
// one copy for each case and the ratio of the first-use copy to cp and sync.

#include "library/DataRoot.h"
#include "library/LegacyDataMigration.h"
#include "records/FolderLister.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
using namespace tarnwhistle;

constexpr int folderCount = 30;
constexpr int filesPerFolder = 100;
const juce::String checkedFolder{"folder-17"};

juce::File home;

juce::File root()
{
    return getDataDirectory();
}

/** Where cp puts its copy: beside nothing of ours, on the root's file system. */
juce::File cpTarget()
{
    return home.getChildFile("cp-copy");
}

/** Every copy's wall seconds, by case, for the closing table. */
std::map<std::string, std::vector<double>>& results()
{
    static std::map<std::string, std::vector<double>> all;
    return all;
}

juce::String folderName(int index)
{
    return "folder-" + juce::String(index).paddedLeft('0', 2);
}

bool writeOlderFolder(const juce::File& older)
{
    std::mt19937 random(7);
    std::uniform_int_distribution<int> size(256, 4096);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int f = 0; f < folderCount; ++f)
    {
        const auto folder = older.getChildFile(folderName(f));
        if (folder.createDirectory().failed())
            return false;
        for (int i = 0; i < filesPerFolder; ++i)
        {
            juce::MemoryBlock bytes(static_cast<std::size_t>(size(random)));
            for (std::size_t b = 0; b < bytes.getSize(); ++b)
                bytes[b] = static_cast<char>(byte(random));
            const auto file = folder.getChildFile("item-" + juce::String(i).paddedLeft('0', 3) + ".bin");
            if (!file.replaceWithData(bytes.getData(), bytes.getSize()))
                return false;
        }
    }
    return true;
}

/** Forces the file system of the temporary home to disk. */
void syncHome()
{
    const auto fd = ::open(home.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0)
    {
        ::syncfs(fd);
        ::close(fd);
    }
}

/** The state every timed copy starts from: neither copy there, nothing of
    their removal left to write. */
bool removeCopies()
{
    const auto removed = FolderLister::removeTree(root()) && FolderLister::removeTree(cpTarget());
    syncHome();
    return removed;
}

/** Whether the folder that is checked arrived whole in the copy. */
bool arrived(const juce::File& copy)
{
    const auto listing = FolderLister::list(copy.getChildFile(checkedFolder));
    return listing.complete && static_cast<int>(listing.entries.size()) == filesPerFolder;
}

/** Runs the program with the arguments and waits for it; true when it exited with 0. */
bool run(std::vector<std::string> arguments)
{
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    pid_t child = 0;
    if (::posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    int status = 0;
    while (::waitpid(child, &status, 0) < 0)
        if (errno != EINTR)
            return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

/** Times copy (which answers why it failed, or nothing) once per iteration,
    each time from no copy at all, and checks that its copy arrived in target. */
void timeCopies(benchmark::State& state, const char* name, const std::function<std::string()>& copy,
                const juce::File& target)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        if (!removeCopies())
        {
            state.SkipWithError("the last copy could not be removed");
            break;
        }
        state.ResumeTiming();

        const auto start = std::chrono::steady_clock::now();
        const auto failure = copy();
        const auto seconds = secondsSince(start);

        state.PauseTiming();
        if (!failure.empty() || !arrived(target))
        {
            state.SkipWithError(failure.empty() ? "the copy did not arrive" : failure.c_str());
            break;
        }
        results()[name].push_back(seconds);
        state.ResumeTiming();
    }
}

void firstUseCopy(benchmark::State& state)
{
    timeCopies(
        state, "firstUseCopy",
        []
        {
            const auto result = migrateLegacyDataDirectory(root());
            if (result.failed())
                return result.getErrorMessage().toStdString();
            return legacyCopyDueLine(root()).toStdString();
        },
        root());
}

void cpThenSync(benchmark::State& state)
{
    const auto older = legacyDataDirectoryFor(root()).getFullPathName().toStdString();
    const auto target = cpTarget().getFullPathName().toStdString();
    timeCopies(
        state, "cpThenSync",
        [&]
        {
            if (!run({"cp", "-a", older, target}))
                return std::string("cp -a failed");
            return run({"sync", "-f", target}) ? std::string() : std::string("sync -f failed");
        },
        cpTarget());
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const auto middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : 0.5 * (values[middle - 1] + values[middle]);
}
} // namespace

int main(int argc, char** argv)
{
    // mkdtemp rather than the framework's temp folder, which lives under HOME.
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && *tmp != 0 ? tmp : "/tmp") + "/tarnwhistle-legacy-copy-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr)
        return 1;
    home = juce::File(juce::String(pattern));
    ::setenv("HOME", pattern.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", home.getChildFile(".config").getFullPathName().toRawUTF8(), 1);
    // The copy's lock of this machine's own lives there too.
    const auto runtime = home.getChildFile(".run");
    if (::mkdir(runtime.getFullPathName().toRawUTF8(), 0700) != 0)
        return 1;
    ::setenv("XDG_RUNTIME_DIR", runtime.getFullPathName().toRawUTF8(), 1);

    const auto older = legacyDataDirectoryFor(root());
    if (!older.getFullPathName().startsWith(home.getFullPathName()) ||
        !root().getFullPathName().startsWith(home.getFullPathName()) || !writeOlderFolder(older))
    {
        std::fprintf(stderr, "could not set up the older data folder in %s\n", pattern.c_str());
        FolderLister::removeTree(home);
        return 1;
    }

    // Five repetitions of three copies unless the command line asks for
    // another number, in a shuffled order.
    std::vector<char*> arguments(argv, argv + argc);
    const auto given = [&arguments](const char* option)
    {
        return std::any_of(arguments.begin(), arguments.end(),
                           [option](const char* a) { return std::string(a).rfind(option, 0) == 0; });
    };
    std::string repetitions = "--benchmark_repetitions=5";
    std::string interleaving = "--benchmark_enable_random_interleaving=true";
    if (!given("--benchmark_repetitions"))
        arguments.push_back(repetitions.data());
    if (!given("--benchmark_enable_random_interleaving"))
        arguments.push_back(interleaving.data());
    int count = static_cast<int>(arguments.size());

    benchmark::RegisterBenchmark("firstUseCopy", firstUseCopy)
        ->Iterations(3)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("cpThenSync", cpThenSync)
        ->Iterations(3)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&count, arguments.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const auto ours = median(results()["firstUseCopy"]);
    const auto theirs = median(results()["cpThenSync"]);
    std::printf("\n%-28s %8s %14s\n", "case (wall time of a copy)", "copies", "median ms");
    for (const auto* name : {"firstUseCopy", "cpThenSync"})
        std::printf("%-28s %8zu %14.1f\n", name, results()[name].size(), 1000.0 * median(results()[name]));
    if (ours > 0.0 && theirs > 0.0)
        std::printf("%-28s %8s %14.2f\n", "firstUseCopy / cpThenSync", "", ours / theirs);

    FolderLister::removeTree(home);
    return ours > 0.0 && theirs > 0.0 ? 0 : 1;
}
