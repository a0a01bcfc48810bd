/*
 * Builds a Latin-1 locale with localedef, then loads it for LC_CTYPE alone; either step can fail
 * and leaves its reason in missing_.
 */
#include "support/Latin1Locale.h"

#include <locale.h>

#include <cstdlib>

#include "support/ScopedVariable.h"

namespace aw::test {

// The name is copied into a string because a later setlocale may overwrite the buffer it returns.
Latin1Locale::Latin1Locale() : previous_(::setlocale(LC_CTYPE, nullptr)) {
    const std::string name = "fr_FR.ISO-8859-1";
    const std::string build =
        "localedef -i fr_FR -f ISO-8859-1 " + (folder_ / name) + " >/dev/null 2>&1";
    if (std::system(build.c_str()) != 0) {
        missing_ = "localedef cannot build a Latin-1 locale here";
        return;
    }
    // The locale is looked up in that folder only.
    const ScopedVariable path("LOCPATH", folder_.Path());
    if (::setlocale(LC_CTYPE, name.c_str()) == nullptr) {
        missing_ = "the Latin-1 locale that localedef built does not load";
    }
}

Latin1Locale::~Latin1Locale() {
    ::setlocale(LC_CTYPE, previous_.c_str());
}

}  // namespace aw::test
