#include "updates/transport/SystemProxy.h"

#include <windows.h>

#include <winhttp.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "updates/platform/WideText.h"

namespace aw::SystemProxy {

namespace {

// Takes a string that WinHTTP allocated for the caller, and frees it.
std::string TakeText(LPWSTR text) {
    if (text == nullptr) {
        return {};
    }
    std::string narrow = WideText::Narrow(text);
    ::GlobalFree(text);
    return narrow;
}

ProxySettings ReadSettings() {
    WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config{};
    if (!::WinHttpGetIEProxyConfigForCurrentUser(&config)) {
        return {};
    }
    return {.AutoDetect = config.fAutoDetect != FALSE,
            .AutoConfigUrl = TakeText(config.lpszAutoConfigUrl),
            .Proxy = TakeText(config.lpszProxy),
            .Bypass = TakeText(config.lpszProxyBypass)};
}

// WinHTTP's answers for an automatic configuration (a script at an address,
// or one found on the network), through a session of its own opened at the
// first question. Thread-safe.
class AutoConfiguration {
public:
    explicit AutoConfiguration(const ProxySettings& settings)
        : auto_detect_(settings.AutoDetect), script_(WideText::Wide(settings.AutoConfigUrl)) {}
    ~AutoConfiguration() {
        if (session_ != nullptr) {
            ::WinHttpCloseHandle(session_);
        }
    }
    AutoConfiguration(const AutoConfiguration&) = delete;
    AutoConfiguration& operator=(const AutoConfiguration&) = delete;

    std::optional<ProxyResolver::AutoAnswer> Ask(const Url& url) {
        std::call_once(opened_, [this] {
            session_ = ::WinHttpOpen(L"AshfenWarden-updates/1", WINHTTP_ACCESS_TYPE_NO_PROXY,
                                     WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
        });
        if (session_ == nullptr) {
            return std::nullopt;
        }
        WINHTTP_AUTOPROXY_OPTIONS options{};
        if (auto_detect_) {
            options.dwFlags |= WINHTTP_AUTOPROXY_AUTO_DETECT;
            options.dwAutoDetectFlags =
                WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
        }
        if (!script_.empty()) {
            options.dwFlags |= WINHTTP_AUTOPROXY_CONFIG_URL;
            options.lpszAutoConfigUrl = script_.c_str();
        }
        const std::wstring address = WideText::Wide(url.AbsoluteText());
        WINHTTP_PROXY_INFO info{};
        BOOL answered = ::WinHttpGetProxyForUrl(session_, address.c_str(), &options, &info);
        if (!answered && ::GetLastError() == ERROR_WINHTTP_LOGIN_FAILURE) {
            // The script's server wants the user's Windows login; offered
            // only when asked for, as it costs a round trip.
            options.fAutoLogonIfChallenged = TRUE;
            answered = ::WinHttpGetProxyForUrl(session_, address.c_str(), &options, &info);
        }
        if (!answered) {
            return std::nullopt;
        }
        ProxyResolver::AutoAnswer answer{.Proxy = TakeText(info.lpszProxy),
                                         .Bypass = TakeText(info.lpszProxyBypass)};
        if (info.dwAccessType != WINHTTP_ACCESS_TYPE_NAMED_PROXY) {
            answer.Proxy.clear();
        }
        return answer;
    }

private:
    const bool auto_detect_;
    const std::wstring script_;
    std::once_flag opened_;
    HINTERNET session_ = nullptr;
};

bool IsSet(std::string_view name) {
    const std::wstring wide = WideText::Wide(name);
    // The size that the value needs with its terminating null: 1 for an
    // empty value, 0 for none. Windows ignores the name's case.
    return ::GetEnvironmentVariableW(wide.c_str(), nullptr, 0) > 1;
}

}  // namespace

std::unique_ptr<ProxyResolver> Read() {
    ProxySettings settings = ReadSettings();
    auto automatic = std::make_shared<AutoConfiguration>(settings);
    return std::make_unique<ProxyResolver>(
        std::move(settings), [automatic](const Url& url) { return automatic->Ask(url); }, &IsSet);
}

}  // namespace aw::SystemProxy
