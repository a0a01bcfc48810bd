#include <locale.h>
#include <wctype.h>

#include <cerrno>

#include "updates/base/Errors.h"
#include "updates/base/Unicode.h"

namespace aw::Unicode {

namespace {

// The character tables of C.UTF-8 hold Unicode's simple case mappings and,
// unlike the process locale, do not change with the user's settings. One
// locale object serves every thread; it is only ever read.
locale_t CaseTables() {
    static const locale_t tables = [] {
        const locale_t opened = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
        if (opened == locale_t{}) {
            ThrowErrno(errno, "C.UTF-8 locale");
        }
        return opened;
    }();
    return tables;
}

}  // namespace

char32_t SimpleUpper(char32_t code_point) {
    // Most paths are ASCII; they need no table.
    if (code_point < 0x80) {
        return code_point >= 'a' && code_point <= 'z' ? code_point - 0x20 : code_point;
    }
    return static_cast<char32_t>(::towupper_l(static_cast<wint_t>(code_point), CaseTables()));
}

}  // namespace aw::Unicode
