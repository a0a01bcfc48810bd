#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace aw {

// An absolute URL in its normal form: scheme and host in lower case, a port
// equal to the scheme's default left out, an empty query or fragment dropped.
// A value: copies are independent, and two URLs are equal exactly when their
// absolute texts are. Safe to read from any number of threads.
class Url {
public:
    // The URL that `text` spells, or none when it is not an absolute URL
    // (no scheme, no "//" authority where the scheme needs one, an empty
    // authority, characters a URL cannot hold). Any scheme is accepted.
    // Throws nothing but std::bad_alloc.
    static std::optional<Url> Parse(std::string_view text);

    // The scheme, lower case ("https").
    const std::string& Scheme() const noexcept { return scheme_; }
    // The host, lower case; empty when the scheme has none (file:///x).
    const std::string& Host() const noexcept { return host_; }
    // The user name and password before the host ("user:secret"), or none
    // when the URL has no "@" before its host. An empty user name is present.
    const std::optional<std::string>& UserInfo() const noexcept { return user_info_; }
    // The port, or none when the URL names none or names the default one.
    std::optional<int> Port() const noexcept { return port_; }
    // The path, at least "/" where the scheme has an authority.
    const std::string& Path() const noexcept { return path_; }
    // The query without its "?", empty when there is none.
    const std::string& Query() const noexcept { return query_; }
    // The fragment without its "#", empty when there is none.
    const std::string& Fragment() const noexcept { return fragment_; }
    // The whole URL in its normal form.
    const std::string& AbsoluteText() const noexcept { return text_; }

    // The URL of a release-relative path (one that passed PathRules::Check)
    // below this one, as a relative reference resolves: the path replaces
    // everything after the last "/" of this URL's path, and the query and
    // fragment are dropped. Bytes a path segment cannot hold literally ('%',
    // '#', spaces, non-ASCII) are percent-encoded, so the server sees the
    // file name as written. Throws InvalidArgumentError when the URL library
    // refuses the result.
    Url Resolve(std::string_view relative_path) const;

    bool operator==(const Url& other) const noexcept { return text_ == other.text_; }

private:
    Url() = default;

    std::string text_;
    std::string scheme_;
    std::string host_;
    std::optional<std::string> user_info_;
    std::optional<int> port_;
    std::string path_;
    std::string query_;
    std::string fragment_;
};

}  // namespace aw
