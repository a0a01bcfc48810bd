#include "updates/platform/Utf8LocaleScope.h"

#include <locale.h>

namespace aw {
namespace {

locale_t Utf8Locale() noexcept {
    // Created once and kept for the life of the process: every scope shares it.
    static const locale_t locale = ::newlocale(LC_ALL_MASK, "C.UTF-8", locale_t{});
    return locale;
}

}  // namespace

// A null locale makes uselocale only report the current one, so a missing
// C.UTF-8 leaves the thread as it was.
Utf8LocaleScope::Utf8LocaleScope() noexcept : previous_(::uselocale(Utf8Locale())) {}

Utf8LocaleScope::~Utf8LocaleScope() {
    ::uselocale(static_cast<locale_t>(previous_));
}

}  // namespace aw
