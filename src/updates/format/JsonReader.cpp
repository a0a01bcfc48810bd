#include "updates/format/JsonReader.h"

#include <rapidjson/error/error.h>
#include <rapidjson/reader.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "updates/base/Bytes.h"
#include "updates/base/Decimal.h"
#include "updates/base/Errors.h"
#include "updates/base/Unicode.h"
#include "updates/format/JsonPath.h"

namespace aw {

namespace {

// The document is parsed in place, in a copy of the input: strings decode into
// the copy and stay there, so names and values need no further copies while a
// document is read, and the parser can scan a NUL-terminated buffer with its
// SIMD loops. Numbers reach the mapping as the text they were written with,
// so that the mapping alone decides what a member takes and raw values keep
// their digits. UTF-8 is checked on each decoded string rather than by the
// parser: one fast pass finds stray bytes and the lone surrogates the parser
// lets through. The parser descends recursively, which is faster than its
// iterative mode; the handler refuses the 65th level of nesting before the
// parser goes down into it, so the stack depth stays bounded.
constexpr unsigned kParseFlags =
    rapidjson::kParseInsituFlag | rapidjson::kParseNumbersAsStringsFlag;

// The SIMD loops load aligned blocks of 16 bytes, which may reach past the
// terminating NUL; they must stay inside the buffer.
constexpr std::size_t kPadding = 16;

constexpr std::string_view kLoneSurrogate = "a \\u escape leaves a lone surrogate";
constexpr std::string_view kInvalidUtf8 = "invalid UTF-8";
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

// The end of the well-formed string token that starts at `start` (its quote).
std::size_t StringTokenEnd(std::string_view text, std::size_t start) {
    std::size_t pos = start + 1;
    while (text[pos] != '"') {
        pos += text[pos] == '\\' ? 2 : 1;
    }
    return pos + 1;
}

// One open object or array.
struct Level {
    JsonFrame frame;
    bool object = false;
    std::size_t elements = 0;  // arrays: elements begun so far
    std::string_view name;     // objects: the current member's name, in the buffer
    bool named = false;        // objects: a member name has been read
    JsonSlot member;           // objects: where the current member's value goes
};

// Receives the parser's events and routes every value to its slot. Each event
// first notes where its token starts, for messages.
class Handler : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, Handler> {
public:
    Handler(std::string_view text, const char* buffer, rapidjson::InsituStringStream& stream,
            JsonSlot root)
        : text_(text), buffer_(buffer), stream_(stream), root_(root) {}

    // Brackets and literals are reported once taken from the stream; strings
    // and numbers point into the buffer. (Inside a string or a number the
    // parser works on a copy of the stream, whose own position then lags.)
    bool Null() { return Literal(4, JsonScalar::Kind::Null); }
    bool Bool(bool value) {
        return value ? Literal(4, JsonScalar::Kind::True) : Literal(5, JsonScalar::Kind::False);
    }
    bool RawNumber(const char* text, rapidjson::SizeType length, bool) {
        token_ = static_cast<std::size_t>(text - buffer_);
        return Scalar({JsonScalar::Kind::Number, {text, length}});
    }
    bool String(const char* text, rapidjson::SizeType length, bool) {
        token_ = static_cast<std::size_t>(text - buffer_) - 1;
        return Scalar({JsonScalar::Kind::String, {text, length}});
    }
    bool Key(const char* text, rapidjson::SizeType length, bool);
    bool StartObject() { return Begin(true); }
    bool StartArray() { return Begin(false); }
    bool EndObject(rapidjson::SizeType) { return End(); }
    bool EndArray(rapidjson::SizeType) { return End(); }

