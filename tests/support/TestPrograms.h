#pragma once

// The programs of tests/programs that tests start as child processes. Each
// takes its orders from environment variables (a client gets no arguments)
// and can write a ProgramReport.
namespace aw::test::TestPrograms {

// The game client's stand-in. Waits AW_TEST_CLIENT_WAIT_MS milliseconds (0
// when unset), writes its report to AW_TEST_CLIENT_REPORT (when set), and
// exits with AW_TEST_CLIENT_EXIT (0 when unset; "killed" ends it by SIGTERM,
// which on Windows is an exit with code 3).
inline constexpr const char* kFakeClient = AW_TEST_FAKE_CLIENT;

// An installed launcher's stand-in, asked for its version. Writes its report
// to AW_TEST_LAUNCHER_REPORT (when set); then with AW_TEST_LAUNCHER_MODE
// "fail" exits with 1, with "hang" never ends; otherwise writes
// AW_TEST_LAUNCHER_OUTPUT to standard output and AW_TEST_LAUNCHER_ERROR to
// standard error, both AW_TEST_LAUNCHER_REPEAT times (once when unset), and
// exits with 0.
inline constexpr const char* kFakeLauncher = AW_TEST_FAKE_LAUNCHER;

// Starts a child (this program again, which only hangs), writes its report to
// AW_TEST_TREE_REPORT with the child's pid as the extra value "child", and
// hangs: a tree for KillTree. With AW_TEST_TREE_BREAKAWAY "1" the child asks
// to leave the job the program runs in (BreakawayStart), as a client's crash
// reporter does; when that is refused, the extra value "refused" holds the
// error's message instead of "child".
inline constexpr const char* kProcessTree = AW_TEST_PROCESS_TREE;

// A launcher build that a self-update swaps in. Asked for "--version" alone
// with AW_LAUNCHER_INSTALLED "1", as a build is asked before it is swapped
// in, it prints that version as a launcher does and exits with 0. Otherwise,
// at its start it runs
// SelfUpdate::Cleanup on its own folder under its LauncherLock (waiting up
// to 30 s for it; "left" is -1 when it never came), as version AW_LAUNCHER_UPDATED when
// that is set and 1.0.0 otherwise, and writes its report to
// AW_TEST_SWAP_REPORT followed by ".updated" or ".first", with the extra
// values "folder" (its own) and "left" (Cleanup's count). Started without
// AW_LAUNCHER_UPDATED it then hangs, as a running launcher; otherwise it
// exits with 0.
inline constexpr const char* kSwapLauncher = AW_TEST_SWAP_LAUNCHER;

// The update engine with its step hooks on, for the crash tests. Runs
// AW_TEST_ENGINE_OPERATION on the client folder AW_TEST_ENGINE_FOLDER with a
// "linux-x64" Installer that trusts the development key and reads from
// AW_TEST_ENGINE_URL: "apply" (the lock, Recover, CheckAsync and Apply),
// "rollback", "repair", "launcher" (SelfUpdate::Apply of the launcher files
// in AW_TEST_ENGINE_SOURCE onto the folder, with aside), or "lock" (takes the folder's lock, writes
// "held" to AW_TEST_ENGINE_REPORT and hangs; refused, writes the refusal's message there and exits
// with 2). Each step hook reached appends its point's name and a line end to AW_TEST_ENGINE_POINTS
// (when set); the hook numbered AW_TEST_ENGINE_KILL_AT (counted from 1) ends the program at once
// (ProgramKill). Exits with 0 when done, 1 when the operation failed (its
// message on standard error).
inline constexpr const char* kEngineChild = AW_TEST_ENGINE_CHILD;

}  // namespace aw::test::TestPrograms
