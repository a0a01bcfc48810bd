#pragma once

#include <cstddef>
#include <span>
#include <stdexcept>
#include <string_view>

// The reading half of the JSON mapping of the update files. A document is
// parsed in one pass, without building a tree first: each value goes straight
// into the C++ object that a slot names, and each object or array is taken
// apart by the frame that its slot opened. What a type accepts is described by
// plain tables of functions, fixed at build time.
namespace aw {

// One JSON value that is not an object or an array.
struct JsonScalar {
    enum class Kind { Null, False, True, Number, String };
    Kind Type = Kind::Null;
    // A number's text as written, or a string's decoded UTF-8 (valid, with no
    // surrogate code points). Only valid during the call that receives it.
    std::string_view Text;
};

struct JsonSlot;

// An open object or array and the C++ value it fills.
struct JsonFrameOps {
    // Objects: where the value of the member `name` goes. Called once per
    // member, in document order, so a later member of the same name replaces
    // what an earlier one set.
    JsonSlot (*Member)(void* target, std::string_view name);
    // Arrays: where the next element goes.
    JsonSlot (*Element)(void* target);
};

struct JsonFrame {
    const JsonFrameOps* Ops = nullptr;
    void* Target = nullptr;
};

// How one C++ type takes a JSON value. A null function means that the type
// does not take that kind of value; the reader then refuses it as a mismatch.
struct JsonValueOps {
    std::string_view Expected;  // what the type takes, for messages: "an integer"
    // Stores a scalar or throws JsonProblem.
    void (*Scalar)(void* target, const JsonScalar& value);
    // Start filling the target from an object or an array; they may throw JsonProblem.
    JsonFrame (*BeginObject)(void* target);
    JsonFrame (*BeginArray)(void* target);
};

// Where the next value goes: a type's operations and the object they fill.
struct JsonSlot {
    const JsonValueOps* Ops = nullptr;
    void* Target = nullptr;
};

// What is wrong with a value, as a lower-case phrase; the reader adds where.
class JsonProblem : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Throws JsonProblem "expected <expected>, found <found>", where `found` names
// a kind of value: "an object", "null".
[[noreturn]] void ThrowMismatch(std::string_view expected, std::string_view found);

// ThrowMismatch naming the kind of `found`.
[[noreturn]] void ThrowMismatch(std::string_view expected, const JsonScalar& found);

// A slot that takes any value and keeps nothing: members a record lacks.
JsonSlot SkipSlot();

namespace JsonReader {

// The deepest nesting of objects and arrays a document may have.
inline constexpr std::size_t kMaxDepth = 64;

// Parses `input` as exactly one JSON document (UTF-8 without a byte-order
// mark, no comments, no trailing commas, white space only around the value,
// at most kMaxDepth levels deep, no \u escape leaving a lone surrogate) and
// hands its value to `root`. Throws InvalidDataError: "empty " + type_name
// when the document is the literal null; otherwise, for anything the syntax
// or a slot refuses, "not a valid " + type_name + ": " + the problem + " at "
// + the JSON path + " (line L, byte B)", with L and B counted from 1 and B
// the byte within the line where the offending token starts.
void Read(std::span<const std::byte> input, std::string_view type_name, JsonSlot root);

}  // namespace JsonReader

}  // namespace aw
