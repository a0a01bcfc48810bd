/*
 * Makes real downloads while the current user's proxy settings are replaced in the registry, and
 * checks which of two fake proxies carried the request. A case first puts the settings and the
 * environment variables in place, then downloads one file, then compares what the proxies recorded
 * before and after. Scoped objects restore the registry and the variables when the case ends, even
 * if it fails. The registry belongs to the user and the environment to the process, so these tests
 * must not run alongside others that depend on either.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "HttpSourceFixture.h"
#include "support/FakeProxy.h"
#include "support/ScopedVariable.h"
#include "updates/base/Errors.h"
#include "updates/platform/WideText.h"
#include "updates/platform/WindowsError.h"
#include "updates/transport/ProxySettings.h"

namespace aw::test {
namespace {

using Targets = std::vector<std::string>;

constexpr const wchar_t* kInternetSettings =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
constexpr const wchar_t* kConnections =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections";

// One registry value of the current user, put back (or removed again) when
// the object goes.
class ScopedRegistryValue {
public:
    // Opens the key, creating it if needed, and saves the present value before anything can
    // overwrite it. If the key cannot be opened the constructor throws, and the destructor, which
    // needs the key, does not run.
    ScopedRegistryValue(const wchar_t* key, const wchar_t* name) : name_(name) {
        const LSTATUS created = ::RegCreateKeyExW(HKEY_CURRENT_USER, key, 0, nullptr, 0,
                                                  KEY_READ | KEY_WRITE, nullptr, &key_, nullptr);
        if (created != ERROR_SUCCESS) {
            WindowsError::Throw(static_cast<unsigned long>(created), "RegCreateKeyExW");
        }
        DWORD size = 0;
        // The first query passes no buffer and learns only the type and the size, and the second
        // fetches the bytes. A value that exists but is empty still fills previous_ with zero
        // bytes, so it is written back later and not deleted.
        if (::RegQueryValueExW(key_, name_, nullptr, &type_, nullptr, &size) == ERROR_SUCCESS) {
            previous_.emplace(size);
            ::RegQueryValueExW(key_, name_, nullptr, &type_, previous_->data(), &size);
        }
    }
    ~ScopedRegistryValue() {
        if (previous_) {
            ::RegSetValueExW(key_, name_, 0, type_, previous_->data(),
                             static_cast<DWORD>(previous_->size()));
        } else {
            ::RegDeleteValueW(key_, name_);
        }
        ::RegCloseKey(key_);
    }
    // A copy would restore the value and close the same key a second time.
    ScopedRegistryValue(const ScopedRegistryValue&) = delete;
    ScopedRegistryValue& operator=(const ScopedRegistryValue&) = delete;

    void Set(DWORD type, const std::vector<BYTE>& data) {
        const LSTATUS set =
            ::RegSetValueExW(key_, name_, 0, type, data.data(), static_cast<DWORD>(data.size()));
        if (set != ERROR_SUCCESS) {
            WindowsError::Throw(static_cast<unsigned long>(set), "RegSetValueExW");
        }
    }
    // The size of a REG_SZ value is in bytes and includes the closing null character: "abc" takes
    // (3 + 1) * 2 = 8 bytes. Reading one character past size() is allowed because c_str() ends
    // with that null.
    void SetText(const std::string& text) {
        const std::wstring wide = WideText::Wide(text);
        const auto* bytes = reinterpret_cast<const BYTE*>(wide.c_str());
        Set(REG_SZ, std::vector<BYTE>(bytes, bytes + (wide.size() + 1) * sizeof(wchar_t)));
    }

private:
    // Only the pointer is kept, so the name must outlive the object. The string literals used here
    // do.
    const wchar_t* name_;
    HKEY key_ = nullptr;
    // The type of the saved value. Set does not change it, so the old bytes go back under their
    // old type.
    DWORD type_ = 0;
    std::optional<std::vector<BYTE>> previous_;
};

// The current user's proxy settings, as the Internet Options dialog writes
// them: the binary "DefaultConnectionSettings" that WinHTTP reads, and the
// older single values beside it. The user's own settings come back when the
// object goes.
class UserProxySettings {
public:
    // The five members are built before this body runs, so all the old values are saved before the
    // first write. If a write throws, the members are still destroyed and put back what they
    // saved.
    explicit UserProxySettings(const ProxySettings& settings) {
        std::vector<BYTE> blob;
        // Appends four bytes, lowest first, so 0x46 becomes 46 00 00 00.
        const auto put_number = [&](std::uint32_t value) {
            for (int shift = 0; shift < 32; shift += 8) {
                blob.push_back(static_cast<BYTE>(value >> shift));
            }
        };
        // A text is its length in bytes followed by the bytes, with no null at the end. An empty
        // text is just four zero bytes, and it must still be written because the fields are found
        // by their order.
        const auto put_text = [&](const std::string& text) {
            put_number(static_cast<std::uint32_t>(text.size()));
            blob.insert(blob.end(), text.begin(), text.end());
        };
        constexpr std::uint32_t kDirect = 1, kProxy = 2, kScript = 4, kDetect = 8;
        put_number(0x46);  // the layout's version
        put_number(1);     // a change counter
        // The direct bit is set in every case and the others are added to it: a proxy alone gives
        // 1 | 2 = 3, a script alone 1 | 4 = 5.
        put_number(kDirect | (settings.Proxy.empty() ? 0 : kProxy) |
                   (settings.AutoConfigUrl.empty() ? 0 : kScript) |
                   (settings.AutoDetect ? kDetect : 0));
        put_text(settings.Proxy);
        put_text(settings.Bypass);
        put_text(settings.AutoConfigUrl);
        connection_.Set(REG_BINARY, blob);

        const DWORD enable = settings.Proxy.empty() ? 0 : 1;
        const auto* enable_bytes = reinterpret_cast<const BYTE*>(&enable);
        enable_.Set(REG_DWORD, std::vector<BYTE>(enable_bytes, enable_bytes + sizeof enable));
        // Empty texts are written too, so that no older value of the user stays visible during the
        // test.
        server_.SetText(settings.Proxy);
        override_.SetText(settings.Bypass);
        script_.SetText(settings.AutoConfigUrl);
    }

private:
    ScopedRegistryValue connection_{kConnections, L"DefaultConnectionSettings"};
    ScopedRegistryValue enable_{kInternetSettings, L"ProxyEnable"};
    ScopedRegistryValue server_{kInternetSettings, L"ProxyServer"};
    ScopedRegistryValue override_{kInternetSettings, L"ProxyOverride"};
    ScopedRegistryValue script_{kInternetSettings, L"AutoConfigURL"};
};

// Which of the two proxies, if any, carries a request.
enum class Via { Nobody, Settings, Environment };

struct SettingsCase {
    const char* Name;
    // "{proxy}" stands for the proxy of the user's settings.
    const char* Proxy;
    const char* Bypass;
    // Whether the settings name a configuration script that answers with
    // that proxy for every address.
    bool Script;
    // Whether http_proxy names the other proxy.
    bool Variable;
    // Whether the address is the loopback server's, else one that no name
    // server knows.
    bool Loopback;
    // The proxy whose record must grow by exactly one request, while the other's stays as it was.
    Via Carrier;
};

class SystemProxyTest : public HttpSourceTest {
protected:
    SystemProxyTest() : in_settings_(server_.Url()), in_environment_(server_.Url()) {}

    std::string Fill(const char* text) const {
        std::string filled = text;
        const std::size_t mark = filled.find("{proxy}");
        if (mark != std::string::npos) {
            filled.replace(mark, 7, in_settings_.HostAndPort());
        }
        return filled;
    }

    void Run(const SettingsCase& c) {
        SCOPED_TRACE(c.Name);
        // Each run gets a new name, proxy-1.pac and then proxy-2.pac, so a copy kept from an
        // earlier script cannot answer for this one.
        const std::string script = "proxy-" + std::to_string(++scripts_) + ".pac";
        FileSystem::WriteAllBytes(temp_ / ("site/" + script),
                                  ToBytes("function FindProxyForURL(url, host) { return \"PROXY " +
                                          in_settings_.HostAndPort() + "\"; }\n"));
        // This object and the variables below have to live until Run returns, since each undoes
        // its change when it goes.
        const UserProxySettings settings(ProxySettings{
            .AutoConfigUrl = c.Script ? server_.Url() + script : "",
            .Proxy = Fill(c.Proxy),
            .Bypass = Fill(c.Bypass),
        });
        const ScopedVariable variable(
            "http_proxy",
            c.Variable ? std::optional("http://" + in_environment_.HostAndPort()) : std::nullopt);
        const ScopedVariable no_proxy("no_proxy", std::nullopt);
        // The proxies serve all the rows of a test and keep the targets of earlier ones, so only
        // the growth from here on belongs to this case.
        const std::size_t before_settings = in_settings_.Targets().size();
        const std::size_t before_environment = in_environment_.Targets().size();
        // Names under .invalid never resolve, so a download from there can succeed only through a
        // proxy.
        const std::string base = c.Loopback ? server_.Url() : "http://updates.invalid/";
        const std::string target = temp_ / "target";
        // A file left by the case before would otherwise pass the content check below.
        FileSystem::RemoveFile(target);

        try {
            HttpSource(*Url::Parse(base), Settings()).DownloadAsync(kPath, target, kSize, {}, {});
        } catch (const std::exception& error) {
            // Named with the case, and the other cases still run.
            ADD_FAILURE() << error.what();
            return;
        }

        EXPECT_EQ(FileSystem::ReadAllBytes(target), Pattern(kSize));
        const Targets through_settings = in_settings_.Targets();
        const Targets through_environment = in_environment_.Targets();
        EXPECT_EQ(through_settings.size() - before_settings, c.Carrier == Via::Settings ? 1u : 0u);
        EXPECT_EQ(through_environment.size() - before_environment,
                  c.Carrier == Via::Environment ? 1u : 0u);
        if (c.Carrier != Via::Nobody) {
            const Targets& carried =
                c.Carrier == Via::Settings ? through_settings : through_environment;
            // A proxy is sent the full address and not just the path, so the recorded target
            // begins with the base.
            EXPECT_EQ(carried.back(), base + kPath);
        }
    }

    FakeProxy in_settings_;
    FakeProxy in_environment_;
    int scripts_ = 0;
};

TEST_F(SystemProxyTest, TheUserSettingsChooseTheRoute) {
    const SettingsCase cases[] = {
        {"a proxy for every scheme", "{proxy}", "", false, false, false, Via::Settings},
        {"a proxy per scheme", "https=127.0.0.1:9;http={proxy}", "", false, false, false,
         Via::Settings},
        {"a list", "ftp=127.0.0.1:9;{proxy};127.0.0.1:9", "<local>;*.example", false, false, false,
         Via::Settings},
        {"loopback goes direct", "{proxy}", "", false, false, true, Via::Nobody},
        {"loopback through the proxy", "{proxy}", "<-loopback>", false, false, true, Via::Settings},
        {"loopback bypassed", "{proxy}", "<-loopback>;127.0.0.*", false, false, true, Via::Nobody},
        {"the environment wins", "{proxy}", "", false, true, false, Via::Environment},
    };
    for (const SettingsCase& c : cases) {
        Run(c);
    }
}

TEST_F(SystemProxyTest, AConfigurationScriptChoosesTheProxy) {
    Run({"a script", "", "", true, false, false, Via::Settings});
}

// A proxy of the user's settings that is down: the failure names it and the
// settings, not only the address that could not be reached.
TEST_F(SystemProxyTest, AProxyOfTheSettingsThatIsDownIsNamed) {
    // Starts a proxy only to learn an address and port that were just in use, then lets it go. The
    // text is copied out before the proxy is destroyed, and nothing of it is left to take the
    // connection.
    const std::string down = [&] {
        const FakeProxy gone(server_.Url());
        return gone.HostAndPort();
    }();
    const UserProxySettings settings(ProxySettings{.Proxy = down});
    const ScopedVariable variable("http_proxy", std::nullopt);
    const ScopedVariable all("all_proxy", std::nullopt);
    try {
        HttpSource(*Url::Parse("http://updates.invalid/"), Settings()).ReadAsync("empty", 0, {});
        // Reached only if the request succeeds, which would mean that the proxy was not used.
        ADD_FAILURE() << "no failure";
    } catch (const HttpRequestError& error) {
        const std::string message = error.what();
        // Only the start is compared, because the reason after the colon comes from the failed
        // connection itself.
        EXPECT_TRUE(message.starts_with("GET empty through the proxy http://" + down +
                                        " (the system's proxy settings): "))
            << message;
    }
}

}  // namespace
}  // namespace aw::test
