#include "BenchSupport.h"

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace aw::bench {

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
    return static_cast<long long>(usage.ru_maxrss) * 1024;
}

void ReportRatio(const std::string& name, Seconds ours, Seconds reference, double goal) {
    const double ratio = ours.count() / reference.count();
    std::printf("%-48s ours %8.3f s  reference %8.3f s  ratio %5.2fx  goal <= %.2fx  %s\n",
                name.c_str(), ours.count(), reference.count(), ratio, goal,
                ratio <= goal ? "met" : "MISSED");
    std::fflush(stdout);
}

void ReportThroughput(const std::string& name, Seconds ours, Seconds reference, double goal) {
    const double ratio = reference.count() / ours.count();
    std::printf("%-48s ours %8.3f s  reference %8.3f s  throughput %5.2fx  goal >= %.2fx  %s\n",
                name.c_str(), ours.count(), reference.count(), ratio, goal,
                ratio >= goal ? "met" : "MISSED");
    std::fflush(stdout);
}

}  // namespace aw::bench
