#pragma once

#include <string_view>

// The process's standard output and standard error, written without
// buffering or translation.
namespace aw::StandardOutput {

// Writes every byte of `text` to standard output (bytes as they are, no
// line-end translation). A standard output that is closed, gone or full drops
// the text: there is nowhere left to report that. Never throws.
void Write(std::string_view text) noexcept;

// Write for standard error.
void WriteError(std::string_view text) noexcept;

}  // namespace aw::StandardOutput
