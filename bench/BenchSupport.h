#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace aw::bench {

using Seconds = std::chrono::duration<double>;

// The best of `runs` timings of `work` (the least disturbed by the machine).
Seconds BestOf(int runs, const std::function<void()>& work);

// The timings of `runs` alternate runs of `ours` and `reference`, so that a
// change in the machine's load between runs falls on both alike.
struct PairedTimings {
    std::vector<Seconds> Ours;
    std::vector<Seconds> Reference;
};
PairedTimings TimeAlternately(int runs, const std::function<void()>& ours,
                              const std::function<void()>& reference);

// The median of `timings` (of an even count, the mean of the middle two).
// Throws std::invalid_argument when there are none.
Seconds Median(std::vector<Seconds> timings);

// Runs a shell command line and returns its wall time; throws when it fails.
Seconds TimeCommand(const std::string& command_line);

// Peak resident memory of this process so far, in bytes.
long long PeakMemoryBytes();

// Peak resident memory of this process since its program started, in bytes.
// In a child that a benchmark spawned, this is the child's own: its
// ru_maxrss also counts the parent's memory, which it shared until exec.
long long PeakMemorySinceExec();

// Runs this benchmark's program again with `arguments`, waits for it and
// returns its wall time. Throws when it cannot start or does not exit with 0.
Seconds RunSelf(const std::vector<std::string>& arguments);

// A child's wall time and its own peak memory.
struct ChildRun {
    Seconds Took;
    long long PeakBytes = 0;
};

// RunSelf with `report` appended to `arguments`: the child writes its peak
// memory there with WritePeakMemory before it exits.
ChildRun RunSelfMeasured(std::vector<std::string> arguments, const std::string& report);

// The child's side of RunSelfMeasured.
void WritePeakMemory(const std::string& report);

// The files of a release of `count` compressible files of `file_size` bytes
// each, 100 to a folder: release path -> content.
std::map<std::string, std::string> CompressibleRelease(int count, std::size_t file_size);

// Prints one result line: the name, both times, the ratio ours/reference and
// the goal it is held to (a ratio of at most `goal`).
void ReportRatio(const std::string& name, Seconds ours, Seconds reference, double goal);

// Prints one result line: the name, the median and the best of both runs,
// their ratios ours/reference, and the goal that the ratio of the medians is
// held to (at most `goal`), so that one lucky run cannot meet it.
void ReportMedianRatio(const std::string& name, const PairedTimings& timings, double goal);

// Prints one result line for a throughput comparison, where higher is better:
// the ratio reference/ours must be at least `goal`.
void ReportThroughput(const std::string& name, Seconds ours, Seconds reference, double goal);

}  // namespace aw::bench
