// A file opened with its lines left in place, cut to half its size by another program
// after the open: every operation that reads lines fails with 0x8007001E and changes
// nothing (line records, undo history, modified flag, the file itself), and a save writes
// nothing. Over the real open, in UTF-8, UTF-16 LE and code page 1252.

#include "core/document/basic_doc.h"

#include "core/document/find/find_setup.h"
#include "core/document/read/read_workers.h"
#include "core/document/read/source_watch.h"
#include "core/document/sort/delete_duplicates.h"
#include "core/document/sort/sort_doc.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/locale/sort_flags.h"
#include "core/runtime/platform/map_fault_guard.h"
#include "core/search/find_string.h"
#include "tests/support/document/doc_storage.h"
#include "tests/support/document/source_change_fixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

constexpr uint32_t Changed = 0x8007001Eu;
constexpr uint8_t InFile = 1;
constexpr uint64_t ToEnd = ~uint64_t(0);
constexpr int Lines = 20000;

using CEncoding = ov::test::CSourceEncoding;
using ov::test::CState;
using ov::test::FileBytesAt;
using ov::test::SourceBytes;
using ov::test::SourceEncodings;
using ov::test::StateOf;

/// 20,000 distinct lines of three cells: a number, an address and a word with a letter
/// outside ASCII.
std::u16string Text()
{
    std::u16string text;
    for (int i = 0; i < Lines; ++i) {
        const int n = (i * 7919) % Lines;
        const std::string line = std::to_string(n) + ",10." + std::to_string(n % 250) + "." +
                                 std::to_string(i % 250) + ".1,w" + std::to_string(i);
        text += std::u16string(line.begin(), line.end()) + u"caf\u00E9\n";
    }
    return text;
}

/// One operation a user reaches: its status as the core returns it.
struct COperation {
    const char* name;
    std::function<uint32_t(CBasicDoc&, const std::u16string& target)> run;
};

uint32_t SortBy(CBasicDoc& doc, uint32_t flags)
{
    return uint32_t(doc.Sort(flags, u"", -1));
}

uint32_t RemoveDuplicates(CBasicDoc& doc, uint32_t flags)
{
    int64_t count = -1;
    const uint32_t status = uint32_t(doc.DeleteDuplicates(flags, &count));
    return count == 0 ? status : 0;
}

uint32_t Page(CBasicDoc& doc, const char16_t* find, uint64_t flags)
{
    CFindMatchesResult result;
    const uint32_t status = uint32_t(doc.FindMatchesPage(find, flags, nullptr, nullptr, 10, 100, result, nullptr));
    return result.m_items.empty() ? status : 0;
}

uint32_t FindInCells(CBasicDoc& doc)
{
    std::u16string replaced;
    CPointU s{-7, -7}, e{-7, -7};
    return uint32_t(doc.FindStringLogicalInitRegexp(u"w1", {0, 0}, s, e, false, ovFindNext | ovFindReplaceSelOnly, replaced, nullptr,
                                                    nullptr, nullptr, 1, false, false, nullptr, nullptr, nullptr,
                                                    nullptr, CPointU{2, 0}, CPointU{2, Lines - 1}, 0, nullptr));
}

