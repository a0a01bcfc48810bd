#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "updates/base/Bytes.h"

namespace aw {

// Lays out one JSON document the way every update file is written: two spaces
// per level, every member and array element on a line of its own, ": " between
// key and value, {} and [] for empty containers, the given line end between
// lines and none after the last one. Strings and keys are escaped so that only
// printable ASCII other than & ' + < > ` appears between the quotes. The
// caller makes the calls in a well-formed order; nothing here throws but
// std::bad_alloc.
class JsonWriter {
public:
    // `line_end` is "\n" or "\r\n".
    explicit JsonWriter(std::string_view line_end);

    void BeginObject();
    void EndObject();
    void BeginArray();
    void EndArray();
    // The name of the next member of the open object.
    void Key(std::string_view name);

    // UTF-8 text. A byte that does not belong to a well-formed UTF-8 sequence
    // (surrogate code points included) is written as \uFFFD, so the document
    // stays valid whatever the string holds.
    void String(std::string_view text);
    void Integer(std::int64_t value);
    void Bool(bool value);
    void Null();
    // A number exactly as its text is given.
    void RawNumber(std::string_view text);

    // The finished document; the writer is empty afterwards.
    Bytes Take();

private:
    void BeforeValue();
    void Begin(char bracket);
    void End(char bracket);
    void NewLine();
    void Append(std::string_view text);
    void Escaped(std::string_view text);
    // Writes the escape of the character at text[pos]; returns its length.
    std::size_t EscapeAt(std::string_view text, std::size_t pos);
    // \u and four upper-case hexadecimal digits of a UTF-16 code unit.
    void UnicodeEscape(char32_t unit);

    Bytes out_;
    std::string_view line_end_;
    // Per open container: whether it has received a member or element yet.
    std::vector<bool> filled_;
    bool after_key_ = false;
};

}  // namespace aw
