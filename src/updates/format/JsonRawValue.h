#pragma once

#include "updates/format/JsonMapping.h"
#include "updates/format/RawJson.h"

namespace aw {

// A raw JSON value: read as a tree that keeps member order, a name given twice
// as two members, and numbers as their text; written back as the value it
// holds, laid out like the rest of the document. Null inside the value is kept
// as a null; null as the whole member is none (std::optional).
template <>
struct JsonType<RawJson> {
    static void Read(void* target, const JsonScalar& value);
    static JsonFrame BeginObject(void* target);
    static JsonFrame BeginArray(void* target);
    static constexpr JsonValueOps kOps{"any JSON value", &Read, &BeginObject, &BeginArray};
    static void Write(const RawJson& value, JsonWriter& writer);
};

}  // namespace aw
