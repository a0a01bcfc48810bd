#pragma once

#include <optional>
#include <string>

#include "support/TempDir.h"

namespace aw::test {

// Switches the process's character locale to a Latin-1 one, as a desktop
// application does from its environment, and puts the previous one back when
// the object goes, however the test ends. On POSIX the locale is built with
// localedef in a folder of the object's own; Windows has code page 1252.
class Latin1Locale {
public:
    Latin1Locale();
    ~Latin1Locale();
    Latin1Locale(const Latin1Locale&) = delete;
    Latin1Locale& operator=(const Latin1Locale&) = delete;

    // Why no Latin-1 locale is in force; none when it is.
    const std::optional<std::string>& Missing() const noexcept { return missing_; }

private:
    std::string previous_;
    TempDir folder_;
    std::optional<std::string> missing_;
};

}  // namespace aw::test