std::vector<COperation> Operations()
{
    using namespace ov::sortdoc;
    using namespace ov::dedup;
    std::vector<COperation> ops;
    const std::pair<const char*, uint32_t> kinds[] = {
        {"sort text", KindText},
        {"sort text binary", KindText | ov::ovSortBinaryComparison},
        {"sort text ignoring case", KindText | ov::ovSortIgnoreCase},
        {"sort number", KindNumber},
        {"sort date", KindDate},
        {"sort length", KindLength},
        {"sort words", KindWords},
        {"sort occurrence", KindOccurrence},
        {"sort IPv4", KindIPv4},
        {"sort IPv6", KindIPv6},
        {"sort random", KindRandom},
        {"sort reverse", KindReverse},
    };
    for (const auto& [name, flags] : kinds)
        ops.push_back({name, [flags = flags](CBasicDoc& d, const std::u16string&) { return SortBy(d, flags); }});
    const std::pair<const char*, uint32_t> roads[] = {
        {"duplicates hashed", 0},
        {"duplicates ignoring case", ov::ovSortIgnoreCase},
        {"duplicates including all", ovIncludeAll},
        {"duplicates adjacent", ovAdjacentOnly},
        {"duplicates adjacent ignoring case", ovAdjacentOnly | ov::ovSortIgnoreCase},
        {"duplicates bookmarked", ovBookmark},
    };
    for (const auto& [name, flags] : roads)
        ops.push_back(
            {name, [flags = flags](CBasicDoc& d, const std::u16string&) { return RemoveDuplicates(d, flags); }});
    ops.push_back({"duplicates by column", [](CBasicDoc& d, const std::u16string&) {
                       const std::vector<CSortInfo> keys{CSortInfo{1, ov::sortdoc::ovRemoveDuplicates}};
                       CPointU start{0, 0}, end{0, d.GetLineCount() - 1};
                       int64_t count = 0;
                       return uint32_t(d.OnSortColumn(&keys, start, end, &count, u"", nullptr, nullptr, nullptr, 0,
                                                      nullptr));
                   }});
    ops.push_back({"find plain", [](CBasicDoc& d, const std::u16string&) { return Page(d, u"w1", ovFindReplaceCase); }});
    ops.push_back({"find regular expression",
                   [](CBasicDoc& d, const std::u16string&) { return Page(d, u"w[0-9]+caf", ovFindReplaceRegExp); }});
    ops.push_back({"find in a cell block", [](CBasicDoc& d, const std::u16string&) { return FindInCells(d); }});
    ops.push_back({"get a column", [](CBasicDoc& d, const std::u16string&) {
                       std::vector<char16_t> buf(64);
                       const int64_t n = d.GetColumn(2, 0, 0, buf.data(), buf.size(), u"\n", 0, nullptr);
                       return n < 0 ? uint32_t(n) : 0u;
                   }});
    ops.push_back({"set a column", [](CBasicDoc& d, const std::u16string&) {
                       return uint32_t(d.SetColumn(2, 0, 0, u"x", nullptr, nullptr, 0, nullptr, true, -1, nullptr));
                   }});
    ops.push_back({"extract into a column", [](CBasicDoc& d, const std::u16string&) {
                       int32_t threads = 0;
                       return uint32_t(d.ExtractColumnToColumn(2, 0, 0, 2, 0, false, 0, 0, 1, Lines - 1, &threads));
                   }});
    ops.push_back({"save a copy", [](CBasicDoc& d, const std::u16string& target) {
                       return d.SaveFile(target.c_str(), d.m_nCodePage, false, 0, true) < 0 ? uint32_t(d.m_hrSave)
                                                                                               : 0u;
                   }});
    ops.push_back({"save lines", [](CBasicDoc& d, const std::u16string& target) {
                       return d.SaveLines(target.c_str(), d.m_nCodePage, false, 0, 0, -1, nullptr, nullptr, false,
                                          false) < 0
                                  ? uint32_t(d.m_hrSave)
                                  : 0u;
                   }});
    return ops;
}

class SourceChangedTest : public ::testing::Test {
protected:
    void SetUp() override { g_bUseTempFileRead = true; }
    void TearDown() override { g_bUseTempFileRead = m_bKeepInSource; }
    bool m_bKeepInSource = g_bUseTempFileRead;
};

TEST_F(SourceChangedTest, EveryOperationFailsAndChangesNothing)
{
    const std::u16string text = Text();
    for (const CEncoding& enc : SourceEncodings) {
        const std::string bytes = SourceBytes(enc.codePage, text);
        for (const COperation& op : Operations()) {
            SCOPED_TRACE(std::string(enc.name) + ", " + op.name);
            CTempTestFile file(bytes);
            CTempTestFile target("kept");
            CBasicDoc doc(nullptr, nullptr);
            doc.NewDocument(2);
            ASSERT_EQ(doc.OpenFile(file.Path(), enc.codePage, InFile, 0, ToEnd), int64_t(bytes.size()));
            ASSERT_TRUE(doc.ReadsLinesInPlace());
            ASSERT_EQ(doc.GetLineCount(), Lines + 1);
            doc.m_nCsvMode = 1;
            doc.m_anSepPos = {8, 16, 24};
            const std::string path(file.m_path.begin(), file.m_path.end());
            ASSERT_EQ(::truncate(path.c_str(), off_t(bytes.size() / 2)), 0);
            const std::string cut = FileBytesAt(file.m_path);
            const CState before = StateOf(doc);

            EXPECT_EQ(op.run(doc, target.m_path), Changed);
            EXPECT_TRUE(StateOf(doc) == before) << "the document changed";
            EXPECT_EQ(FileBytesAt(file.m_path), cut) << "the source was written";
            EXPECT_EQ(FileBytesAt(target.m_path), "kept") << "a save wrote";
        }
    }
}

TEST_F(SourceChangedTest, AnUnchangedFilePassesTheWatch)
{
    // The same open without the cut: the watch lets the passes run (the find finds).
    const std::u16string text = Text();
    for (const CEncoding& enc : SourceEncodings) {
        SCOPED_TRACE(enc.name);
        const std::string bytes = SourceBytes(enc.codePage, text);
        CTempTestFile file(bytes);
        CBasicDoc doc(nullptr, nullptr);
        doc.NewDocument(2);
        ASSERT_EQ(doc.OpenFile(file.Path(), enc.codePage, InFile, 0, ToEnd), int64_t(bytes.size()));
        EXPECT_EQ(CheckSourceUnchanged(doc), 0);
        CFindMatchesResult result;
        EXPECT_EQ(doc.FindMatchesPage(u"w19999caf", ovFindReplaceCase, nullptr, nullptr, 10, 100, result, nullptr), 0);
        ASSERT_EQ(result.m_items.size(), 1u);
        EXPECT_EQ(result.m_items[0].m_ptStart.y, Lines - 1);
        // Rewritten in place with the same size: the modification time tells.
        ASSERT_EQ(::usleep(20000), 0);
        std::ofstream(std::string(file.m_path.begin(), file.m_path.end()), std::ios::binary | std::ios::in) << "9";
        EXPECT_EQ(uint32_t(CheckSourceUnchanged(doc)), Changed);
    }
}

