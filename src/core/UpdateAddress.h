#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "updates/format/ChannelFile.h"
#include "updates/transport/IReleaseSource.h"
#include "updates/transport/Url.h"

namespace aw {

// The update server a run talks to, chosen once at start from "--url",
// launcher.json and the built-in address, with the release source that goes
// with it. Never changes after Choose; an address remembered from a channel
// file takes effect at the next start. Safe to read from any thread.
class UpdateAddress {
public:
    // Receives one line of text to log.
    using Log = std::function<void(std::string_view line)>;

    // Chooses the run's address. `default_address` none means
    // UpdateServer::Default(); an empty `log` logs nothing.
    //
    // With `url_argument` (the value of "--url"): that URL, over an HttpSource
    // of its own, with no settings folder; launcher.json is not read and
    // nothing is logged. Throws InvalidOperationError "--url <argument>: not an
    // absolute http(s) URL" when it is not an absolute URL or its scheme is
    // neither https nor http.
    //
    // Otherwise the "updateUrl" saved in `settings_folder`'s launcher.json, when
    // UpdateServer::Problem accepts it and it is not the same as the default:
    // that address, over a FallbackSource (its HttpSource first, the default's
    // as the fallback), logging "update address <saved> (launcher.json);
    // <default> if it fails". A refused saved address logs "launcher.json:
    // updateUrl \"<as written>\" ignored (<reason>); using <default>". In every
    // other case the default address over an HttpSource.
    //
    // Throws InvalidDataError when the build's own address is refused, and
    // HttpRequestError when libcurl cannot start.
    static UpdateAddress Choose(std::optional<std::string_view> url_argument,
                                std::optional<std::string> settings_folder, const Log& log,
                                std::optional<aw::Url> default_address = std::nullopt);

    // Stores the address that the signed `channel` names in launcher.json, for
    // the next start, and returns the line to log; none when there is nothing
    // to say. Nothing is stored for a run without a settings folder ("--url"),
    // a channel without an address, or one the same as the address in effect
    // (the valid saved one, else the default). An address equal to the default
    // removes "updateUrl"; the install folder is kept. Lines: "update address
    // <url> (channel serial <n>) saved to launcher.json; used from the next
    // start"; "the channel's <problem>; ignored" for an unusable address;
    // "could not save the update address <url> to launcher.json: <error>" when
    // the disk refuses. Throws nothing but std::bad_alloc.
    std::optional<std::string> Remember(const ChannelFile& channel) const;

    // The folder of launcher.json; none when "--url" chose the address.
    const std::optional<std::string>& SettingsFolder() const noexcept { return settings_folder_; }
    // The built-in address, or the one given to Choose.
    const aw::Url& Default() const noexcept { return default_; }
    // The address this run starts with.
    const aw::Url& Url() const noexcept { return url_; }
    // What the run reads from: an HttpSource, or a FallbackSource over the
    // saved address and the default.
    const std::shared_ptr<IReleaseSource>& Source() const noexcept { return source_; }
    // True when "--url" chose the address.
    bool FromArgument() const noexcept { return from_argument_; }

private:
    UpdateAddress(std::optional<std::string> settings_folder, aw::Url default_address, aw::Url url,
                  std::shared_ptr<IReleaseSource> source, bool from_argument);

    std::optional<std::string> Store(const aw::Url& address, std::int64_t serial) const;

    std::optional<std::string> settings_folder_;
    aw::Url default_;
    aw::Url url_;
    std::shared_ptr<IReleaseSource> source_;
    bool from_argument_;
};

}  // namespace aw
