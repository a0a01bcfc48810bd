/*
 * Wraps the text as the only member of a channel document and takes the parsed member back.
 */
#include "support/RawJsonText.h"

#include <string>

#include "updates/format/FormatJson.h"

namespace aw::test {

std::optional<RawJson> RawJsonOf(std::string_view json) {
    const std::string document = "{\"login\": " + std::string(json) + "}";
    return Format::Read<ChannelFile>(AsBytes(document)).Login;
}

}  // namespace aw::test
