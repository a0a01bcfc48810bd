/*
 * Switches LC_CTYPE to code page 1252; a refused setlocale changes nothing, so restoring the saved
 * name is harmless.
 */
#include "support/Latin1Locale.h"

#include <locale.h>

namespace aw::test {

Latin1Locale::Latin1Locale() : previous_(::setlocale(LC_CTYPE, nullptr)) {
    if (::setlocale(LC_CTYPE, ".1252") == nullptr) {
        missing_ = "the C runtime has no locale of code page 1252";
    }
}

Latin1Locale::~Latin1Locale() {
    ::setlocale(LC_CTYPE, previous_.c_str());
}

}  // namespace aw::test
