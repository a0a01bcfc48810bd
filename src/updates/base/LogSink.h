#pragma once

#include <functional>
#include <string_view>

namespace aw {

// Where the update engine writes its log lines, one line per call, without a
// line end. An empty sink drops every line. Called on the thread of the
// operation that logs.
using LogSink = std::function<void(std::string_view)>;

}  // namespace aw
