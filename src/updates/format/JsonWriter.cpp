/*
 * Produces JSON text by appending to one byte buffer, with no tree in between. The filled_ stack
 * holds one flag per open container: its size gives the indentation and its top tells whether a
 * comma is due. Key writes the separator for a member and sets after_key_, which makes BeforeValue
 * leave the value on the same line; other values get their separator from BeforeValue. Text passes
 * through Escaped, while numbers go out as given.
 */
#include "updates/format/JsonWriter.h"

#include <algorithm>
#include <array>

#include "updates/base/Decimal.h"
#include "updates/base/Unicode.h"

namespace aw {

namespace {

// How an ASCII byte goes into a JSON string.
enum class Ascii : unsigned char { Plain, Short, Unicode };

constexpr std::array<Ascii, 128> AsciiTable() {
    std::array<Ascii, 128> table{};
    for (std::size_t c = 0; c < table.size(); ++c) {
        table[c] = c < 0x20 || c == 0x7F ? Ascii::Unicode : Ascii::Plain;
    }
    for (const char c : {'\\', '\n', '\r', '\t', '\b', '\f'}) {
        table[static_cast<unsigned char>(c)] = Ascii::Short;
    }
    // Characters that could end or change the meaning of the string where a
    // document is embedded in HTML or a script.
    for (const char c : {'"', '&', '\'', '+', '<', '>', '`'}) {
        table[static_cast<unsigned char>(c)] = Ascii::Unicode;
    }
    return table;
}

constexpr std::array<Ascii, 128> kAscii = AsciiTable();

char ShortEscape(char c) {
    switch (c) {
        case '\n':
            return 'n';
        case '\r':
            return 'r';
        case '\t':
            return 't';
        case '\b':
            return 'b';
        case '\f':
            return 'f';
        // The backslash is the only other character marked Short, and it escapes to itself.
        default:
            return c;
    }
}

}  // namespace

JsonWriter::JsonWriter(std::string_view line_end) : line_end_(line_end) {}

void JsonWriter::BeginObject() {
    Begin('{');
}
void JsonWriter::EndObject() {
    End('}');
}
void JsonWriter::BeginArray() {
    Begin('[');
}
void JsonWriter::EndArray() {
    End(']');
}

void JsonWriter::Key(std::string_view name) {
    // An object must be open here, since back() on an empty stack is undefined.
    if (filled_.back()) {
        Append(",");
    }
    filled_.back() = true;
    NewLine();
    Append("\"");
    Escaped(name);
    Append("\": ");
    after_key_ = true;
}

void JsonWriter::String(std::string_view text) {
    BeforeValue();
    Append("\"");
    Escaped(text);
    Append("\"");
}

void JsonWriter::Integer(std::int64_t value) {
    RawNumber(Decimal(value));
}

void JsonWriter::Bool(bool value) {
    BeforeValue();
    Append(value ? "true" : "false");
}

void JsonWriter::Null() {
    BeforeValue();
    Append("null");
}

void JsonWriter::RawNumber(std::string_view text) {
    BeforeValue();
    Append(text);
}

Bytes JsonWriter::Take() {
    filled_.clear();
    after_key_ = false;
    return std::move(out_);
}

// In an array holding 1 and 2, the first value finds the flag false and gets only a new line; the
// second finds it true and gets a comma first.
void JsonWriter::BeforeValue() {
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (filled_.empty()) {
        return;  // the document's own value
    }
    if (filled_.back()) {
        Append(",");
    }
    filled_.back() = true;
    NewLine();
}

void JsonWriter::Begin(char bracket) {
    // This has to come before the push, so that the comma, the flag and the indentation belong to
    // the enclosing container.
    BeforeValue();
    Append(std::string_view(&bracket, 1));
    filled_.push_back(false);
}

void JsonWriter::End(char bracket) {
    const bool filled = filled_.back();
    // Popping first puts the closing bracket at the indentation of the line that opened the
    // container. An empty one skips the new line and closes as {} or [].
    filled_.pop_back();
    if (filled) {
        NewLine();
    }
    Append(std::string_view(&bracket, 1));
}

void JsonWriter::NewLine() {
    static constexpr std::string_view kSpaces = "                                ";
    Append(line_end_);
    // Two spaces per open container, six at depth 3; an indentation longer than kSpaces goes out
    // in several pieces.
    for (std::size_t left = 2 * filled_.size(); left > 0;) {
        const std::size_t chunk = std::min(left, kSpaces.size());
        Append(kSpaces.substr(0, chunk));
        left -= chunk;
    }
}

void JsonWriter::Append(std::string_view text) {
    const auto bytes = AsBytes(text);
    out_.insert(out_.end(), bytes.begin(), bytes.end());
}

void JsonWriter::Escaped(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t plain = pos;
        // The range test comes first because the table covers only the 128 ASCII values. A run of
        // plain characters is then appended in one piece.
        while (plain < text.size() && static_cast<unsigned char>(text[plain]) < 0x80 &&
               kAscii[static_cast<unsigned char>(text[plain])] == Ascii::Plain) {
            ++plain;
        }
        Append(text.substr(pos, plain - pos));
        pos = plain == text.size() ? plain : plain + EscapeAt(text, plain);
    }
}

std::size_t JsonWriter::EscapeAt(std::string_view text, std::size_t pos) {
    const auto byte = static_cast<unsigned char>(text[pos]);
    if (byte < 0x80) {
        if (kAscii[byte] == Ascii::Short) {
            const char escape[] = {'\\', ShortEscape(text[pos])};
            Append(std::string_view(escape, sizeof escape));
        } else {
            UnicodeEscape(byte);
        }
        return 1;
    }
    // A byte that starts no valid sequence comes back as U+FFFD on its own.
    std::size_t next = pos;
    const char32_t code_point = Unicode::DecodeNext(text, next);
    if (code_point > 0xFFFF) {
        // Beyond U+FFFF a character needs a surrogate pair: U+1F600 leaves the offset 0xF600,
        // whose upper bits give D83D and whose lower ten give DE00.
        const char32_t offset = code_point - 0x10000;
        UnicodeEscape(0xD800 + (offset >> 10));
        UnicodeEscape(0xDC00 + (offset & 0x3FF));
    } else {
        UnicodeEscape(code_point);
    }
    return next - pos;
}

void JsonWriter::UnicodeEscape(char32_t unit) {
    static constexpr std::string_view kHex = "0123456789ABCDEF";
    const char escape[] = {'\\',
                           'u',
                           kHex[(unit >> 12) & 0xF],
                           kHex[(unit >> 8) & 0xF],
                           kHex[(unit >> 4) & 0xF],
                           kHex[unit & 0xF]};
    Append(std::string_view(escape, sizeof escape));
}

}  // namespace aw
