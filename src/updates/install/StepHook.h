#pragma once

#include <string_view>

// Points inside the journal's execution where a crash test kills the process.
// The product is built with AW_TEST_HOOKS=0 and compiles every call out; the
// crash tests build the files that hold hooks a second time with
// AW_TEST_HOOKS=1 into a program that defines Reached. Only engine sources
// include this header, and each of them is listed for that second build.
namespace aw::StepHook {

// Not inline, so of internal linkage: a program that links hooked files
// beside unhooked ones holds no two definitions of it that differ.
constexpr bool kEnabled = AW_TEST_HOOKS != 0;

// Called at a named point when kEnabled; defined only by the crash-test
// program (a call in a discarded branch needs no definition).
void Reached(std::string_view point);

}  // namespace aw::StepHook
