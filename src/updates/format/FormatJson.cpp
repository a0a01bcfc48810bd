#include "updates/format/FormatJson.h"

#include "updates/base/LineEnd.h"
#include "updates/format/JsonMapping.h"
#include "updates/format/JsonRawValue.h"
#include "updates/format/JsonReader.h"
#include "updates/format/JsonWriter.h"

namespace aw {

// Member tables, in declared order; nested records come before the records
// that hold them.

template <>
struct JsonRecord<FileRef> {
    static constexpr std::array kMembers{
        Member<&FileRef::Path>("path"),
        Member<&FileRef::Sha256>("sha256"),
        Member<&FileRef::Size>("size"),
    };
};

template <>
struct JsonRecord<LauncherRelease> {
    static constexpr std::array kMembers{
        Member<&LauncherRelease::Version>("version"),
        Member<&LauncherRelease::Platforms>("platforms"),
    };
};

template <>
struct JsonRecord<FileEntry> {
    static constexpr std::array kMembers{
        Member<&FileEntry::Size>("size"),
        Member<&FileEntry::Sha256>("sha256"),
        Member<&FileEntry::Z>("z"),
        Member<&FileEntry::Seed>("seed"),
        Member<&FileEntry::Exec>("exec"),
        Member<&FileEntry::Link>("link"),
        Member<&FileEntry::Patches>("patches"),
    };
};

template <>
struct JsonRecord<PackRef> {
    static constexpr std::array kMembers{
        Member<&PackRef::Name>("name"),         Member<&PackRef::Sha256>("sha256"),
        Member<&PackRef::Size>("size"),         Member<&PackRef::Files>("files"),
        Member<&PackRef::Unpacked>("unpacked"),
    };
};

template <>
struct JsonRecord<ChannelFile> {
    static constexpr std::array kMembers{
        Member<&ChannelFile::Schema>("schema"),
        Member<&ChannelFile::Channel>("channel"),
        Member<&ChannelFile::Serial>("serial"),
        Member<&ChannelFile::Version>("version"),
        Member<&ChannelFile::Published>("published"),
        Member<&ChannelFile::Required>("required"),
        Member<&ChannelFile::RemindMinutes>("remindMinutes"),
        Member<&ChannelFile::Manifests>("manifests"),
        Member<&ChannelFile::Deltas>("deltas"),
        Member<&ChannelFile::Launcher>("launcher"),
        Member<&ChannelFile::Notes>("notes"),
        Member<&ChannelFile::Login>("login"),
        Member<&ChannelFile::UpdateUrl>("updateUrl"),
    };
};

template <>
struct JsonRecord<SignatureFile> {
    static constexpr std::array kMembers{
        Member<&SignatureFile::Key>("key"),
        Member<&SignatureFile::Alg>("alg"),
        Member<&SignatureFile::Sig>("sig"),
    };
};

template <>
struct JsonRecord<Manifest> {
    static constexpr std::array kMembers{
        Member<&Manifest::Schema>("schema"),
        Member<&Manifest::Version>("version"),
        Member<&Manifest::Platform>("platform"),
        Member<&Manifest::Commit>("commit"),
        Member<&Manifest::BinaryCommit>("binaryCommit"),
        Member<&Manifest::Files>("files"),
        Member<&Manifest::Packs>("packs"),
    };
};

template <>
struct JsonRecord<DeltaManifest> {
    static constexpr std::array kMembers{
        Member<&DeltaManifest::Schema>("schema"),   Member<&DeltaManifest::Version>("version"),
        Member<&DeltaManifest::From>("from"),       Member<&DeltaManifest::Platform>("platform"),
        Member<&DeltaManifest::Changed>("changed"), Member<&DeltaManifest::Removed>("removed"),
    };
};

template <>
struct JsonRecord<InstalledState> {
    static constexpr std::array kMembers{
        Member<&InstalledState::Schema>("schema"),
        Member<&InstalledState::Version>("version"),
        Member<&InstalledState::Serial>("serial"),
        Member<&InstalledState::Platform>("platform"),
        Member<&InstalledState::Installed>("installed"),
        Member<&InstalledState::Files>("files"),
        Member<&InstalledState::Previous>("previous"),
    };
};

template <>
struct JsonRecord<JournalStep> {
    static constexpr std::array kMembers{
        Member<&JournalStep::Op>("op"),
        Member<&JournalStep::Path>("path"),
        Member<&JournalStep::Link>("link"),
    };
};

template <>
struct JsonRecord<Journal> {
    static constexpr std::array kMembers{
        Member<&Journal::Schema>("schema"), Member<&Journal::Kind>("kind"),
        Member<&Journal::From>("from"),     Member<&Journal::To>("to"),
        Member<&Journal::Source>("source"), Member<&Journal::Backup>("backup"),
        Member<&Journal::Steps>("steps"),   Member<&Journal::State>("state"),
        Member<&Journal::Skip>("skip"),
    };
};

template <>
struct JsonRecord<LoginValues> {
    static constexpr std::array kMembers{
        Member<&LoginValues::Build>("build"),
        Member<&LoginValues::AssetsHash>("assetsHash"),
    };
};

template <>
struct JsonRecord<LoginFile> {
    static constexpr std::array kMembers{
        Member<&LoginFile::Schema>("schema"),
        Member<&LoginFile::Serial>("serial"),
        Member<&LoginFile::Login>("login"),
    };
};

namespace {

template <class T>
constexpr std::string_view kTypeName = "";
template <>
constexpr std::string_view kTypeName<ChannelFile> = "ChannelFile";
template <>
constexpr std::string_view kTypeName<SignatureFile> = "SignatureFile";
template <>
constexpr std::string_view kTypeName<Manifest> = "Manifest";
template <>
constexpr std::string_view kTypeName<DeltaManifest> = "DeltaManifest";
template <>
constexpr std::string_view kTypeName<InstalledState> = "InstalledState";
template <>
constexpr std::string_view kTypeName<Journal> = "Journal";
template <>
constexpr std::string_view kTypeName<LoginFile> = "LoginFile";
template <>
constexpr std::string_view kTypeName<std::vector<std::string>> = "List`1";

}  // namespace

namespace Format {

template <class T>
T Read(std::span<const std::byte> json) {
    static_assert(!kTypeName<T>.empty(), "not a document type of the update files");
    T value{};
    JsonReader::Read(json, kTypeName<T>, JsonSlot{&JsonType<T>::kOps, &value});
    return value;
}

template <class T>
Bytes Write(const T& value, std::string_view line_end) {
    static_assert(!kTypeName<T>.empty(), "not a document type of the update files");
    JsonWriter writer(line_end);
    JsonType<T>::Write(value, writer);
    return writer.Take();
}

template <class T>
Bytes Write(const T& value) {
    return Write(value, LineEnd());
}

#define AW_FORMAT_JSON_DOCUMENT(T)                                      \
    template T Read<T>(std::span<const std::byte> json);                \
    template Bytes Write<T>(const T& value, std::string_view line_end); \
    template Bytes Write<T>(const T& value);

AW_FORMAT_JSON_DOCUMENT(ChannelFile)
AW_FORMAT_JSON_DOCUMENT(SignatureFile)
AW_FORMAT_JSON_DOCUMENT(Manifest)
AW_FORMAT_JSON_DOCUMENT(DeltaManifest)
AW_FORMAT_JSON_DOCUMENT(InstalledState)
AW_FORMAT_JSON_DOCUMENT(Journal)
AW_FORMAT_JSON_DOCUMENT(LoginFile)
AW_FORMAT_JSON_DOCUMENT(std::vector<std::string>)

#undef AW_FORMAT_JSON_DOCUMENT

}  // namespace Format

}  // namespace aw
