/*
 * Picks the update server for a run and saves a different one for later runs. Choose tries the
 * "--url" argument, then the saved address, then the default, and builds the release source to
 * match. Remember takes the address a channel names and passes it to Store, which rewrites
 * launcher.json only when that address differs from the one a start without "--url" would use.
 */
#include "core/UpdateAddress.h"

#include <utility>

#include "core/LauncherSettings.h"
#include "updates/base/Decimal.h"
#include "updates/base/Errors.h"
#include "updates/base/Unicode.h"
#include "updates/transport/FallbackSource.h"
#include "updates/transport/HttpSource.h"
#include "updates/transport/UpdateServer.h"

namespace aw {

namespace {

// "--url" is the tester's and the script's way in: any http or https URL goes,
// without the rules that guard a saved or a channel's address.
aw::Url ParseArgument(std::string_view argument) {
    std::optional<aw::Url> url = aw::Url::Parse(argument);
    if (!url || (url->Scheme() != "https" && url->Scheme() != "http")) {
        throw InvalidOperationError("--url " + Unicode::Printable(argument) +
                                    ": not an absolute http(s) URL");
    }
    return *std::move(url);
}

// The saved address when it is acceptable, else none (logging why not).
std::optional<aw::Url> SavedAddress(const std::string& saved, const aw::Url& default_address,
                                    const UpdateAddress::Log& log) {
    std::optional<aw::Url> address;
    // One call gives both results: the return value is the reason for a refusal, and the parsed
    // address comes back through `address`.
    const std::optional<std::string> reason = UpdateServer::Problem(saved, address);
    if (reason && log) {
        log("launcher.json: updateUrl \"" + saved + "\" ignored (" + *reason + "); using " +
            default_address.AbsoluteText());
    }
    return address;
}

// The address a run without "--url" starts with: the valid saved one, else
// the default.
aw::Url AddressInEffect(const LauncherSettings& settings, const aw::Url& default_address) {
    // A refused saved address counts as absent, as in Choose, but without a log line. Store can
    // therefore replace it, even by the default.
    std::optional<aw::Url> saved;
    if (settings.UpdateUrl && !UpdateServer::Problem(*settings.UpdateUrl, saved)) {
        return *std::move(saved);
    }
    return default_address;
}

}  // namespace

UpdateAddress::UpdateAddress(std::optional<std::string> settings_folder, aw::Url default_address,
                             aw::Url url, std::shared_ptr<IReleaseSource> source,
                             bool from_argument)
    : settings_folder_(std::move(settings_folder)),
      default_(std::move(default_address)),
      url_(std::move(url)),
      source_(std::move(source)),
      from_argument_(from_argument) {}

UpdateAddress UpdateAddress::Choose(std::optional<std::string_view> url_argument,
                                    std::optional<std::string> settings_folder, const Log& log,
                                    std::optional<aw::Url> default_address) {
    // Settled before the argument is looked at, because Default() has to answer for a "--url" run
    // too.
    aw::Url fallback = default_address ? *std::move(default_address) : UpdateServer::Default();
    if (url_argument) {
        aw::Url url = ParseArgument(*url_argument);
        // The source is built while `url` still holds its value; the return below moves it away.
        auto source = std::make_shared<HttpSource>(url);
        return UpdateAddress(std::nullopt, std::move(fallback), std::move(url), std::move(source),
                             true);
    }
    const std::optional<std::string> saved =
        settings_folder ? LauncherSettings::Load(*settings_folder).UpdateUrl : std::nullopt;
    const std::optional<aw::Url> address =
        saved ? SavedAddress(*saved, fallback, log) : std::nullopt;
    // A saved address that equals the default would make the fallback try the same server twice,
    // so it takes the plain source below.
    if (address && !UpdateServer::Same(*address, fallback)) {
        if (log) {
            log("update address " + address->AbsoluteText() + " (launcher.json); " +
                fallback.AbsoluteText() + " if it fails");
        }
        // Both sources are built from `fallback` and `address` before the return moves `fallback`
        // into the object.
        auto source = std::make_shared<FallbackSource>(std::make_shared<HttpSource>(*address),
                                                       std::make_shared<HttpSource>(fallback));
        return UpdateAddress(std::move(settings_folder), std::move(fallback), *address,
                             std::move(source), false);
    }
    auto source = std::make_shared<HttpSource>(fallback);
    // `fallback` is copied twice here, as the default and as the address in use.
    return UpdateAddress(std::move(settings_folder), fallback, fallback, std::move(source), false);
}

std::optional<std::string> UpdateAddress::Remember(const ChannelFile& channel) const {
    // "--url" leaves no settings folder: an address given by hand is never saved.
    if (!settings_folder_) {
        return std::nullopt;
    }
    std::optional<std::string> problem;
    const std::optional<aw::Url> address = UpdateServer::FromChannel(channel, problem);
    // Tested before `address`, so that an unusable address gives a line to log and does not end in
    // the silent return below.
    if (problem) {
        return "the channel's " + *problem + "; ignored";
    }
    if (!address) {
        return std::nullopt;
    }
    const std::string failure =
        "could not save the update address " + address->AbsoluteText() + " to launcher.json: ";
    // Covers the load as well as the save in Store: an IoError or AccessDeniedError from either
    // becomes text to log, so it does not stop the caller.
    try {
        return Store(*address, channel.Serial);
    } catch (const IoError& error) {
        return failure + error.what();
    } catch (const AccessDeniedError& error) {
        return failure + error.what();
    }
}

std::optional<std::string> UpdateAddress::Store(const aw::Url& address, std::int64_t serial) const {
    // The file is read afresh, so the comparison uses what is saved now and not url_. A second
    // channel naming the same address in one run finds it already stored and says nothing. Saving
    // the loaded object back also keeps its other settings.
    LauncherSettings settings = LauncherSettings::Load(*settings_folder_);
    if (UpdateServer::Same(address, AddressInEffect(settings, default_))) {
        return std::nullopt;
    }
    // The default is stored as no address at all, so a later start with another default follows
    // that one and is not held to the old.
    settings.UpdateUrl = UpdateServer::Same(address, default_)
                             ? std::nullopt
                             : std::optional(address.AbsoluteText());
    settings.Save(*settings_folder_);
    return "update address " + address.AbsoluteText() + " (channel serial " + Decimal(serial) +
           ") saved to launcher.json; used from the next start";
}

}  // namespace aw
