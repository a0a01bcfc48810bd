/*
 * Turns the command line into the Options map and answers questions about it. Read does the
 * parsing for both Parse, which returns the map, and ParseProblem, which returns the reason for a
 * refusal, so the two cannot disagree on what is accepted. The tables kFlags and kValued decide
 * which words are options and which of them take the next argument. Value and WatchTime read the
 * finished map, and Usage builds the help text.
 */
#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <limits>

#include "app/Headless.h"
#include "updates/base/BuildSettings.h"

namespace aw::Headless {

namespace {

// The count must match the names. A larger one would leave empty entries at the end, and Holds
// would then find the empty name that Read gives to a word without "--".
constexpr std::array<std::string_view, 10> kFlags = {
    "check",    "no-start",       "play-anyway", "rollback", "repair",
    "headless", "no-self-update", "window",      "version",  "install"};

// A name listed here takes the next argument in Read, and through TakesValue also when the
// arguments for a restart are put together.
constexpr std::array<std::string_view, 5> kValued = {"root", "url", "watch",
                                                     "install-launcher-pack", "shortcuts"};

// Compares whole names, case included, so "--Check" and "--che" are both unknown.
bool Holds(std::span<const std::string_view> names, std::string_view name) {
    return std::ranges::find(names, name) != names.end();
}

constexpr std::chrono::seconds kDefaultWatch{60};

// The white space that may stand around a number: tab to carriage return, and
// the space.
constexpr std::string_view kWhiteSpace = "\t\n\v\f\r ";

// `text` as a 32-bit whole number with an optional sign; none when it is not.
std::optional<std::int64_t> WholeNumber(std::string_view text) {
    // Trims both ends: for " 42 " the first kept index is 1 and the last is 2, so the length is 2
    // - 1 + 1 = 2. Text of white space alone has no first index and is refused before the
    // subtraction.
    const std::size_t first = text.find_first_not_of(kWhiteSpace);
    if (first == std::string_view::npos) {
        return std::nullopt;
    }
    text = text.substr(first, text.find_last_not_of(kWhiteSpace) - first + 1);
    // The sign is noted before it is cut off, as from_chars accepts a minus but no plus. With the
    // digit test below, "+5" gives 5, while "+-5" and a lone "-" give none.
    const bool negative = text.front() == '-';
    if (text.front() == '-' || text.front() == '+') {
        text.remove_prefix(1);
    }
    // from_chars would take a second sign itself.
    if (text.empty() || text.front() < '0' || text.front() > '9') {
        return std::nullopt;
    }
    // Parsed in 64 bits so that a value just outside 32 bits is still read and then refused by the
    // range test: "2147483648" gives none, "-2147483648" passes. When even 64 bits overflow,
    // from_chars leaves the zero in place and reports the error. Text after the digits, as in
    // "60s", leaves `end` short of the end and is refused too.
    std::int64_t magnitude = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
    const std::int64_t value = negative ? -magnitude : magnitude;
    if (error != std::errc() || end != text.data() + text.size() ||
        value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::int32_t>::max()) {
        return std::nullopt;
    }
    return value;
}

bool IsHelp(std::string_view arg) {
    return arg == "--help" || arg == "-h";
}

// What is wrong with `arg`, which is neither a flag nor an option with a
// value, as a phrase.
std::string_view Fault(std::string_view arg) {
    // Read sends every help word here, even a leading one; ParseProblem catches that case before
    // it calls Read.
    if (IsHelp(arg)) {
        return "asks for help only as the first argument";
    }
    const std::size_t equals = arg.find('=');
    if (arg.starts_with("--") && equals != std::string_view::npos) {
        // Takes the name between the dashes and the sign: in "--root=/x" the sign is at 6, so 4
        // characters from index 2 give "root".
        const std::string_view name = arg.substr(2, equals - 2);
        if (Holds(kValued, name)) {
            return "give the value as the next argument, after a space";
        }
        if (Holds(kFlags, name)) {
            return "takes no value";
        }
    }
    return arg.starts_with("-") ? "unknown option" : "not an option; options start with --";
}

// Reads `args` into `options`. Returns why the command line is not accepted,
// naming the argument, or none when it is.
std::optional<std::string> Read(std::span<const std::string> args, Options& options) {
    // Stops at the first argument it cannot accept, with the earlier ones already in `options`;
    // both callers drop the map then.
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        // The empty name of a word without "--" is in neither set.
        const std::string_view name = arg.starts_with("--") ? arg.substr(2) : std::string_view();
        if (Holds(kFlags, name)) {
            // A flag is stored with an empty value, so its presence is what counts: ask with
            // contains, not by the text.
            options.insert_or_assign(std::string(name), std::string());
        } else if (Holds(kValued, name) && i + 1 < args.size()) {
            // The next argument is taken as it stands, even when it looks like an option: "--root
            // --check" sets root to "--check" and no check flag. When an option is repeated, the
            // last value wins.
            options.insert_or_assign(std::string(name), args[++i]);
        } else {
            const std::string_view fault = Holds(kValued, name) ? "needs a value" : Fault(arg);
            return "\"" + std::string(arg) + "\": " + std::string(fault);
        }
    }
    return std::nullopt;
}

}  // namespace

