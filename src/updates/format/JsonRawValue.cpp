/*
 * Builds a RawJson tree straight from the reader's events and writes such a tree back out. Each
 * value replaces what its target held; for an object or array, the returned frame then appends one
 * empty child per member or element and hands out a slot with this same table. Nested values
 * therefore go through the same functions as the outermost one, and Write mirrors this by
 * recursion.
 */
#include "updates/format/JsonRawValue.h"

namespace aw {

namespace {

JsonSlot AddMember(void* target, std::string_view name) {
    auto& members = static_cast<RawJson*>(target)->Members;
    members.push_back(RawJsonMember{std::string(name), RawJson{}});
    // The pointer has to last only until the next member is added: the reader fills this value,
    // with all it contains, before it asks for another slot in the same object.
    return {&JsonType<RawJson>::kOps, &members.back().Value};
}

JsonSlot AddItem(void* target) {
    return {&JsonType<RawJson>::kOps, &static_cast<RawJson*>(target)->Items.emplace_back()};
}

// Each frame leaves one function null, because the reader asks Member only of objects and Element
// only of arrays.
constexpr JsonFrameOps kObjectFrame{&AddMember, nullptr};
constexpr JsonFrameOps kArrayFrame{nullptr, &AddItem};

RawJson::Kind KindOf(JsonScalar::Kind kind) {
    switch (kind) {
        case JsonScalar::Kind::False:
            return RawJson::Kind::False;
        case JsonScalar::Kind::True:
            return RawJson::Kind::True;
        case JsonScalar::Kind::Number:
            return RawJson::Kind::Number;
        case JsonScalar::Kind::String:
            return RawJson::Kind::String;
        case JsonScalar::Kind::Null:
            break;
    }
    return RawJson::Kind::Null;
}

}  // namespace

// The scalar's text is valid only during this call, so the tree takes a copy.
void JsonType<RawJson>::Read(void* target, const JsonScalar& value) {
    *static_cast<RawJson*>(target) = RawJson{KindOf(value.Type), std::string(value.Text), {}, {}};
}

JsonFrame JsonType<RawJson>::BeginObject(void* target) {
    *static_cast<RawJson*>(target) = RawJson{RawJson::Kind::Object, {}, {}, {}};
    return {&kObjectFrame, target};
}

JsonFrame JsonType<RawJson>::BeginArray(void* target) {
    *static_cast<RawJson*>(target) = RawJson{RawJson::Kind::Array, {}, {}, {}};
    return {&kArrayFrame, target};
}

void JsonType<RawJson>::Write(const RawJson& value, JsonWriter& writer) {
    switch (value.Type) {
        case RawJson::Kind::Null:
            writer.Null();
            return;
        case RawJson::Kind::False:
            writer.Bool(false);
            return;
        case RawJson::Kind::True:
            writer.Bool(true);
            return;
        case RawJson::Kind::Number:
            // The stored digits go out unchanged, so 1.50 does not become 1.5.
            writer.RawNumber(value.Text);
            return;
        case RawJson::Kind::String:
            writer.String(value.Text);
            return;
        case RawJson::Kind::Array:
            writer.BeginArray();
            for (const RawJson& item : value.Items) {
                Write(item, writer);
            }
            writer.EndArray();
            return;
        case RawJson::Kind::Object:
            writer.BeginObject();
            for (const RawJsonMember& member : value.Members) {
                writer.Key(member.Name);
                Write(member.Value, writer);
            }
            writer.EndObject();
            return;
    }
}

}  // namespace aw
