/*
 * Appends everything to one string: the constructor opens the brace, the Add functions all end in
 * the text overload, which places the commas, and Take closes the brace and moves the string out,
 * so it comes last and once.
 */
#include "updates/base/RecordText.h"

#include <utility>

#include "updates/base/Decimal.h"

namespace aw {

RecordText::RecordText(std::string_view record) : text_(record) {
    text_ += " { ";
}

RecordText& RecordText::Add(std::string_view member, std::string_view value) {
    if (!first_) {
        text_ += ", ";
    }
    first_ = false;
    text_ += member;
    text_ += " = ";
    text_ += value;
    return *this;
}

RecordText& RecordText::Add(std::string_view member, std::int64_t value) {
    // The temporary text lives until Add has copied it.
    return Add(member, Decimal(value));
}

RecordText& RecordText::AddBoolean(std::string_view member, bool value) {
    return Add(member, value ? "True" : "False");
}

RecordText& RecordText::AddOptional(std::string_view member,
                                    const std::optional<std::string>& value) {
    // None and an empty string print alike.
    return Add(member, value ? std::string_view(*value) : std::string_view());
}

RecordText& RecordText::AddCount(std::string_view member, std::size_t entries) {
    const auto count = static_cast<std::int64_t>(entries);
    return Add(member, "[" + Decimal(count) + (count == 1 ? " entry]" : " entries]"));
}

std::string RecordText::Take() {
    text_ += " }";
    return std::move(text_);
}

}  // namespace aw