// A page of matches holds one watch over its searches: a search of this thread inside it
// leaves the check to the pass, which tells a change made meanwhile; a search of another
// thread, or one after the pass, checks for itself.
TEST_F(SourceChangedTest, OnePassWatchesItsSearchesAndTellsAChangeMadeDuringIt)
{
    const std::string bytes = SourceBytes(65001, Text());
    CTempTestFile file(bytes);
    CBasicDoc doc(nullptr, nullptr);
    doc.NewDocument(2);
    ASSERT_EQ(doc.OpenFile(file.Path(), 65001, InFile, 0, ToEnd), int64_t(bytes.size()));
    auto search = [&] {
        std::u16string replaced;
        CPointU s{0, 0}, e{0, 0};
        return uint32_t(doc.FindStringLogical(u"w19999", {0, 0}, s, e, false, ovFindNext | ovFindReplaceCase, replaced,
                                              nullptr, nullptr, nullptr, 1, false, false, nullptr, nullptr, 0,
                                              nullptr));
    };
    {
        const CSourceWatchPass pass(doc);
        EXPECT_EQ(pass.Check(), 0);
        EXPECT_EQ(search(), 0u);
        ASSERT_EQ(::usleep(20000), 0);
        std::ofstream(std::string(file.m_path.begin(), file.m_path.end()), std::ios::binary | std::ios::in) << "9";
        EXPECT_EQ(search(), 0u);
        EXPECT_EQ(uint32_t(pass.Check()), Changed);
        uint32_t other = 0;
        std::thread([&] { other = search(); }).join();
        EXPECT_EQ(other, Changed);
        // A page begun inside the pass checks at its start.
        EXPECT_EQ(Page(doc, u"w1", ovFindReplaceCase), Changed);
    }
    EXPECT_EQ(search(), Changed);
}

// The length of a line still in the file, in UTF-8 or a multi-byte code page, counts the
// line's bytes in the mapped view: with the file cut under it, the count runs under the
// map-fault guard and answers the byte length, without a zero page read (which counted a
// fault for every watch of the process), and the document's watch still tells the change.
TEST_F(SourceChangedTest, TheLengthOfALineInACutFileReadsNoZeroPage)
{
    // Each line holds a character of two bytes: "é" in UTF-8, "あ" (0x82 0xA0) in Shift JIS.
    const std::pair<const char*, uint32_t> pages[] = {{"UTF-8", 65001}, {"Shift JIS", 932}};
    for (const auto& [name, page] : pages) {
        SCOPED_TRACE(name);
        const std::string wide = page == 65001 ? "\xC3\xA9" : "\x82\xA0";
        std::string bytes;
        for (int i = 0; i < Lines; ++i)
            bytes += "line " + std::to_string(i) + " " + wide + "\n";
        CTempTestFile file(bytes);
        CBasicDoc doc(nullptr, nullptr);
        doc.NewDocument(2);
        ASSERT_EQ(doc.OpenFile(file.Path(), page, InFile, 0, ToEnd), int64_t(bytes.size()));
        ASSERT_TRUE(doc.ReadsLinesInPlace());
        const int64_t kept = 10, lost = Lines - 10;
        ASSERT_FALSE(doc.RecordAt(lost)->InMemory());
        EXPECT_EQ(doc.GetLineLength(kept, true), int32_t(doc.RecordAt(kept)->m_cbStored) - 1)
            << "the length did not count units";
        const std::string path(file.m_path.begin(), file.m_path.end());
        ASSERT_EQ(::truncate(path.c_str(), off_t(bytes.size() / 2)), 0);
        const uint64_t faults = ov::posix::MapFaultsZeroed();
        {
            // A caret move or search that asks learns of the line it could not have.
            const CLineUnreadNote unread;
            EXPECT_EQ(doc.GetLineLength(lost, true), int32_t(doc.RecordAt(lost)->m_cbStored));
            EXPECT_EQ(uint32_t(unread.Status()), Changed) << "the unread line was not told";
        }
        EXPECT_EQ(ov::posix::MapFaultsZeroed(), faults) << "a zero page was read";
        EXPECT_EQ(uint32_t(CheckSourceUnchanged(doc)), Changed);
    }
}

}  // namespace
