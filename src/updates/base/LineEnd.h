#pragma once

#include <string_view>

#include "updates/base/BuildSettings.h"

namespace aw {

// The line end of text files and lines written on `platform`: CR LF on
// "win-x64", LF elsewhere. Documents, lists, log lines and console lines end
// their lines with it.
constexpr std::string_view LineEnd(std::string_view platform = BuildSettings::Platform) noexcept {
    return platform == "win-x64" ? "\r\n" : "\n";
}

}  // namespace aw
