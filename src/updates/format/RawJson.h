#pragma once

#include <string>
#include <vector>

namespace aw {

struct RawJsonMember;

// A JSON value held as the document has it, not turned into a record: objects
// keep their members in document order, and a name given twice stays as two
// members. Numbers keep their source text.
struct RawJson {
    enum class Kind { Null, False, True, Number, String, Array, Object };

    Kind Type = Kind::Null;
    // The number's text as written, or the decoded string.
    std::string Text;
    std::vector<RawJson> Items;          // elements of an array
    std::vector<RawJsonMember> Members;  // members of an object

    bool operator==(const RawJson&) const;
};

struct RawJsonMember {
    std::string Name;
    RawJson Value;

    bool operator==(const RawJsonMember&) const = default;
};

inline bool RawJson::operator==(const RawJson& other) const {
    return Type == other.Type && Text == other.Text && Items == other.Items &&
           Members == other.Members;
}

}  // namespace aw
