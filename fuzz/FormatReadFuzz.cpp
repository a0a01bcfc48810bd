// Feeds arbitrary bytes to Format::Read for every document type. Reading may
// refuse the input, but only with InvalidDataError; a value it accepts must
// write and read back to an equal value, and write to the same bytes again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "updates/base/Errors.h"
#include "updates/format/FormatJson.h"

namespace {

template <class T>
void RoundTrip(std::span<const std::byte> input) {
    T value;
    try {
        value = aw::Format::Read<T>(input);
    } catch (const aw::InvalidDataError&) {
        return;
    }
    for (const std::string_view line_end : {"\n", "\r\n"}) {
        const aw::Bytes written = aw::Format::Write(value, line_end);
        const T again = aw::Format::Read<T>(written);
        if (!(again == value) || aw::Format::Write(again, line_end) != written) {
            std::abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::byte> input = std::as_bytes(std::span(data, size));
    RoundTrip<aw::ChannelFile>(input);
    RoundTrip<aw::SignatureFile>(input);
    RoundTrip<aw::Manifest>(input);
    RoundTrip<aw::DeltaManifest>(input);
    RoundTrip<aw::InstalledState>(input);
    RoundTrip<aw::Journal>(input);
    RoundTrip<aw::LoginFile>(input);
    RoundTrip<std::vector<std::string>>(input);
    return 0;
}
