// Tag jump's choice of parser and the place a line names for its document: absolute and
// relative names, untitled documents, missing files, results documents without a column and
// the configured tag expression.

#include "app/pane/tag_jump.h"

#include "core/runtime/host/host_settings.h"
#include "tests/support/document/test_doc.h"
#include "tests/support/search/regex_window.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

class CFolder {
public:
    CFolder() : m_path(std::filesystem::path(testing::TempDir()) / ("tag-jump-" + std::to_string(getpid())))
    {
        std::filesystem::create_directories(m_path / "sub");
        std::ofstream(m_path / "target.txt") << "x\n";
        std::ofstream(m_path / "sub" / "other.c") << "y\n";
        std::filesystem::create_symlink("loop.txt", m_path / "loop.txt");
    }
    ~CFolder() { std::filesystem::remove_all(m_path); }
    std::string operator/(const char* name) const { return (m_path / name).string(); }

private:
    std::filesystem::path m_path;
};

std::u16string Wide(const std::string& s)
{
    return std::u16string(s.begin(), s.end());
}

}  // namespace

TEST(OVTagPlaceOfLine, NamesFilesForTheDocument)
{
    const CFolder folder;
    const std::string doc = folder / "list.txt";
    struct {
        std::string line;
        std::string document;
        bool results;
        bool found;
        std::string path;
        int64_t lineNo, column;
        const char* reason;
    } cases[] = {
        {folder / "target.txt(3): x", "", false, true, folder / "target.txt", 3, 1, ""},
        {"target.txt(2:7): y", doc, false, true, folder / "target.txt", 2, 7, ""},
        {"sub/other.c:4:2: warning", doc, false, true, folder / "sub/other.c", 1, 1, ""},
        {"target.txt(2:7): y", doc, true, true, folder / "target.txt", 2, 1, ""},  // results: no column
        {"target.txt(-4): y", doc, false, true, folder / "target.txt", 1, 1, ""},
        {"target.txt(99999999999): y", doc, false, true, folder / "target.txt", 2147483647, 1, ""},
        {"target.txt(3,1): x", doc, false, false, "", 0, 0, "names no file"},
        {"target.txt(3): x", "", false, false, "", 0, 0, "untitled"},
        {"missing.txt(1): x", doc, false, false, "", 0, 0, "does not exist"},
        {"sub(1): x", doc, false, false, "", 0, 0, "is not a file"},
        // A name that cannot be looked at says why, not that it is missing.
        {"loop.txt(1): x", doc, false, false, "", 0, 0, "cannot be checked: Too many levels of symbolic links"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        ov::COVTagPlace place;
        std::string reason;
        ASSERT_EQ(ov::OVTagPlaceOfLine(Wide(c.line), c.document, c.results, place, reason), c.found) << reason;
        if (!c.found) {
            EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
            continue;
        }
        EXPECT_EQ(place.path, c.path);
        EXPECT_EQ(place.line, c.lineNo);
        EXPECT_EQ(place.column, c.column);
    }
}

// A line can show a name that is not UTF-8 only with U+FFFD for each such byte (find in files'
// results do so): a part that no entry has by those bytes opens the one entry of its folder shown
// so; several shown alike are refused in words, and a file whose name truly holds U+FFFD wins.
TEST(OVTagPlaceOfLine, ANameShownWithTheReplacementCharacterOpensTheOneFileShownSo)
{
    const CFolder folder;
    const std::string doc = folder / "list.txt";
    std::filesystem::create_directories(folder / "caf\xE9");
    std::filesystem::create_directories(folder / "f\xE9.txt");  // a folder shown as the file below
    for (const char* name :
         {"caf\xE9/n\xE9.txt", "d\xE8.txt", "d\xE9.txt", "real\xEF\xBF\xBD.txt", "real\xE9.txt", "f\xE8.txt"})
        std::ofstream(folder / name) << "x\ny\n";
    const std::u16string root = Wide(folder / "");
    struct {
        std::u16string line;
        bool results;
        bool found;
        std::string path;
        int64_t lineNo;
        const char* reason;
    } cases[] = {
        {u"caf\uFFFD/n\uFFFD.txt(2): y", false, true, folder / "caf\xE9/n\xE9.txt", 2, ""},
        {root + u"caf\uFFFD/n\uFFFD.txt(1): x", true, true, folder / "caf\xE9/n\xE9.txt", 1, ""},
        {u"real\uFFFD.txt(1): x", false, true, folder / "real\xEF\xBF\xBD.txt", 1, ""},
        {u"d\uFFFD.txt(1): x", false, false, "", 0, "Several files are shown as"},
        {u"f\uFFFD.txt(1): x", false, true, folder / "f\xE8.txt", 1, ""},  // the folder is no file
        {u"none\uFFFD.txt(1): x", false, false, "", 0, "does not exist"},
        {u"caf\uFFFD/none.txt(1): x", false, false, "", 0, "does not exist"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.line.begin(), c.line.end()));
        ov::COVTagPlace place;
        std::string reason;
        ASSERT_EQ(ov::OVTagPlaceOfLine(c.line, doc, c.results, place, reason), c.found) << reason;
        if (!c.found) {
            EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
            EXPECT_EQ(reason.find("\xE9"), std::string::npos) << "the words are text";
            continue;
        }
        EXPECT_EQ(place.path, c.path);
        EXPECT_EQ(place.line, c.lineNo);
    }
    // A document named without a folder: the line's relative path is looked for in the working
    // folder, part by part from there.
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(folder / "");
    ov::COVTagPlace place;
    std::string reason;
    EXPECT_TRUE(ov::OVTagPlaceOfLine(u"caf\uFFFD/n\uFFFD.txt(2): y", "list.txt", false, place, reason)) << reason;
    std::filesystem::current_path(before);
    EXPECT_EQ(place.path, "caf\xE9/n\xE9.txt");
    EXPECT_EQ(place.line, 2);
}

