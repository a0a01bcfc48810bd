#pragma once

#include <array>
#include <charconv>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <tsl/ordered_map.h>

#include "updates/base/DateTimeOffset.h"
#include "updates/base/DateTimeText.h"
#include "updates/format/JsonReader.h"
#include "updates/format/JsonWriter.h"

// How each kind of C++ value of the update files maps to JSON, for reading
// (JsonValueOps, see JsonReader.h) and writing (JsonWriter). JsonType<V> holds
// the kind's `kOps` and its `Write`; records describe their members through a
// JsonRecord<R> specialization with a table `kMembers` in declared order.
namespace aw {

// How V maps to JSON: `static constexpr JsonValueOps kOps` for reading (its
// functions throw JsonProblem for a value V does not take) and
// `static void Write(const V&, JsonWriter&)`. Specialized below for each kind.
template <class V, class = void>
struct JsonType;

// A record's member: its JSON key, where its value goes when read, and how it
// is written (left out when it is none).
template <class R>
struct JsonMember {
    std::string_view Key;
    JsonSlot (*Slot)(R& record);
    void (*Write)(const R& record, std::string_view key, JsonWriter& writer);
};

// Specialized for each record with `static constexpr std::array kMembers`.
template <class R>
struct JsonRecord;

// True when a record member holding `value` is left out of a document: only
// an empty optional is.
template <class V>
bool IsNone(const V&) {
    return false;
}

template <class V>
bool IsNone(const std::optional<V>& value) {
    return !value.has_value();
}

namespace detail {

template <class Field>
struct FieldOf;

template <class R, class V>
struct FieldOf<V R::*> {
    using Record = R;
    using Value = V;
};

}  // namespace detail

// The table entry of the data member `Field`, read and written under `key`.
template <auto Field>
constexpr JsonMember<typename detail::FieldOf<decltype(Field)>::Record> Member(
    std::string_view key) {
    using R = typename detail::FieldOf<decltype(Field)>::Record;
    using V = typename detail::FieldOf<decltype(Field)>::Value;
    return {key,
            [](R& record) {
                return JsonSlot{&JsonType<V>::kOps, &(record.*Field)};
            },
            [](const R& record, std::string_view name, JsonWriter& writer) {
                const V& value = record.*Field;
                if (!IsNone(value)) {
                    writer.Key(name);
                    JsonType<V>::Write(value, writer);
                }
            }};
}

// int32 and int64: a JSON number without fraction or exponent, within range.
template <class Int>
struct JsonInteger {
    static void Read(void* target, const JsonScalar& value) {
        if (value.Type != JsonScalar::Kind::Number) {
            ThrowMismatch("an integer", value);
        }
        // The grammar is checked already: digits that stop early stop at a
        // fraction or an exponent.
        const char* end = value.Text.data() + value.Text.size();
        const auto [stop, error] =
            std::from_chars(value.Text.data(), end, *static_cast<Int*>(target));
        if (error == std::errc::result_out_of_range) {
            throw JsonProblem(sizeof(Int) == 4 ? "number out of range for int32"
                                               : "number out of range for int64");
        }
        if (stop != end) {
            throw JsonProblem("expected an integer, found a number with a fraction or exponent");
        }
    }
    static constexpr JsonValueOps kOps{"an integer", &Read, nullptr, nullptr};
    static void Write(Int value, JsonWriter& writer) { writer.Integer(value); }
};

template <>
struct JsonType<std::int32_t> : JsonInteger<std::int32_t> {};

template <>
struct JsonType<std::int64_t> : JsonInteger<std::int64_t> {};

// A boolean: true or false, never null.
template <>
struct JsonType<bool> {
    static void Read(void* target, const JsonScalar& value) {
        if (value.Type != JsonScalar::Kind::True && value.Type != JsonScalar::Kind::False) {
            ThrowMismatch("true or false", value);
        }
        *static_cast<bool*>(target) = value.Type == JsonScalar::Kind::True;
    }
    static constexpr JsonValueOps kOps{"true or false", &Read, nullptr, nullptr};
    static void Write(bool value, JsonWriter& writer) { writer.Bool(value); }
};

// A required string: null, like a missing member, leaves it empty.
template <>
struct JsonType<std::string> {
    static void Read(void* target, const JsonScalar& value) {
        auto& text = *static_cast<std::string*>(target);
        if (value.Type == JsonScalar::Kind::Null) {
            text.clear();
        } else if (value.Type == JsonScalar::Kind::String) {
            text.assign(value.Text);
        } else {
            ThrowMismatch("a string", value);
        }
    }
    static constexpr JsonValueOps kOps{"a string", &Read, nullptr, nullptr};
    static void Write(const std::string& value, JsonWriter& writer) { writer.String(value); }
};

// A date-time with offset: an ISO 8601 string (see DateTimeText), never null.
template <>
struct JsonType<DateTimeOffset> {
    static void Read(void* target, const JsonScalar& value) {
        if (value.Type != JsonScalar::Kind::String) {
            ThrowMismatch("a date-time string", value);
        }
        const std::optional<DateTimeOffset> parsed = DateTimeText::Parse(value.Text);
        if (!parsed) {
            throw JsonProblem("expected an ISO 8601 date and time, found another string");
        }
        *static_cast<DateTimeOffset*>(target) = *parsed;
    }
    static constexpr JsonValueOps kOps{"a date-time string", &Read, nullptr, nullptr};
    static void Write(const DateTimeOffset& value, JsonWriter& writer) {
        writer.String(DateTimeText::Format(value));
    }
};

// An optional value: null, like a missing member, gives none.
template <class V>
struct JsonType<std::optional<V>> {
    using Inner = JsonType<V>;
    static void Read(void* target, const JsonScalar& value) {
        auto& optional = *static_cast<std::optional<V>*>(target);
        if (value.Type == JsonScalar::Kind::Null) {
            optional.reset();
        } else if (Inner::kOps.Scalar == nullptr) {
            ThrowMismatch(Inner::kOps.Expected, value);
        } else {
            Inner::kOps.Scalar(&optional.emplace(), value);
        }
    }
    // Always present, so that building the table needs no comparison of
    // function addresses (not a constant expression under UBSan).
    static JsonFrame BeginObject(void* target) {
        if (Inner::kOps.BeginObject == nullptr) {
            ThrowMismatch(Inner::kOps.Expected, "an object");
        }
        return Inner::kOps.BeginObject(&static_cast<std::optional<V>*>(target)->emplace());
    }
    static JsonFrame BeginArray(void* target) {
        if (Inner::kOps.BeginArray == nullptr) {
            ThrowMismatch(Inner::kOps.Expected, "an array");
        }
        return Inner::kOps.BeginArray(&static_cast<std::optional<V>*>(target)->emplace());
    }
    static constexpr JsonValueOps kOps{Inner::kOps.Expected, &Read, &BeginObject, &BeginArray};
    static void Write(const std::optional<V>& value, JsonWriter& writer) {
        Inner::Write(*value, writer);
    }
};

// A map value or list element: the records hold plain values there, so null
// is refused rather than read as none.
template <class V>
struct JsonElement {
    static void Read(void* target, const JsonScalar& value) {
        if (value.Type == JsonScalar::Kind::Null || JsonType<V>::kOps.Scalar == nullptr) {
            ThrowMismatch(JsonType<V>::kOps.Expected, value);
        }
        JsonType<V>::kOps.Scalar(target, value);
    }
    static constexpr JsonValueOps kOps{JsonType<V>::kOps.Expected, &Read,
                                       JsonType<V>::kOps.BeginObject, JsonType<V>::kOps.BeginArray};
};

// A map with string keys, read from an object. A key given twice keeps its
// first place and takes the later value.
template <class Map>
struct JsonMap {
    using V = typename Map::mapped_type;
    static JsonSlot Member(void* target, std::string_view name) {
        const auto [entry, inserted] = static_cast<Map*>(target)->try_emplace(std::string(name));
        V& value = MappedValue(entry);
        if (!inserted) {
            value = V{};
        }
        return {&JsonElement<V>::kOps, &value};
    }
    template <class Iterator>
    static V& MappedValue(Iterator entry) {
        if constexpr (requires { entry.value(); }) {
            return entry.value();  // tsl::ordered_map
        } else {
            return entry->second;
        }
    }
    static constexpr JsonFrameOps kFrame{&Member, nullptr};
    static JsonFrame Begin(void* target) {
        static_cast<Map*>(target)->clear();
        return {&kFrame, target};
    }
    static void Read(void* target, const JsonScalar& value) {
        if (value.Type != JsonScalar::Kind::Null) {
            ThrowMismatch("an object", value);
        }
        static_cast<Map*>(target)->clear();
    }
    static constexpr JsonValueOps kOps{"an object", &Read, &Begin, nullptr};
    static void Write(const Map& map, JsonWriter& writer) {
        writer.BeginObject();
        for (const auto& [key, value] : map) {
            writer.Key(key);
            JsonType<V>::Write(value, writer);
        }
        writer.EndObject();
    }
};

template <class V>
struct JsonType<tsl::ordered_map<std::string, V>> : JsonMap<tsl::ordered_map<std::string, V>> {};

template <class V>
struct JsonType<std::map<std::string, V>> : JsonMap<std::map<std::string, V>> {};

template <class V>
struct JsonType<std::vector<V>> {
    static JsonSlot Element(void* target) {
        return {&JsonElement<V>::kOps, &static_cast<std::vector<V>*>(target)->emplace_back()};
    }
    static constexpr JsonFrameOps kFrame{nullptr, &Element};
    static JsonFrame Begin(void* target) {
        static_cast<std::vector<V>*>(target)->clear();
        return {&kFrame, target};
    }
    static void Read(void* target, const JsonScalar& value) {
        if (value.Type != JsonScalar::Kind::Null) {
            ThrowMismatch("an array", value);
        }
        static_cast<std::vector<V>*>(target)->clear();
    }
    static constexpr JsonValueOps kOps{"an array", &Read, nullptr, &Begin};
    static void Write(const std::vector<V>& list, JsonWriter& writer) {
        writer.BeginArray();
        for (const V& value : list) {
            JsonType<V>::Write(value, writer);
        }
        writer.EndArray();
    }
};

// A record: members found by key in its table; keys it lacks are skipped.
// Every slot that opens a record hands over a fresh one: an optional emplaces
// it, a map resets a repeated entry, a list appends.
template <class R>
struct JsonType<R, std::void_t<decltype(JsonRecord<R>::kMembers)>> {
    static JsonSlot Member(void* target, std::string_view name) {
        for (const JsonMember<R>& member : JsonRecord<R>::kMembers) {
            if (member.Key == name) {
                return member.Slot(*static_cast<R*>(target));
            }
        }
        return SkipSlot();
    }
    static constexpr JsonFrameOps kFrame{&Member, nullptr};
    static JsonFrame Begin(void* target) { return {&kFrame, target}; }
    static constexpr JsonValueOps kOps{"an object", nullptr, &Begin, nullptr};
    static void Write(const R& record, JsonWriter& writer) {
        writer.BeginObject();
        for (const JsonMember<R>& member : JsonRecord<R>::kMembers) {
            member.Write(record, member.Key, writer);
        }
        writer.EndObject();
    }
};

}  // namespace aw
