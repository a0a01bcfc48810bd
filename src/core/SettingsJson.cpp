/*
 * Maps launcher settings to and from JSON. For reading, a slot pairs kSettingsOps with the
 * settings being filled, and BeginSettings passes that target to a frame whose MemberIgnoringCase
 * picks the member to fill for a name. Writing goes through JsonType instead.
 */
#include "core/SettingsJson.h"

#include <array>

#include "updates/base/Unicode.h"
#include "updates/format/JsonMapping.h"
#include "updates/format/JsonReader.h"
#include "updates/format/JsonWriter.h"

namespace aw {

template <>
struct JsonRecord<LauncherSettings> {
    static constexpr std::array kMembers{
        Member<&LauncherSettings::InstallFolder>("installFolder"),
        Member<&LauncherSettings::UpdateUrl>("updateUrl"),
    };
};

namespace {

JsonSlot MemberIgnoringCase(void* target, std::string_view name) {
    for (const JsonMember<LauncherSettings>& member : JsonRecord<LauncherSettings>::kMembers) {
        // Only ASCII letters fold: under full Unicode case mapping the dotless
        // i and the long s would also spell "installFolder".
        if (Unicode::EqualsIgnoreAsciiCase(member.Key, name)) {
            // The cast holds because Read puts a LauncherSettings in the slot and BeginSettings
            // passes the pointer on unchanged.
            return member.Slot(*static_cast<LauncherSettings*>(target));
        }
    }
    return SkipSlot();
}

constexpr JsonFrameOps kFrame{&MemberIgnoringCase, nullptr};

JsonFrame BeginSettings(void* target) {
    return {&kFrame, target};
}

constexpr JsonValueOps kSettingsOps{"an object", nullptr, &BeginSettings, nullptr};

}  // namespace

LauncherSettings SettingsJson::Read(std::span<const std::byte> json) {
    // Members that the document leaves out keep the defaults they get here.
    LauncherSettings settings;
    JsonReader::Read(json, "LauncherSettings", JsonSlot{&kSettingsOps, &settings});
    return settings;
}

Bytes SettingsJson::Write(const LauncherSettings& settings, std::string_view line_end) {
    JsonWriter writer(line_end);
    JsonType<LauncherSettings>::Write(settings, writer);
    return writer.Take();
}

}  // namespace aw
