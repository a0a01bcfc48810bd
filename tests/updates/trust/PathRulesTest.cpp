#include "updates/trust/PathRules.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/FileText.h"
#include "support/Repeat.h"
#include "support/TempDir.h"
#include "support/Throws.h"
#include "updates/base/Errors.h"
#include "updates/platform/FileSystem.h"

namespace aw {
namespace {

const std::string kDeseret = "\xF0\x90\x90\x80";  // U+10400: two UTF-16 code units

using test::Repeat;

struct ProblemCase {
    std::string path;
    std::optional<std::string> reason;  // none: accepted
};

void ExpectProblems(const std::vector<ProblemCase>& cases) {
    for (const ProblemCase& test : cases) {
        SCOPED_TRACE(::testing::PrintToString(test.path));
        EXPECT_EQ(PathRules::Problem(test.path), test.reason);
    }
}

TEST(PathRulesTest, ProblemTakesTheFirstRuleInOrder) {
    ExpectProblems({
        {"", "empty path"},
        {"a\xFF", "not valid UTF-8"},
        {"\xED\xA0\x80/a", "not valid UTF-8"},
        {Repeat("a", 300) + "\xC0\x80", "not valid UTF-8"},
        {Repeat("a", 240), std::nullopt},
        {Repeat("a", 241), "longer than 240 characters"},
        {"*" + Repeat("a", 240), "longer than 240 characters"},
        {Repeat("\xC3\xA9", 240), std::nullopt},  // 480 bytes, 240 code units
        {Repeat(kDeseret, 120), std::nullopt},
        {Repeat(kDeseret, 120) + "a", "longer than 240 characters"},
        {Repeat("a", 239) + kDeseret, "longer than 240 characters"},
        {"/a*b", "the character '*'"},
        {"/ab", "an absolute path"},
        {"/", "an absolute path"},
        {"a*b?c", "the character '*'"},
        {"a/\tb*", "a control character"},
        {"a*b\t", "the character '*'"},
        {"a//b:", "the character ':'"},
        {"con/a\x7F", "a control character"},
    });
}

TEST(PathRulesTest, ProblemRefusesControlAndReservedCharacters) {
    ExpectProblems({
        {"a\tb", "a control character"},
        {std::string("a\0b", 3), "a control character"},
        {"a\x1F", "a control character"},
        {"\n", "a control character"},
        {"a\x7F"
         "b",
         "a control character"},
        {"a\"b", "the character '\"'"},
        {"a*b", "the character '*'"},
        {"c:/x", "the character ':'"},
        {"a<b", "the character '<'"},
        {"a>b", "the character '>'"},
        {"a?b", "the character '?'"},
        {"a\\b", "the character '\\'"},
        {"a|b", "the character '|'"},
        {"a;b=c.txt", std::nullopt},
        {"a\xC2\x85"
         "b",
         std::nullopt},  // U+0085
        {"a\xC2\x9F", std::nullopt},
        {"x/{[~!@#$%^&()+,'`]}", std::nullopt},
        {"caf\xC3\xA9/\xE6\x97\xA5\xE6\x9C\xAC/" + kDeseret, std::nullopt},
    });
}

TEST(PathRulesTest, ProblemJudgesEachSegment) {
    ExpectProblems({
        {"a//b", "an empty segment"},
        {"a/", "an empty segment"},
        {"a/./b", "a '.' segment"},
        {"./a", "a '.' segment"},
        {"../a", "a '..' segment"},
        {"a/..", "a '..' segment"},
        {"a/b./c", "a segment ending in a dot or a space"},
        {"a/b /c", "a segment ending in a dot or a space"},
        {"...", "a segment ending in a dot or a space"},
        {"a./con", "a segment ending in a dot or a space"},
        {"con/a.", "the device name 'con'"},
        {"a/b//", "an empty segment"},
        {".hidden", std::nullopt},
        {"a/.x", std::nullopt},
        {"...a", std::nullopt},
        {" a/ b", std::nullopt},
        {"a b/c d.txt", std::nullopt},
    });
}

TEST(PathRulesTest, ProblemRefusesDeviceNamesWhateverTheExtension) {
    ExpectProblems({
        {"con", "the device name 'con'"},
        {"con.txt", "the device name 'con'"},
        {"Con .log", "the device name 'Con'"},
        {"nul", "the device name 'nul'"},
        {"PRN.a.b", "the device name 'PRN'"},
        {"dir/aUx", "the device name 'aUx'"},
        {"dir/CONIN$.dat", "the device name 'CONIN$'"},
        {"dir/conout$", "the device name 'conout$'"},
        {"COM1", "the device name 'COM1'"},
        {"lpt9  .txt", "the device name 'lpt9'"},
        {"a/aux/b", "the device name 'aux'"},
        {"com1 ", "a segment ending in a dot or a space"},
        {" con", std::nullopt},
        {"\tcon", "a control character"},
        {"xcon", std::nullopt},
        {"con_x", std::nullopt},
        {"conx.txt", std::nullopt},
        {"dir/COM0", std::nullopt},
        {"LPT0", std::nullopt},
        {"COM10", std::nullopt},
        {".con", std::nullopt},
        // Windows reads the superscript digits one to three as digits.
        {"COM\xC2\xB9", "the device name 'COM\xC2\xB9'"},
        {"dir/com\xC2\xB2.txt", "the device name 'com\xC2\xB2'"},
        {"Com\xC2\xB3 .log", "the device name 'Com\xC2\xB3'"},
        {"LPT\xC2\xB9", "the device name 'LPT\xC2\xB9'"},
        {"a/lpt\xC2\xB2/b", "the device name 'lpt\xC2\xB2'"},
        {"lPt\xC2\xB3.x", "the device name 'lPt\xC2\xB3'"},
        {"COM\xE2\x81\xB4", std::nullopt},  // U+2074, superscript four
        {"LPT\xE2\x81\xB0", std::nullopt},  // U+2070, superscript zero
        {"COM\xC2\xB9\xC2\xB9", std::nullopt},
    });
}

// The engine keeps its journal, installed state and login in ".aw"; a
// release may not name anything there, in any case, but may elsewhere.
TEST(PathRulesTest, ProblemRefusesTheStateFolderAsFirstSegment) {
    ExpectProblems({
        {".aw", "the launcher's state folder '.aw'"},
        {".aw/journal.json", "the launcher's state folder '.aw'"},
        {".AW/installed.json", "the launcher's state folder '.AW'"},
        {".Aw/x/y", "the launcher's state folder '.Aw'"},
        {".aw/../x", "the launcher's state folder '.aw'"},
        {".aw//x", "the launcher's state folder '.aw'"},
        {".aw*/x", "the character '*'"},
        {".aw./x", "a segment ending in a dot or a space"},
        {".aw /x", "a segment ending in a dot or a space"},
        {"a/../.aw/x", "a '..' segment"},
        {"a/.aw/x", std::nullopt},
        {"a/.aw", std::nullopt},
        {".aw.txt", std::nullopt},
        {".awx/login.json", std::nullopt},
        {"aw/x", std::nullopt},
        {" .aw/x", std::nullopt},
    });
}

TEST(PathRulesTest, CheckNamesThePathAndTheReason) {
    EXPECT_NO_THROW(PathRules::Check("bin/game.dat"));
    EXPECT_EQ(test::ThrownMessage<InvalidDataError>([] { PathRules::Check("a/b*c"); }),
              "refused path \"a/b*c\": the character '*'");
    EXPECT_EQ(test::ThrownMessage<InvalidDataError>([] { PathRules::Check(""); }),
              "refused path \"\": empty path");
    // A message is text that players see: stray bytes must not reach it.
    EXPECT_EQ(test::ThrownMessage<InvalidDataError>([] { PathRules::Check("a\xFF/b"); }),
              "refused path \"a\xEF\xBF\xBD/b\": not valid UTF-8");
}

void CheckSetOf(const std::vector<std::string>& paths) {
    PathRules::CheckSet(paths);
}

struct SetCase {
    std::vector<std::string> paths;
    std::string message;
};

TEST(PathRulesTest, CheckSetRefusesCaseTwinsAndFilesAboveFiles) {
    const SetCase cases[] = {
        {{"Data/A.txt", "data/a.txt"},
         "refused paths \"Data/A.txt\" and \"data/a.txt\": they differ only by case"},
        {{"x", "\xC3\x84.txt", "\xC3\xA4.txt"},
         "refused paths \"\xC3\x84.txt\" and \"\xC3\xA4.txt\": they differ only by case"},
        {{"d/" + kDeseret, "d/\xF0\x90\x90\xA8"},
         "refused paths \"d/" + kDeseret +
             "\" and \"d/\xF0\x90\x90\xA8\": they differ only by case"},
        {{"a", "b", "a"}, "refused paths \"a\" and \"a\": they differ only by case"},
        {{"a", "a/b"}, "refused path \"a/b\": \"a\" is a file"},
        {{"a/b", "a"}, "refused path \"a/b\": \"a\" is a file"},
        {{"a/b", "A"}, "refused path \"a/b\": \"A\" is a file"},
        {{"x/y/z", "X/Y"}, "refused path \"x/y/z\": \"X/Y\" is a file"},
        {{"\xC3\xA9/f", "\xC3\x89"}, "refused path \"\xC3\xA9/f\": \"\xC3\x89\" is a file"},
        {{"q/r", "p/q/r", "p"}, "refused path \"p/q/r\": \"p\" is a file"},
        // Every path is checked before any prefix test, in the order given.
        {{"a", "a/b", "c*"}, "refused path \"c*\": the character '*'"},
        {{"a", "A", "c*"}, "refused paths \"a\" and \"A\": they differ only by case"},
        {{"c*", "a", "A"}, "refused path \"c*\": the character '*'"},
    };
    for (const SetCase& test : cases) {
        SCOPED_TRACE(test.message);
        EXPECT_EQ(test::ThrownMessage<InvalidDataError>([&] { CheckSetOf(test.paths); }),
                  test.message);
    }
}

// A path after others of its folder is judged as fully as the first one.
TEST(PathRulesTest, CheckSetJudgesEveryPathOfAFolderInFull) {
    const std::string deep = Repeat("d", 120) + "/" + Repeat(kDeseret, 50) + "/";  // 222 units
    const SetCase cases[] = {
        {{"a/b/c", "a/b/con.txt"}, "refused path \"a/b/con.txt\": the device name 'con'"},
        {{"a/b/c", "a/b/"}, "refused path \"a/b/\": an empty segment"},
        {{"a/b/c", "a/b/x/..", "z"}, "refused path \"a/b/x/..\": a '..' segment"},
        {{"a/b/c", "a/b/e*"}, "refused path \"a/b/e*\": the character '*'"},
        {{"a/b/c", "a/b/\xFF"}, "refused path \"a/b/\xEF\xBF\xBD\": not valid UTF-8"},
        {{deep + Repeat("f", 18), deep + Repeat("f", 19)},
         "refused path \"" + deep + Repeat("f", 19) + "\": longer than 240 characters"},
        {{"a/b/c", "a/b/d", "A/B"}, "refused path \"a/b/c\": \"A/B\" is a file"},
        {{"a/b/c", "a/b/d", "a/b/d/e"}, "refused path \"a/b/d/e\": \"a/b/d\" is a file"},
        {{"a/b/c", "a/B/C"}, "refused paths \"a/b/c\" and \"a/B/C\": they differ only by case"},
        // A path outside a folder judged before starts with a first segment.
        {{"a/b/c", ".aw/x"}, "refused path \".aw/x\": the launcher's state folder '.aw'"},
        {{".x/a", ".x/b", ".AW"}, "refused path \".AW\": the launcher's state folder '.AW'"},
    };
    for (const SetCase& test : cases) {
        SCOPED_TRACE(test.message);
        EXPECT_EQ(test::ThrownMessage<InvalidDataError>([&] { CheckSetOf(test.paths); }),
                  test.message);
    }
    EXPECT_NO_THROW(CheckSetOf({deep + Repeat("f", 18), deep + "g", "a/b/c", "a/b/d/e", "a/f"}));
}

TEST(PathRulesTest, CheckSetAcceptsPathsThatCoexist) {
    EXPECT_NO_THROW(CheckSetOf({}));
    EXPECT_NO_THROW(CheckSetOf({"ab", "a/b"}));
    EXPECT_NO_THROW(CheckSetOf({"a/b", "a/c", "a/d/e", "b"}));
    EXPECT_NO_THROW(CheckSetOf({"\xC3\xA9", "e"}));
    using Files = std::map<std::string, int>;
    const Files files = {{"bin/x", 1}, {"bin/y", 2}, {"lib", 3}};
    EXPECT_NO_THROW(PathRules::CheckSet(files, &Files::value_type::first));
    const Files twins = {{"a/B", 1}, {"a/b", 2}};
    EXPECT_THROW(PathRules::CheckSet(twins, &Files::value_type::first), InvalidDataError);
    const std::vector<std::string_view> views = {"a", "A"};
    EXPECT_THROW(PathRules::CheckSet(views), InvalidDataError);
}

TEST(PathRulesTest, ResolveGivesTheSameFullPathWithOrWithoutTrailingSeparator) {
    test::TempDir root;
    const std::string expected = test::NativePath(root.Path() + "/a/b.txt");
    EXPECT_EQ(PathRules::Resolve(root.Path(), "a/b.txt"), expected);
    EXPECT_EQ(PathRules::Resolve(root.Path() + "/", "a/b.txt"), expected);
    EXPECT_EQ(PathRules::Resolve(root.Path() + "//", "a/b.txt"), expected);
}

TEST(PathRulesTest, ResolveTakesARelativeRootFromTheCurrentFolder) {
    const std::filesystem::path here = std::filesystem::current_path();
    EXPECT_EQ(PathRules::Resolve("rel/root", "a"), (here / "rel" / "root" / "a").string());
    EXPECT_EQ(PathRules::Resolve(".", "a"), (here / "a").string());
    EXPECT_EQ(PathRules::Resolve("x/..", "a"), (here / "a").string());
}

TEST(PathRulesTest, ResolveRefusesWhatCheckRefuses) {
    EXPECT_EQ(test::ThrownMessage<InvalidDataError>([] { PathRules::Resolve("/r", "../x"); }),
              "refused path \"../x\": a '..' segment");
    EXPECT_EQ(test::ThrownMessage<InvalidDataError>([] { PathRules::Resolve("/r", "/etc/x"); }),
              "refused path \"/etc/x\": an absolute path");
    const PathRules::Resolver resolver("/r");
    EXPECT_EQ(test::ThrownMessage<InvalidDataError>([&] { resolver.Resolve("a//b"); }),
              "refused path \"a//b\": an empty segment");
    EXPECT_EQ(test::ThrownMessage<InvalidDataError>([&] { resolver.Resolve("a/./b"); }),
              "refused path \"a/./b\": a '.' segment");
}

TEST(PathRulesTest, EveryAcceptedPathResolvesUnderTheRoot) {
    std::vector<std::string> roots = {"/srv/client", "/srv/client/", "/", "rel", "../up", "."};
    // Two separators begin a network path on Windows, no root.
    if (FileSystem::Separator() == '/') {
        roots.emplace_back("//");
    }
    const std::string paths[] = {"a",
                                 " con",
                                 "...a",
                                 ".x/.y",
                                 "a b/c",
                                 "a\xC2\x85",
                                 Repeat("a/", 119) + "a",
                                 Repeat(kDeseret, 120)};
    for (const std::string& root : roots) {
        std::string prefix = FileSystem::FullPath(root);
        // A trailing separator goes, but not the one of a root ("/", "C:\\").
        while (prefix.size() > 1 && prefix.back() == FileSystem::Separator() &&
               prefix[prefix.size() - 2] != ':') {
            prefix.pop_back();
        }
        for (const std::string& path : paths) {
            SCOPED_TRACE(root + " | " + path);
            ASSERT_EQ(PathRules::Problem(path), std::nullopt);
            const std::string full = PathRules::Resolve(root, path);
            EXPECT_EQ(full, FileSystem::Join(prefix, test::NativePath(path)));
            EXPECT_EQ(PathRules::Resolver(root).Resolve(path), full);
        }
    }
}

struct LinkCase {
    std::string path;
    std::string target;
    std::optional<std::string> reason;
};

TEST(PathRulesTest, LinkProblemKeepsTargetsInsideTheRelease) {
    const std::string outside = "a link target outside the release";
    const std::string non_portable = "an absolute or non-portable link target";
    const LinkCase cases[] = {
        {"bin/tool", "../lib/x", std::nullopt},
        {"bin/tool", "../../x", outside},
        {"tool", "x/../y", std::nullopt},
        {"tool", "../x", outside},
        {"tool", "./..", outside},
        {"tool", "x/../../x/y", outside},  // once outside, coming back does not help
        {"tool", "x//./y/", std::nullopt},
        {"a/b/c", "../../x", std::nullopt},
        {"a/b/c", "../../../x", outside},
        {"tool", "C:x", non_portable},
        {"tool", "a\\b", non_portable},
        {"tool", "/usr/lib", non_portable},
        {"tool", "", non_portable},
        {"tool", "/\xFF", non_portable},
        {"tool", "lib\xFF", "not valid UTF-8"},
    };
    for (const LinkCase& test : cases) {
        SCOPED_TRACE(test.path + " -> " + test.target);
        EXPECT_EQ(PathRules::LinkProblem(test.path, test.target), test.reason);
    }
}

}  // namespace
}  // namespace aw
