#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace aw::bench {

using Seconds = std::chrono::duration<double>;

// The best of `runs` timings of `work` (the least disturbed by the machine).
Seconds BestOf(int runs, const std::function<void()>& work);

// Runs a shell command line and returns its wall time; throws when it fails.
Seconds TimeCommand(const std::string& command_line);

// Peak resident memory of this process so far, in bytes.
long long PeakMemoryBytes();

// Prints one result line: the name, both times, the ratio ours/reference and
// the goal it is held to (a ratio of at most `goal`).
void ReportRatio(const std::string& name, Seconds ours, Seconds reference, double goal);

// Prints one result line for a throughput comparison, where higher is better:
// the ratio reference/ours must be at least `goal`.
void ReportThroughput(const std::string& name, Seconds ours, Seconds reference, double goal);

}  // namespace aw::bench
