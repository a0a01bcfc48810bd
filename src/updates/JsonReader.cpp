#include "updates/JsonReader.h"

#include <rapidjson/error/error.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>
#include <vector>

#include "updates/Bytes.h"
#include "updates/Errors.h"

namespace aw {

namespace {

// Numbers arrive as their text, so that the mapping alone decides what a
// member takes and raw values keep the digits they were written with.
constexpr unsigned kParseFlags = rapidjson::kParseValidateEncodingFlag |
                                 rapidjson::kParseIterativeFlag |
                                 rapidjson::kParseNumbersAsStringsFlag;

constexpr std::string_view kLoneSurrogate = "a \\u escape leaves a lone surrogate";
constexpr std::string_view kComment = "comments are not allowed";
constexpr std::string_view kControlCharacter = "a control character in a string must be escaped";

void IgnoreScalar(void*, const JsonScalar&) {}
JsonFrame SkipFrame(void*);
JsonSlot SkipMember(void*, std::string_view) {
    return SkipSlot();
}
JsonSlot SkipElement(void*) {
    return SkipSlot();
}
constexpr JsonFrameOps kSkipFrameOps{&SkipMember, &SkipElement};
JsonFrame SkipFrame(void*) {
    return {&kSkipFrameOps, nullptr};
}
constexpr JsonValueOps kSkipOps{"any value", &IgnoreScalar, &SkipFrame, &SkipFrame};

std::string_view KindName(JsonScalar::Kind kind) {
    switch (kind) {
        case JsonScalar::Kind::Null:
            return "null";
        case JsonScalar::Kind::False:
            return "false";
        case JsonScalar::Kind::True:
            return "true";
        case JsonScalar::Kind::Number:
            return "a number";
        case JsonScalar::Kind::String:
            return "a string";
    }
    return "a value";
}

[[noreturn]] void ThrowMismatch(std::string_view expected, std::string_view found) {
    std::string problem = "expected ";
    problem += expected;
    problem += ", found ";
    problem += found;
    throw JsonProblem(problem);
}

void AppendDecimal(std::string& out, std::size_t value) {
    char digits[24];
    out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

// A member name that a path can show after a dot without ambiguity.
bool IsPlainName(std::string_view name) {
    const auto letter = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    };
    return !name.empty() && letter(name.front()) &&
           std::all_of(name.begin(), name.end(),
                       [&](char c) { return letter(c) || (c >= '0' && c <= '9'); });
}

// .name, or ['name'] for a name with dots, slashes, spaces or anything else.
void AppendPathName(std::string& path, std::string_view name) {
    if (IsPlainName(name)) {
        path += '.';
        path += name;
        return;
    }
    static constexpr std::string_view kHex = "0123456789ABCDEF";
    path += "['";
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\'' || c == '\\') {
            path += '\\';
            path += c;
        } else if (byte < 0x20 || byte == 0x7F) {
            path += "\\u00";
            path += kHex[byte >> 4];
            path += kHex[byte & 0xF];
        } else {
            path += c;
        }
    }
    path += "']";
}

// RapidJSON pairs a high surrogate escape with a low one, but lets a lone low
// one (\uDC00 to \uDFFF) through, encoded as ED B0..BF. Validated UTF-8 never
// holds those bytes otherwise, so finding them finds the escape.
void RefuseLoneSurrogate(std::string_view text) {
    const char* end = text.data() + text.size();
    for (const char* at = text.data();
         (at = static_cast<const char*>(std::memchr(at, 0xED, static_cast<std::size_t>(end - at))));
         ++at) {
        if (end - at > 1 && static_cast<unsigned char>(at[1]) >= 0xA0) {
            throw JsonProblem(std::string(kLoneSurrogate));
        }
    }
}

// One open object or array.
struct Level {
    JsonFrame frame;
    bool object = false;
    std::size_t elements = 0;  // arrays: elements begun so far
    bool named = false;        // objects: a member name has been read
    std::string name;          // objects: the current member's name
    JsonSlot member;           // objects: where the current member's value goes
};

// Receives the parser's events and routes every value to its slot.
class Handler : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, Handler> {
  public:
    Handler(const rapidjson::MemoryStream& stream, JsonSlot root) : stream_(stream), root_(root) {}