bool TakesValue(std::string_view name) noexcept {
    return Holds(kValued, name);
}

// None stands for a faulty line and for a request for help alike; ParseProblem tells them apart.
std::optional<Options> Parse(std::span<const std::string> args) {
    Options options;
    if (Read(args, options)) {
        return std::nullopt;
    }
    return options;
}

// Empty both for an accepted line and for one that opens with a help word. After Parse has
// returned none, an empty text therefore means that help was asked for.
std::string ParseProblem(std::span<const std::string> args) {
    if (!args.empty() && IsHelp(args.front())) {
        return {};
    }
    Options ignored;
    return Read(args, ignored).value_or(std::string());
}

std::optional<std::string> Value(const Options& options, std::string_view name) {
    const auto found = options.find(name);
    return found == options.end() ? std::nullopt : std::optional(found->second);
}

// An unreadable value such as "abc" silently falls back to the default, just like a missing one.
// Zero is kept as given.
std::chrono::seconds WatchTime(const Options& options) {
    const std::optional<std::string> watch = Value(options, "watch");
    const std::optional<std::int64_t> seconds = watch ? WholeNumber(*watch) : std::nullopt;
    // A negative time cannot be watched; it counts as not given.
    if (!seconds || *seconds < 0) {
        return kDefaultWatch;
    }
    return std::chrono::seconds(*seconds);
}

// Joins the lines with line feeds and puts none after the last.
std::string Usage() {
    // One literal per line, so that the text reads as it prints.
    // clang-format off
    const std::array<std::string_view, 22> lines = {
        "AshfenWarden: keeps the Ashfen Warden client in <folder>/client up to date and starts it.",
        "Without arguments it opens its window; with any of these it works in the console.",
        "  --root DIR        the install folder (default: launcher.json's, else this program's folder)",
        "  --url URL         the update server for this run (default: launcher.json's updateUrl, which a",
        "",  // names the default update address, below
        "  --check           say what an update would do; change nothing",
        "  --no-start        update, then stop",
        "  --play-anyway     when a client from the folder runs, start one more without updating",
        "  --rollback        go back to the release before the last update",
        "  --repair          check every file and fetch what is missing or changed",
        "  --watch SECONDS   how long a started client is watched for an early exit (default 60)",
        "  --headless        none of the above: update and start, in the console",
        "  --no-self-update  do not update the launcher itself",
        "  --window          open the window, with --root, --url, --watch and --no-self-update",
        "  --version         print this launcher's version",
        "  --install         put this launcher into the install folder (--root, default %LOCALAPPDATA%\\AshfenWarden",
        "                    or ~/.local/share/ashfenwarden) and make the \"Ashfen Warden\" shortcuts; what the first",
        "                    double-click of a download does, without starting it",
        "  --shortcuts DIR   with --install: put the shortcuts under DIR instead (for tests)",
        "  --install-launcher-pack FILE",
        "                    put a launcher build (a launcher/<version>/<platform>.tar.zst) in place of this",
        "                    one and restart it; for trying a launcher build before it is promoted",
    };
    // clang-format on
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) {
            text += '\n';
        }
        // Index 4 is the empty entry in `lines`, filled here because the address is a build
        // setting. A line added or removed above it must move this number as well.
        if (i == 4) {
            text += "                    signed release sets, else ";
            text += BuildSettings::DefaultUpdateUrl;
            text += ')';
        } else {
            text += lines[i];
        }
    }
    return text;
}

}  // namespace aw::Headless
