#pragma once

// Whether this system makes symbolic links. Wine's CreateSymbolicLinkW
// reports success and makes none; tests that need links skip there.
namespace aw::test::SymbolicLinks {

// Tried once per process, in a folder of its own.
bool Made();

// What a test that needs links says when it skips.
inline constexpr const char* kNoneMade =
    "this system makes no symbolic links (Wine's CreateSymbolicLinkW): links are left to a real "
    "Windows";

}  // namespace aw::test::SymbolicLinks