    bool Null() { return Scalar({JsonScalar::Kind::Null, {}}); }
    bool Bool(bool value) {
        return Scalar({value ? JsonScalar::Kind::True : JsonScalar::Kind::False, {}});
    }
    bool RawNumber(const char* text, rapidjson::SizeType length, bool) {
        return Scalar({JsonScalar::Kind::Number, {text, length}});
    }
    bool String(const char* text, rapidjson::SizeType length, bool) {
        return Scalar({JsonScalar::Kind::String, {text, length}});
    }
    bool StartObject() { return Begin(true); }
    bool StartArray() { return Begin(false); }
    bool Key(const char* text, rapidjson::SizeType length, bool);
    bool EndObject(rapidjson::SizeType) { return End(); }
    bool EndArray(rapidjson::SizeType) { return End(); }

    bool RootIsNull() const { return root_null_; }
    // The JSON path of the value being read.
    std::string Path() const;
    // Where the token being handled starts: the first byte after the previous
    // token that is not white space or punctuation.
    std::size_t TokenStart(std::string_view text) const;

  private:
    JsonSlot Next();
    bool Scalar(const JsonScalar& value);
    bool Begin(bool object);
    bool End() {
        --depth_;
        return Done(1);
    }
    // The iterative parser reports a bracket before it takes it from the
    // stream, and every other token after it took the token: `pending` is what
    // is left of the current token.
    bool Done(std::size_t pending = 0) {
        last_end_ = stream_.Tell() + pending;
        return true;
    }

    const rapidjson::MemoryStream& stream_;
    JsonSlot root_;
    // levels_[0, depth_) are open; deeper entries stay for their buffers' reuse.
    std::vector<Level> levels_;
    std::size_t depth_ = 0;
    std::size_t last_end_ = 0;
    bool root_null_ = false;
};

bool Handler::Key(const char* text, rapidjson::SizeType length, bool) {
    Level& level = levels_[depth_ - 1];
    const std::string_view name(text, length);
    level.named = false;
    RefuseLoneSurrogate(name);
    level.name.assign(name);
    level.named = true;
    level.member = level.frame.Ops->Member(level.frame.Target, name);
    return Done();
}

JsonSlot Handler::Next() {
    if (depth_ == 0) {
        return root_;
    }
    Level& level = levels_[depth_ - 1];
    if (level.object) {
        return level.member;
    }
    ++level.elements;
    return level.frame.Ops->Element(level.frame.Target);
}

bool Handler::Scalar(const JsonScalar& value) {
    if (depth_ == 0 && value.Type == JsonScalar::Kind::Null) {
        root_null_ = true;  // reported once the rest of the input is known to be sound
        return Done();
    }
    const JsonSlot slot = Next();
    if (value.Type == JsonScalar::Kind::String) {
        RefuseLoneSurrogate(value.Text);
    }
    if (slot.Ops->Scalar == nullptr) {
        ThrowMismatch(slot.Ops->Expected, value);
    }
    slot.Ops->Scalar(slot.Target, value);
    return Done();
}

bool Handler::Begin(bool object) {
    const JsonSlot slot = Next();
    if (depth_ == JsonReader::kMaxDepth) {
        throw JsonProblem("nesting deeper than 64 levels");
    }
    const auto begin = object ? slot.Ops->BeginObject : slot.Ops->BeginArray;
    if (begin == nullptr) {
        ThrowMismatch(slot.Ops->Expected, object ? "an object" : "an array");
    }
    const JsonFrame frame = begin(slot.Target);
    if (depth_ == levels_.size()) {
        levels_.emplace_back();
    }
    Level& level = levels_[depth_++];
    level.frame = frame;
    level.object = object;
    level.elements = 0;
    level.named = false;
    return Done(1);
}

std::string Handler::Path() const {
    std::string path = "$";
    for (std::size_t i = 0; i < depth_; ++i) {
        const Level& level = levels_[i];
        if (level.object && level.named) {
            AppendPathName(path, level.name);
        } else if (!level.object && level.elements > 0) {
            path += '[';
            AppendDecimal(path, level.elements - 1);
            path += ']';
        }
    }
    return path;
}

std::size_t Handler::TokenStart(std::string_view text) const {
    const std::size_t start = text.find_first_not_of(" \t\r\n:,", last_end_);
    return start == std::string_view::npos ? text.size() : start;
}

