#pragma once

// Unicode's simple upper-case mapping from a table built into the program,
// made by scripts/unicode-upper-table from the C library's C.UTF-8 tables.
// The Windows build maps case with it: the system's own mapping there differs
// (it leaves the long s as it is), and texts compared ignoring case must
// compare the same on both platforms.
namespace aw::UpperCaseTable {

// The simple upper case of `code_point`, or the code point itself when it has
// none.
char32_t Upper(char32_t code_point) noexcept;

}  // namespace aw::UpperCaseTable
