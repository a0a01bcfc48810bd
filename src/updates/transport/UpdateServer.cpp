/*
 * Decides which texts may serve as the update server's address. FromChannel and Default both hand
 * their text to Problem, which checks the raw text first, then parses it and judges the parts, and
 * gives either a reason or a normalised address. A refused channel address becomes a message for
 * the caller, while a refused built-in one throws.
 */
#include "updates/transport/UpdateServer.h"

#include <algorithm>

#include "updates/base/BuildSettings.h"
#include "updates/base/Decimal.h"
#include "updates/base/Errors.h"
#include "updates/base/Unicode.h"

namespace aw::UpdateServer {

namespace {

// Text from the command line may not be valid UTF-8; each stray byte then
// counts as the one replacement character it is shown as.
bool TooLong(std::string_view text) {
    return Unicode::Utf16Length(Unicode::Printable(text)).value_or(0) > kMaxLength;
}

bool HasUnprintable(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char character) {
        const auto byte = static_cast<unsigned char>(character);
        // Only '!' to '~' pass: a space is 0x20, DEL is 0x7F, and the bytes of a non-ASCII UTF-8
        // character are all 0x80 or more.
        return byte < 0x21 || byte > 0x7E;
    });
}

std::optional<std::string> UrlProblem(const Url& url) {
    if (url.Scheme() != "https") {
        return "not an https:// URL";
    }
    if (url.Host().empty()) {
        return "no host";
    }
    // Tests presence, not content, so an empty user name is refused too.
    if (url.UserInfo()) {
        return "it carries a user name";
    }
    if (!url.Query().empty() || !url.Fragment().empty()) {
        return "it has a query or fragment";
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> Problem(std::optional<std::string_view> text,
                                   std::optional<Url>& address) {
    address.reset();
    if (!text || text->empty()) {
        return "empty";
    }
    if (TooLong(*text)) {
        return "longer than " + Decimal(kMaxLength) + " characters";
    }
    if (HasUnprintable(*text)) {
        return "it has spaces, control or non-ASCII characters";
    }
    std::optional<Url> url = Url::Parse(*text);
    if (!url) {
        return "not an absolute URL";
    }
    if (auto reason = UrlProblem(*url)) {
        return reason;
    }
    if (!url->Path().ends_with('/')) {
        // Url::Resolve replaces what follows the last "/", so "/updates" would lose its last
        // segment without this. Appending to the whole text works because a query or fragment was
        // refused above.
        url = Url::Parse(url->AbsoluteText() + "/");
    }
    address = std::move(url);
    return std::nullopt;
}

bool Same(const Url& a, const Url& b) noexcept {
    return a.AbsoluteText() == b.AbsoluteText();
}

std::optional<Url> FromChannel(const ChannelFile& channel, std::optional<std::string>& problem) {
    problem.reset();
    if (!channel.UpdateUrl || channel.UpdateUrl->Type == RawJson::Kind::Null) {
        return std::nullopt;
    }
    if (channel.UpdateUrl->Type != RawJson::Kind::String) {
        problem = "updateUrl is not a string";
        return std::nullopt;
    }
    const std::string& text = channel.UpdateUrl->Text;
    std::optional<Url> address;
    if (auto reason = Problem(text, address)) {
        problem = "updateUrl \"" + Unicode::Printable(text) + "\": " + *reason;
    }
    // Still none after a refusal, since Problem resets it.
    return address;
}

const Url& Default() {
    // Initialised once even under concurrent first calls; if it throws, the next call tries again.
    static const Url address = [] {
        std::optional<Url> parsed;
        if (auto reason = Problem(BuildSettings::DefaultUpdateUrl, parsed)) {
            throw InvalidDataError("built-in update address: " + *reason);
        }
        return *std::move(parsed);
    }();
    return address;
}

}  // namespace aw::UpdateServer
