/*
 * Pairs notification names with pointers to view-model members, as constants that Binder's
 * templates take. Binder calls the getter once when a binding is made and again when a
 * notification carries exactly the same name. The compiler checks the member pointer but not the
 * text: a misspelt name still builds, shows the first value and then never updates.
 */
#pragma once

#include "app/window/Binder.h"
#include "core/LauncherViewModel.h"

// Every view-model member the window binds, each with the name its change
// notification carries and its typed getter (and setter), resolved when the
// window is built.
namespace aw::BoundMembers {

using Model = LauncherViewModel;

// The getter's type is deduced from the member pointer, so a getter whose result no longer suits
// its binding's callback fails to compile where it is bound.
inline constexpr Bound VersionText{"VersionText", &Model::VersionText};
inline constexpr Bound Status{"Status", &Model::Status};
inline constexpr Bound Detail{"Detail", &Model::Detail};
inline constexpr Bound IsWarn{"IsWarn", &Model::IsWarn};
inline constexpr Bound IsBad{"IsBad", &Model::IsBad};
inline constexpr Bound ShowProgress{"ShowProgress", &Model::ShowProgress};
inline constexpr Bound Overall{"Overall", &Model::Overall};
inline constexpr Bound Percent{"Percent", &Model::Percent};
inline constexpr Bound FileName{"FileName", &Model::FileName};
inline constexpr Bound FileProgress{"FileProgress", &Model::FileProgress};
inline constexpr Bound BytesText{"BytesText", &Model::BytesText};
inline constexpr Bound EtaText{"EtaText", &Model::EtaText};
inline constexpr Bound Prompt{"Prompt", &Model::Prompt};
inline constexpr Bound HasPrompt{"HasPrompt", &Model::HasPrompt};
inline constexpr Bound NewsTitle{"NewsTitle", &Model::NewsTitle};
inline constexpr Bound NewsText{"NewsText", &Model::NewsText};
// A TwoWay is not a Bound, so Binder's helpers that take a Bound do not accept it; Name and Get
// have to be passed to Bind separately.
inline constexpr TwoWay InstallFolder{"InstallFolder", &Model::InstallFolder,
                                      &Model::SetInstallFolder};
inline constexpr Bound SettingsError{"SettingsError", &Model::SettingsError};
inline constexpr Bound ShowSettings{"ShowSettings", &Model::ShowSettings};
inline constexpr Bound CanPlay{"CanPlay", &Model::CanPlay};
inline constexpr Bound CanRepair{"CanRepair", &Model::CanRepair};
inline constexpr Bound CanOpenSettings{"CanOpenSettings", &Model::CanOpenSettings};
// MainWindow also waits on this one: a window closed during a change closes for good when the
// notification arrives with the value false, so the end of a change has to be notified.
inline constexpr Bound ChangingFolder{"ChangingFolder", &Model::ChangingFolder};
// Never notified: shown once.
inline constexpr Bound LauncherVersionText{"LauncherVersionText", &Model::LauncherVersionText};
// Commands never change; a click runs the one the getter gives.
inline constexpr Bound PlayCommand{"PlayCommand", &Model::PlayCommand};
// Binder::Command uses only the getter, at each click, and never looks up a command's name.
inline constexpr Bound RepairCommand{"RepairCommand", &Model::RepairCommand};
inline constexpr Bound SettingsCommand{"SettingsCommand", &Model::SettingsCommand};
inline constexpr Bound SaveSettingsCommand{"SaveSettingsCommand", &Model::SaveSettingsCommand};
inline constexpr Bound CancelSettingsCommand{"CancelSettingsCommand",
                                             &Model::CancelSettingsCommand};

}  // namespace aw::BoundMembers
