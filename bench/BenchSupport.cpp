/*
 * Times work on the steady clock, runs reference commands and child copies of the benchmark, and
 * prints each result against its goal. Timings pass as Seconds from the timers to the report
 * functions, which only compute ratios and print. A child's peak memory takes a separate path: the
 * child writes it to a report file, and the parent reads that file after the child has exited. The
 * functions share no state of their own, so the caller decides the order of runs and any
 * preparation between them.
 */
#include "BenchSupport.h"

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "support/SampleData.h"
#include "updates/base/Bytes.h"
#include "updates/base/Decimal.h"

// POSIX leaves this declaration to the program; RunSelf passes it on so that the child inherits
// the environment.
extern char** environ;

namespace aw::bench {

// The index also seeds the content. File 250 becomes data/set_2/asset_250.bin, since 250 / 100 is
// 2 in whole numbers.
std::map<std::string, std::string> CompressibleRelease(int count, std::size_t file_size) {
    std::map<std::string, std::string> files;
    for (int i = 0; i < count; ++i) {
        files.emplace(
            "data/set_" + Decimal(i / 100) + "/asset_" + Decimal(i) + ".bin",
            std::string(AsText(test::CompressibleBytes(file_size, static_cast<std::uint32_t>(i)))));
    }
    return files;
}

// With `runs` of 0 nothing is timed and the result is Seconds::max().
Seconds BestOf(int runs, const std::function<void()>& work) {
    Seconds best = Seconds::max();
    for (int run = 0; run < runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
        work();
        const Seconds took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took);
    }
    return best;
}

// BestOf(1, ...) is a single plain timing, so entry i of both lists comes from the same turn.
PairedTimings TimeAlternately(int runs, const std::function<void()>& ours,
                              const std::function<void()>& reference) {
    PairedTimings timings;
    for (int run = 0; run < runs; ++run) {
        timings.Ours.push_back(BestOf(1, ours));
        timings.Reference.push_back(BestOf(1, reference));
    }
    return timings;
}

// Sorts its own copy, so the caller's list keeps its run order. Timings of 1, 2, 4 and 9 s give
// middle = 2 and (2 + 4) / 2 = 3 s.
Seconds Median(std::vector<Seconds> timings) {
    if (timings.empty()) {
        throw std::invalid_argument("no timings");
    }
    std::ranges::sort(timings);
    const std::size_t middle = timings.size() / 2;
    return timings.size() % 2 == 1 ? timings[middle] : (timings[middle - 1] + timings[middle]) / 2;
}

// The time includes starting the shell. For a pipeline, the shell normally reports the status of
// the last command only.
Seconds TimeCommand(const std::string& command_line) {
    const auto start = std::chrono::steady_clock::now();
    const int status = std::system(command_line.c_str());
    const Seconds took = std::chrono::steady_clock::now() - start;
    if (status != 0) {
        throw std::runtime_error("reference command failed: " + command_line);
    }
    return took;
}

long long PeakMemoryBytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Linux gives ru_maxrss in KiB.
    return static_cast<long long>(usage.ru_maxrss) * 1024;
}

long long PeakMemorySinceExec() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("VmHWM:")) {
            // Skips the six characters of the label; stoll then passes over the blanks and stops
            // before the kB unit.
            return std::stoll(line.substr(6)) * 1024;
        }
    }
    throw std::runtime_error("no VmHWM in /proc/self/status");
}

Seconds RunSelf(const std::vector<std::string>& arguments) {
    std::string program = "/proc/self/exe";
    // argv needs writable strings, and its pointers stay valid only while `texts` and `program`
    // live unchanged.
    std::vector<std::string> texts = arguments;
    std::vector<char*> argv = {program.data()};
    for (std::string& text : texts) {
        argv.push_back(text.data());
    }
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    if (posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        throw std::runtime_error("cannot start the benchmark's child");
    }
    int status = 0;
    waitpid(child, &status, 0);
    const Seconds took = std::chrono::steady_clock::now() - start;
    // A child killed by a signal has no exit code, so WIFEXITED is tested first.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error("the benchmark's child failed");
    }
    return took;
}

ChildRun RunSelfMeasured(std::vector<std::string> arguments, const std::string& report) {
    // The child receives the report path as its last argument.
    arguments.push_back(report);
    const Seconds took = RunSelf(arguments);
    long long peak = 0;
    std::ifstream(report) >> peak;
    return {took, peak};
}

void WritePeakMemory(const std::string& report) {
    std::ofstream(report) << PeakMemorySinceExec();
}

void ReportRatio(const std::string& name, Seconds ours, Seconds reference, double goal) {
    const double ratio = ours.count() / reference.count();
    std::printf("%-48s ours %8.3f s  reference %8.3f s  ratio %5.2fx  goal <= %.2fx  %s\n",
                name.c_str(), ours.count(), reference.count(), ratio, goal,
                ratio <= goal ? "met" : "MISSED");
    std::fflush(stdout);
}

void ReportMedianRatio(const std::string& name, const PairedTimings& timings, double goal) {
    // Median throws on an empty list, which keeps std::ranges::min below from ever seeing one.
    const Seconds ours = Median(timings.Ours);
    const Seconds reference = Median(timings.Reference);
    const Seconds ours_best = std::ranges::min(timings.Ours);
    const Seconds reference_best = std::ranges::min(timings.Reference);
    const double ratio = ours.count() / reference.count();
    std::printf(
        "%-48s median: ours %8.3f s  reference %8.3f s  ratio %5.2fx  "
        "best: ours %8.3f s  reference %8.3f s  ratio %5.2fx  goal <= %.2fx (median)  %s\n",
        name.c_str(), ours.count(), reference.count(), ratio, ours_best.count(),
        reference_best.count(), ours_best.count() / reference_best.count(), goal,
        ratio <= goal ? "met" : "MISSED");
    std::fflush(stdout);
}

void ReportThroughput(const std::string& name, Seconds ours, Seconds reference, double goal) {
    // Inverted against ReportRatio: 2 s for ours and 4 s for the reference give 2.00x.
    const double ratio = reference.count() / ours.count();
    std::printf("%-48s ours %8.3f s  reference %8.3f s  throughput %5.2fx  goal >= %.2fx  %s\n",
                name.c_str(), ours.count(), reference.count(), ratio, goal,
                ratio >= goal ? "met" : "MISSED");
    std::fflush(stdout);
}

}  // namespace aw::bench
