#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace aw {

// Builds the text form that records show in logs and test failures:
// "Name { First = 1, Second = text }", members in declared order. A member
// that is none prints as nothing after " = ". A map or list prints as its
// number of entries in brackets ("[1 entry]", "[3 entries]"), so that a line
// stays short however big the record is. Throws nothing but std::bad_alloc.
class RecordText {
public:
    explicit RecordText(std::string_view record);

    RecordText& Add(std::string_view member, std::string_view value);
    RecordText& Add(std::string_view member, std::int64_t value);
    // "True" or "False". Named apart from Add so that a string literal never
    // turns into a bool.
    RecordText& AddBoolean(std::string_view member, bool value);
    // A member that may be none.
    RecordText& AddOptional(std::string_view member, const std::optional<std::string>& value);
    // A map or list member of `entries` entries.
    RecordText& AddCount(std::string_view member, std::size_t entries);
    // A map or list member that may be none.
    template <class Collection>
    RecordText& AddCount(std::string_view member, const std::optional<Collection>& collection) {
        return collection ? AddCount(member, collection->size()) : Add(member, std::string_view());
    }

    // The finished text; the builder is spent afterwards.
    std::string Take();

private:
    std::string text_;
    bool first_ = true;
};

}  // namespace aw
