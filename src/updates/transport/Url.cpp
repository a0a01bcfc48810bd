/*
 * Parses, normalises and extends absolute URLs through libcurl's URL API. Parse loads the text
 * into a handle, lower-cases the host there, and reads the whole text and its parts back from that
 * handle. Resolve edits the path, query and fragment on a fresh handle and sends the result
 * through Parse, so a resolved URL meets the same rules as a parsed one.
 */
#include "updates/transport/Url.h"

#include <curl/curl.h>

#include <algorithm>
#include <charconv>
#include <memory>

#include "updates/base/Errors.h"
#include "updates/base/Unicode.h"

namespace aw {

namespace {

struct UrlHandleDeleter {
    void operator()(CURLU* handle) const noexcept { curl_url_cleanup(handle); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlHandleDeleter>;

// One part of the parsed URL, or none when the URL does not have it.
std::optional<std::string> GetPart(CURLU* handle, CURLUPart part, unsigned int flags = 0) {
    char* value = nullptr;
    if (curl_url_get(handle, part, &value, flags) != CURLUE_OK || value == nullptr) {
        return std::nullopt;
    }
    std::string copy(value);
    // The library allocated the text, so its own function must free it, once the copy is made.
    curl_free(value);
    return copy;
}

// The URL library fills in a host for "https:///x" (it reads "x" as the host),
// which would turn a text without a host into an address the user never
// wrote. The authority is judged on the text itself.
bool HasEmptyAuthority(std::string_view text) {
    // Without a colon, npos + 1 wraps to 0 and the whole text is examined.
    const std::size_t colon = text.find(':');
    const std::string_view rest = text.substr(colon + 1);
    if (!rest.starts_with("//")) {
        return false;
    }
    const std::string_view authority = rest.substr(2);
    return authority.empty() || authority.find_first_of("/?#") == 0;
}

// The encoded form of a release-relative path: unreserved characters,
// sub-delimiters, ':', '@' and '/' stay; every other byte becomes %XX.
std::string EncodePath(std::string_view path) {
    // '%' is not in the list, so a file named "100%.txt" becomes "100%25.txt" and the server
    // decodes it back to the same name.
    constexpr std::string_view kLiteral =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-._~!$&'()*+,;=:@/";
    constexpr std::string_view kHex = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(path.size());
    for (char character : path) {
        if (kLiteral.find(character) != std::string_view::npos) {
            encoded += character;
            continue;
        }
        // Unsigned, as a negative char would give an index outside kHex. The byte 0xC3 becomes
        // "%C3".
        const auto byte = static_cast<unsigned char>(character);
        encoded += '%';
        encoded += kHex[byte >> 4];
        encoded += kHex[byte & 0x0F];
    }
    return encoded;
}

}  // namespace

std::optional<Url> Url::Parse(std::string_view text) {
    // The library reads a C string and would silently ignore everything after a null.
    if (text.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    UrlHandle handle(curl_url());
    if (!handle) {
        throw std::bad_alloc();
    }
    const std::string terminated(text);
    // The flag admits schemes that libcurl cannot transfer; callers that need a certain scheme
    // check it themselves, as UpdateServer does.
    if (curl_url_set(handle.get(), CURLUPART_URL, terminated.c_str(), CURLU_NON_SUPPORT_SCHEME) !=
        CURLUE_OK) {
        return std::nullopt;
    }
    std::optional<std::string> host = GetPart(handle.get(), CURLUPART_HOST);
    if (host && HasEmptyAuthority(text)) {
        return std::nullopt;
    }
    Url url;
    if (host) {
        std::ranges::transform(*host, host->begin(), Unicode::LowerAscii);
        // Written back before the whole text is read, or AbsoluteText would keep the capitals and
        // two spellings of one host would compare unequal.
        if (curl_url_set(handle.get(), CURLUPART_HOST, host->c_str(), 0) != CURLUE_OK) {
            return std::nullopt;
        }
        url.host_ = std::move(*host);
    }
    const std::optional<std::string> absolute =
        GetPart(handle.get(), CURLUPART_URL, CURLU_NO_DEFAULT_PORT);
    if (!absolute) {
        return std::nullopt;
    }
    url.text_ = *absolute;
    url.scheme_ = GetPart(handle.get(), CURLUPART_SCHEME).value_or("");
    url.path_ = GetPart(handle.get(), CURLUPART_PATH).value_or("");
    url.query_ = GetPart(handle.get(), CURLUPART_QUERY).value_or("");
    url.fragment_ = GetPart(handle.get(), CURLUPART_FRAGMENT).value_or("");
    if (auto user = GetPart(handle.get(), CURLUPART_USER)) {
        if (auto password = GetPart(handle.get(), CURLUPART_PASSWORD)) {
            *user += ':' + *password;
        }
        url.user_info_ = std::move(user);
    }
    if (auto port = GetPart(handle.get(), CURLUPART_PORT, CURLU_NO_DEFAULT_PORT)) {
        int number = 0;
        std::from_chars(port->data(), port->data() + port->size(), number);
        url.port_ = number;
    }
    return url;
}

Url Url::Resolve(std::string_view relative_path) const {
    // From "/updates/index", "a b.zip" gives "/updates/a%20b.zip". A path without "/" contributes
    // nothing, as npos + 1 is 0.
    const std::string path = path_.substr(0, path_.rfind('/') + 1) + EncodePath(relative_path);
    UrlHandle handle(curl_url());
    if (!handle) {
        throw std::bad_alloc();
    }
    CURLUcode code =
        curl_url_set(handle.get(), CURLUPART_URL, text_.c_str(), CURLU_NON_SUPPORT_SCHEME);
    if (code == CURLUE_OK) {
        // Flags 0 because the path is already encoded; a second pass would turn "%20" into
        // "%2520".
        code = curl_url_set(handle.get(), CURLUPART_PATH, path.c_str(), 0);
    }
    if (code == CURLUE_OK) {
        // A null pointer removes the part; otherwise the base's query would follow into the new
        // URL.
        code = curl_url_set(handle.get(), CURLUPART_QUERY, nullptr, 0);
    }
    if (code == CURLUE_OK) {
        code = curl_url_set(handle.get(), CURLUPART_FRAGMENT, nullptr, 0);
    }
    const std::optional<std::string> text =
        code == CURLUE_OK ? GetPart(handle.get(), CURLUPART_URL, CURLU_NO_DEFAULT_PORT)
                          : std::nullopt;
    std::optional<Url> resolved = text ? Parse(*text) : std::nullopt;
    if (!resolved) {
        throw InvalidArgumentError(text_ + " cannot hold the path \"" + std::string(relative_path) +
                                   "\"");
    }
    return *std::move(resolved);
}

}  // namespace aw