// With "host.tagRegexp" on, a jump reads the line with the configured expression (a column
// included); a results document and the built-in-only parse keep the built-in parser.
TEST(OVParseTagJumpLine, TheConfiguredExpressionWhenItIsOn)
{
    const bool saved = g_HostSettings.m_bTagRegexp;
    g_HostSettings.m_bTagRegexp = true;
    CTagJump jump;
    ASSERT_TRUE(ov::OVParseTagJumpLine(u"main.c(12:5): error", false, jump));
    EXPECT_EQ(jump.m_strFile, u"main.c");
    EXPECT_EQ(jump.m_nLine, 11);
    EXPECT_EQ(jump.m_nColumn, 4);
    // The default expression does not take the colon form the built-in parser knows.
    EXPECT_FALSE(ov::OVParseTagJumpLine(u"a b/main.c:12: error", false, jump));
    ASSERT_TRUE(ov::OVParseTagJumpLine(u"a b/main.c:12: error", true, jump));
    EXPECT_EQ(jump.m_nLine, 11);
    EXPECT_EQ(jump.m_nColumn, TagNoNumber);
    g_HostSettings.m_bTagRegexp = false;
    ASSERT_TRUE(ov::OVParseTagJumpLine(u"a b/main.c:12:3: error", false, jump));
    EXPECT_EQ(jump.m_nColumn, 2);
    g_HostSettings.m_bTagRegexp = saved;
}

TEST(OVTagScanTextOfLine, CopiesOnlyWhatTheParserReads)
{
    CTestDoc doc;
    const std::u16string longLine = u"a.c(3): " + std::u16string(size_t(TagScanUnits) * 4, u'x');
    AppendTestLines(doc, {u"b.c(2): y", longLine});
    std::u16string text;
    std::string reason;
    ASSERT_TRUE(ov::OVTagScanTextOfLine(doc, 1, text, reason));
    EXPECT_EQ(text.size(), size_t(TagScanUnits) + 1);
    EXPECT_EQ(text, longLine.substr(0, size_t(TagScanUnits) + 1));
    CTagJump jump;
    ASSERT_TRUE(ov::OVParseTagJumpLine(text, false, jump));
    EXPECT_EQ(jump.m_nLine, 2);
    ASSERT_TRUE(ov::OVTagScanTextOfLine(doc, 0, text, reason));
    EXPECT_EQ(text, u"b.c(2): y");
    // A line past the end gives no text (the parser then finds no tag).
    ASSERT_TRUE(ov::OVTagScanTextOfLine(doc, 5, text, reason));
    EXPECT_TRUE(text.empty());
}

// The configured expression, which has no bound, over a line longer than the engine's window
// (lowered to 64 units): the jump says in words that the line is too long for it, never that
// the line names no file; within the window the same line jumps.
TEST(OVTagPlaceOfLine, ALineTooLongForTheTagExpressionIsToldInWords)
{
    const CFolder folder;
    const bool saved = g_HostSettings.m_bTagRegexp;
    g_HostSettings.m_bTagRegexp = true;
    const std::u16string line = u"target.txt(3): " + std::u16string(80, u'x');
    ov::COVTagPlace place;
    std::string reason;
    {
        const ov::test::CRegexWindowGuard window(64);
        EXPECT_FALSE(ov::OVTagPlaceOfLine(line, folder / "list.txt", false, place, reason));
        EXPECT_NE(reason.find("too long"), std::string::npos) << reason;
        EXPECT_EQ(reason.find("names no file"), std::string::npos) << reason;
    }
    EXPECT_TRUE(ov::OVTagPlaceOfLine(line, folder / "list.txt", false, place, reason)) << reason;
    EXPECT_EQ(place.path, folder / "target.txt");
    EXPECT_EQ(place.line, 3);
    g_HostSettings.m_bTagRegexp = saved;
}
