#pragma once

#include <optional>
#include <string_view>

#include "updates/format/RawJson.h"

namespace aw::test {

// The raw value that the update files' reader makes of the JSON text `json`
// (as a channel file's "login" member): none for null. Throws the reader's
// InvalidDataError for text that is no JSON.
std::optional<RawJson> RawJsonOf(std::string_view json);

}  // namespace aw::test