std::string_view SyntaxProblem(rapidjson::ParseErrorCode code, std::string_view text,
                               std::size_t offset) {
    const char at = offset < text.size() ? text[offset] : '\0';
    switch (code) {
        case rapidjson::kParseErrorDocumentEmpty:
            return "the document is empty";
        case rapidjson::kParseErrorDocumentRootNotSingular:
            return "content after the value";
        case rapidjson::kParseErrorValueInvalid:
            return at == '/' ? kComment : "expected a JSON value";
        case rapidjson::kParseErrorObjectMissName:
            return at == '/'   ? kComment
                   : at == '}' ? "a trailing comma is not allowed"
                               : "expected a member name in double quotes";
        case rapidjson::kParseErrorObjectMissColon:
            return "expected a colon after the member name";
        case rapidjson::kParseErrorObjectMissCommaOrCurlyBracket:
            return at == '/' ? kComment : "expected a comma or } after the member";
        case rapidjson::kParseErrorArrayMissCommaOrSquareBracket:
            return at == '/' ? kComment : "expected a comma or ] after the element";
        case rapidjson::kParseErrorStringUnicodeEscapeInvalidHex:
            return "a \\u escape needs four hexadecimal digits";
        case rapidjson::kParseErrorStringUnicodeSurrogateInvalid:
            return kLoneSurrogate;
        case rapidjson::kParseErrorStringEscapeInvalid:
            return at == '\\' ? "invalid escape in a string" : kControlCharacter;
        case rapidjson::kParseErrorStringMissQuotationMark:
            // The parser takes a NUL byte for the end of the input.
            return offset < text.size() ? kControlCharacter
                                        : "a string is missing its closing quote";
        case rapidjson::kParseErrorStringInvalidEncoding:
            return "invalid UTF-8";
        case rapidjson::kParseErrorNumberTooBig:
            return "number too big";
        case rapidjson::kParseErrorNumberMissFraction:
            return "expected digits after the decimal point";
        case rapidjson::kParseErrorNumberMissExponent:
            return "expected digits in the exponent";
        default:
            return "syntax error";
    }
}

[[noreturn]] void ThrowInvalid(std::string_view type_name, std::string_view problem,
                               std::string_view path, std::string_view text, std::size_t offset) {
    const std::string_view before = text.substr(0, offset);
    const std::size_t line_start = before.rfind('\n') + 1;  // npos + 1 is 0
    std::string message = "not a valid ";
    message += type_name;
    message += ": ";
    message += problem;
    message += " at ";
    message += path;
    message += " (line ";
    AppendDecimal(message,
                  1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n')));
    message += ", byte ";
    AppendDecimal(message, before.size() - line_start + 1);
    message += ')';
    throw InvalidDataError(message);
}

}  // namespace

void ThrowMismatch(std::string_view expected, const JsonScalar& found) {
    ThrowMismatch(expected, KindName(found.Type));
}

JsonSlot SkipSlot() {
    return {&kSkipOps, nullptr};
}

void JsonReader::Read(std::span<const std::byte> input, std::string_view type_name, JsonSlot root) {
    const std::string_view text = AsText(input);
    if (text.starts_with("\xEF\xBB\xBF")) {
        ThrowInvalid(type_name, "a byte-order mark is not allowed", "$", text, 0);
    }
    rapidjson::MemoryStream stream(text.data(), text.size());
    Handler handler(stream, root);
    rapidjson::Reader reader;
    rapidjson::ParseResult result;
    try {
        result = reader.Parse<kParseFlags>(stream, handler);
    } catch (const JsonProblem& problem) {
        ThrowInvalid(type_name, problem.what(), handler.Path(), text, handler.TokenStart(text));
    }
    if (result.IsError()) {
        ThrowInvalid(type_name, SyntaxProblem(result.Code(), text, result.Offset()), handler.Path(),
                     text, result.Offset());
    }
    // The parser takes a NUL byte for the end of the input.
    if (stream.Tell() != text.size()) {
        ThrowInvalid(type_name, "content after the value", "$", text, stream.Tell());
    }
    if (handler.RootIsNull()) {
        throw InvalidDataError("empty " + std::string(type_name));
    }
}

}  // namespace aw
