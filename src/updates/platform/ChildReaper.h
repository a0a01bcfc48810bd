#pragma once

// Collects the exit of child processes that nobody waits for any more, so that
// no ended child lingers as a zombie. One background thread serves the whole
// process and starts only when a child is handed over while it still runs.
// Used by the POSIX process wrapper; Windows keeps no ended process around.
namespace aw::ChildReaper {

// Takes ownership of `pidfd`, the pidfd of a child of this process that has
// not been waited for, and reaps the child once it ends (at once when it
// already has). Never throws: when no memory or thread is left for the
// background wait, the descriptor is closed and the ended child stays unreaped
// until this process ends.
void Adopt(int pidfd) noexcept;

}  // namespace aw::ChildReaper