    bool RootIsNull() const { return root_null_; }
    // Where the token being handled starts.
    std::size_t Token() const { return token_; }
    // The JSON path of the value being handled.
    std::string Path() const;

private:
    bool Literal(std::size_t length, JsonScalar::Kind kind) {
        token_ = stream_.Tell() - length;
        return Scalar({kind, {}});
    }
    JsonSlot Next();
    bool Scalar(const JsonScalar& value);
    bool Begin(bool object);
    bool End() {
        --depth_;
        return true;
    }
    void RefuseInvalidText(std::string_view decoded) const;

    std::string_view text_;                  // the input as given, for its raw tokens
    const char* buffer_;                     // the copy being parsed in place
    rapidjson::InsituStringStream& stream_;  // Tell() is not const
    JsonSlot root_;
    // levels_[0, depth_) are open; deeper entries are kept for reuse.
    std::vector<Level> levels_;
    std::size_t depth_ = 0;
    std::size_t token_ = 0;
    bool root_null_ = false;
};

bool Handler::Key(const char* text, rapidjson::SizeType length, bool) {
    token_ = static_cast<std::size_t>(text - buffer_) - 1;
    Level& level = levels_[depth_ - 1];
    level.named = false;
    const std::string_view name(text, length);
    RefuseInvalidText(name);
    level.name = name;
    level.named = true;
    level.member = level.frame.Ops->Member(level.frame.Target, name);
    return true;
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
        return true;
    }
    const JsonSlot slot = Next();
    if (value.Type == JsonScalar::Kind::String) {
        RefuseInvalidText(value.Text);
    }
    if (slot.Ops->Scalar == nullptr) {
        ThrowMismatch(slot.Ops->Expected, value);
    }
    slot.Ops->Scalar(slot.Target, value);
    return true;
}

bool Handler::Begin(bool object) {
    token_ = stream_.Tell() - 1;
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
    levels_[depth_++] = Level{frame, object, 0, {}, false, {}};
    return true;
}

std::string Handler::Path() const {
    std::string path = "$";
    for (std::size_t i = 0; i < depth_; ++i) {
        const Level& level = levels_[i];
        if (level.object && level.named) {
            JsonPath::AppendMember(path, level.name);
        } else if (!level.object && level.elements > 0) {
            JsonPath::AppendIndex(path, level.elements - 1);
        }
    }
    return path;
}

// The parser pairs a high surrogate escape with a low one but lets a lone low
// one (\uDC00 to \uDFFF) through, encoded as the bytes of a surrogate code
// point; strict UTF-8 validation of the decoded text refuses those too. The
// raw token in the input tells the two causes apart.
void Handler::RefuseInvalidText(std::string_view decoded) const {
    if (Unicode::IsValid(decoded)) {
        return;
    }
    const std::size_t end = StringTokenEnd(text_, token_);
    const bool raw_valid = Unicode::IsValid(text_.substr(token_, end - token_));
    throw JsonProblem(std::string(raw_valid ? kLoneSurrogate : kInvalidUtf8));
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
    message += Decimal(1 + std::count(before.begin(), before.end(), '\n'));
    message += ", byte ";
    message += Decimal(static_cast<std::int64_t>(before.size() - line_start + 1));
    message += ')';
    throw InvalidDataError(message);
}

}  // namespace

void ThrowMismatch(std::string_view expected, std::string_view found) {
    std::string problem = "expected ";
    problem += expected;
    problem += ", found ";
    problem += found;
    throw JsonProblem(problem);
}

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
    const std::unique_ptr<char[]> buffer(new char[text.size() + kPadding]);
    if (!text.empty()) {  // empty input may have no data pointer at all
        std::memcpy(buffer.get(), text.data(), text.size());
    }
    std::memset(buffer.get() + text.size(), 0, kPadding);
    rapidjson::InsituStringStream stream(buffer.get());
    Handler handler(text, buffer.get(), stream, root);
    rapidjson::Reader reader;
    rapidjson::ParseResult result;
    try {
        result = reader.Parse<kParseFlags>(stream, handler);
    } catch (const JsonProblem& problem) {
        ThrowInvalid(type_name, problem.what(), handler.Path(), text, handler.Token());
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
