#include "updates/base/Unicode.h"
#include "updates/base/UpperCaseTable.h"

namespace aw::Unicode {

// Windows' own upper case (LCMapStringEx) is not Unicode's simple mapping in
// every code point; the built-in table is the Linux build's.
char32_t SimpleUpper(char32_t code_point) {
    return UpperCaseTable::Upper(code_point);
}

}  // namespace aw::Unicode
