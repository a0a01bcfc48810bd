#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "updates/format/InstallProgress.h"

namespace aw {

// The latest progress of an operation, handed from the engine's workers to
// the window's timer. Within one phase and total the shown counts never go
// back, and the file in hand stays shown until a sample names another one.
// Every member is safe to call from any thread.
class ProgressMeter {
public:
    // Takes one sample from the engine. Allocates only for a file name longer
    // than any before it, and throws only std::bad_alloc from there.
    void Report(const InstallProgress& sample);

    // Forgets every sample and the remembered file.
    void Reset() noexcept;

    // The latest sample, with Done and Files never below an earlier sample of
    // the same phase and total, and File, FileDone and FileTotal those of the
    // last sample that named a file (none and zeros after a phase change).
    // None before the first Report after construction or Reset.
    std::optional<InstallProgress> Read() const;

private:
    void ForgetFile() noexcept;

    mutable std::mutex mutex_;
    bool has_latest_ = false;
    // File, FileDone and FileTotal are unused here: the remembered file below
    // takes their place.
    InstallProgress latest_;
    bool has_file_ = false;
    std::string file_;
    std::int64_t file_done_ = 0;
    std::int64_t file_total_ = 0;
};

}  // namespace aw
