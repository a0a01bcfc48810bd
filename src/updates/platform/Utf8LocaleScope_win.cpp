#include "updates/platform/Utf8LocaleScope.h"

#include <locale.h>

#include <new>
#include <string>

namespace aw {

namespace {

// What the scope changed, to put back: whether the thread had a locale of its
// own, and which locale it had.
struct PreviousLocale {
    int per_thread = 0;
    std::string name;
};

}  // namespace

// The C library's locale is made the thread's own first, so that other threads
// keep theirs. A C library without UTF-8 locales (the older msvcrt) refuses
// ".UTF-8": the thread then takes the C locale, in which libarchive passes
// names byte for byte (under a code page such as 1252 it re-encoded them).
Utf8LocaleScope::Utf8LocaleScope() noexcept : previous_(nullptr) {
    auto* previous = new (std::nothrow) PreviousLocale;
    if (previous == nullptr) {
        return;
    }
    previous->per_thread = ::_configthreadlocale(_ENABLE_PER_THREAD_LOCALE);
    const char* current = ::setlocale(LC_ALL, nullptr);
    try {
        previous->name = current != nullptr ? current : "C";
    } catch (const std::bad_alloc&) {
        previous->name.clear();
    }
    if (previous->name.empty() ||
        (::setlocale(LC_ALL, ".UTF-8") == nullptr && ::setlocale(LC_ALL, "C") == nullptr)) {
        ::_configthreadlocale(previous->per_thread);
        delete previous;
        return;
    }
    previous_ = previous;
}

Utf8LocaleScope::~Utf8LocaleScope() {
    const auto* previous = static_cast<PreviousLocale*>(previous_);
    if (previous != nullptr) {
        ::setlocale(LC_ALL, previous->name.c_str());
        ::_configthreadlocale(previous->per_thread);
        delete previous;
    }
}

}  // namespace aw
