// Fixed-width columns over hostile content: the columns Add Separators Automatically finds
// beside tabs, ambiguous and wide characters, variation selectors, marks, NULs and ragged
// lines are where the conversion cuts; a cut in units never splits a surrogate pair; a
// file changed on disk under lines read in place, or memory running out, leaves the layout
// as it was.

#include "core/document/basic_doc.h"
#include "core/document/csv/convert.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/unicode/unicode_data.h"
#include "core/runtime/memory/alloc_seam.h"
#include "tests/document/join/alloc_countdown.h"
#include "tests/support/csv/csv_layout_double.h"
#include "tests/support/csv/test_modes.h"
#include "tests/support/document/ambiguous_wide.h"
#include "tests/support/document/source_change_fixture.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::u16string>;

constexpr ov::HRESULT E_SOURCE_CHANGED = ov::HRESULT(0x8007001Eu);
constexpr ov::HRESULT E_NO_MEMORY = ov::HRESULT(0x8007000Eu);

Lines TextOf(CTestDoc& doc)
{
    Lines out;
    for (int64_t y = 0; y < doc.GetLineCount(); ++y)
        out.push_back(doc.TextOf(y));
    return out;
}

struct CAutoCase {
    const char* name;
    Lines lines;
    bool units;      // every unit one column
    bool ambiguous;  // ambiguous characters two columns
    std::vector<int32_t> positions;
    Lines converted;  // into a comma mode at those positions
};

// The columns found are the blank display columns the conversion sees, so that it cuts
// every line between the columns a user sees.
TEST(AutoSeparators, ColumnsAreWhereTheConversionCuts)
{
    const CAutoCase cases[] = {
        // Tabs reach the next stop of 8: b and c begin at column 8.
        {"tabs", {u"a\tb", u"a\tc"}, false, false, {8, 9}, {u"a,b", u"a,c"}},
        {"a tab after text of two", {u"ab\tc", u"x       y"}, false, false, {8, 9}, {u"ab,c", u"x,y"}},
        // A supplementary variation selector after a takes no column.
        {"supplementary variation selector",
         {u"a\U000E0100b c", u"xy z"},
         false,
         false,
         {3, 4},
         {u"a\U000E0100b,c", u"xy,z"}},
        // With ambiguous characters wide, e-acute takes two columns.
        {"ambiguous characters wide", {u"\u00E9\u00E9 x", u"ab   y"}, false, true, {5, 6},
         {u"\u00E9\u00E9,x", u"ab,y"}},
        {"wide characters and a combining mark",
         {u"\u65E5\u672C a", u"e\u0301yz  b"},
         false,
         false,
         {5, 6},
         {u"\u65E5\u672C,a", u"e\u0301yz,b"}},
        // A column blank on every line keeps its blanks as a cell of its own.
        {"ragged lines",
         {u"ab  cd", u"a", u"", u"abc    e"},
         false,
         false,
         {4, 7, 8},
         {u"ab,cd", u"a", u"", u"abc,   ,e"}},
        // In units a NUL is a unit like any other: the text after it is no blank column.
        {"a NUL in units", {std::u16string(u"ab\0cd", 5), u"xy  z"}, true, false, {5},
         {std::u16string(u"ab\0cd", 5), u"xy  z"}},
        {"a tab in units", {u"a\tb", u"abc"}, true, false, {3}, {u"a\tb", u"abc"}},
    };
    CModeScope scope;
    const uint8_t comma = scope.AddMode(TestMode(u",", true, true, false));
    for (const CAutoCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<CAmbiguousWide> wide;
        if (c.ambiguous)
            wide.emplace();
        CCsvLayoutDoc doc;
        doc.AppendLines(c.lines);
        doc.m_bOneUnitColumns = c.units;
        ASSERT_EQ(doc.AutoAddSeparators(), 0);
        EXPECT_EQ(doc.m_anSepPos, c.positions);
        const std::vector<int32_t> positions = doc.m_anSepPos;
        ASSERT_EQ(doc.ConvertCsv(comma, int32_t(positions.size()), positions.data(), c.units ? ovCsvHalfWidth : 0, 0,
                                 nullptr),
                  0);
        EXPECT_EQ(TextOf(doc), c.converted);
    }
}

// A position in units that falls inside a surrogate pair keeps the pair whole in the cell
// before; truncating in units into fixed width drops the whole pair and pads a space
// instead of leaving half of it.
TEST(ConvertUnits, SurrogatePairsStayWhole)
{
    CModeScope scope;
    const uint8_t comma = scope.AddMode(TestMode(u",", true, true, false));
    {
        CCsvLayoutDoc doc;
        doc.AppendLines({u"\U0001F600x", u"a\U0001F600"});
        const int32_t positions[] = {1, 3};
        ASSERT_EQ(doc.ConvertCsv(comma, 2, positions, ovCsvHalfWidth, 0, nullptr), 0);
        EXPECT_EQ(TextOf(doc), (Lines{u"\U0001F600,x", u"a,\U0001F600"}));
    }
    {
        CCsvLayoutDoc doc;
        doc.AppendLines({u"\U0001F600x,b", u"c,d"});
        doc.m_nCsvMode = comma;
        doc.m_anSepPos = {1, 3};
        ASSERT_EQ(doc.ConvertCsv(0, 0, nullptr, ovCsvHalfWidth | ovCsvTruncateUnfit, 0, nullptr), 0);
        EXPECT_EQ(TextOf(doc), (Lines{u" b ", u"cd "}));
    }
}

// The conversion with every character single width and no widths finds its columns in
// units: the cut falls between the columns in units too.
TEST(ConvertUnits, SeparatorsFoundForTheConversionCountUnits)
{
    CModeScope scope;
    const uint8_t comma = scope.AddMode(TestMode(u",", true, true, false));
    CBasicDoc doc(nullptr, nullptr);
    std::unique_ptr<CTempTestFile> file;
    ASSERT_TRUE(FillDocument(doc, EDocStorage::Memory, u"\u65E5\u672C ab\nxy cd", file));
    ASSERT_EQ(doc.ConvertCsv(comma, nullptr, 0, ovCsvHalfWidth), 0);
    EXPECT_EQ(doc.m_anSepPos, (std::vector<int32_t>{3, 5}));
    EXPECT_EQ(doc.GetText(), u"\u65E5\u672C,ab\nxy,cd");
}

// Lines read in place from a file another program changed: finding the columns fails in
// the words of a changed file and leaves the layout (and everything else) as it was; the
// conversion that would find them fails the same way.
TEST(AutoSeparators, ChangedFileLeavesTheLayout)
{
    const ov::test::CTempFileReadOn inPlace;
    std::u16string text;
    for (int i = 0; i < 2000; ++i)
        text += u"w" + std::u16string(size_t(1 + i % 7), u'x') + u"   \u65E5\u672C\tz\n";
    CModeScope scope;
    const uint8_t comma = scope.AddMode(TestMode(u",", true, true, false));
    for (const ov::test::CSourceEncoding& enc : ov::test::SourceEncodings) {
        if (enc.codePage == 1252)
            continue;
        SCOPED_TRACE(enc.name);
        const std::string bytes = ov::test::SourceBytes(enc.codePage, text);
        for (const bool convert : {false, true}) {
            CTempTestFile file(bytes);
            CBasicDoc doc(nullptr, nullptr);
            doc.NewDocument(2);
            ASSERT_EQ(doc.OpenFile(file.Path(), enc.codePage, 1, 0, ~uint64_t(0)), int64_t(bytes.size()));
            ASSERT_TRUE(doc.ReadsLinesInPlace());
            doc.m_anSepPos = {3, 9};
            doc.m_abColumnAlign = {1, 2};
            const std::string path(file.m_path.begin(), file.m_path.end());
            ASSERT_EQ(::truncate(path.c_str(), off_t(bytes.size() / 2)), 0);
            const ov::test::CState before = ov::test::StateOf(doc);
            if (convert) {
                doc.m_anSepPos.clear();
                EXPECT_EQ(doc.ConvertCsv(comma, nullptr, 0, 0), E_SOURCE_CHANGED);
                EXPECT_TRUE(doc.m_anSepPos.empty());
            } else {
                EXPECT_EQ(doc.AutoAddSeparators(), E_SOURCE_CHANGED);
                EXPECT_EQ(doc.m_anSepPos, (std::vector<int32_t>{3, 9}));
                EXPECT_EQ(doc.m_abColumnAlign, (std::vector<uint8_t>{1, 2}));
            }
            EXPECT_TRUE(ov::test::StateOf(doc) == before) << "the document changed";
            EXPECT_EQ(doc.m_nCsvMode, 0);
        }
    }
}

/// Aligned allocations that do not raise, of a size in [from, below), fail while it lives.
struct CFailNoThrowAllocs {
    CFailNoThrowAllocs(uint64_t from, uint64_t below)
    {
        ov::g_nAlignedAllocFailBelowForTest.store(below);
        ov::g_nAlignedAllocFailFromForTest.store(from);
    }
    ~CFailNoThrowAllocs() { ov::g_nAlignedAllocFailFromForTest.store(0); }
    CFailNoThrowAllocs(const CFailNoThrowAllocs&) = delete;
    CFailNoThrowAllocs& operator=(const CFailNoThrowAllocs&) = delete;
};

// Memory running out while the columns are found: out of memory is answered (never a line
// that could not be read), nothing escapes, and the layout is the old one; with memory back
// the same document finds its columns. First each allocation of the search in turn, over
// lines in memory; then the room for a long line read in place, in UTF-8 and UTF-16 LE.
TEST(AutoSeparators, MemoryRunningOutLeavesTheLayout)
{
    {
        CCsvLayoutDoc doc;
        doc.AppendLines({u"ab  cd  \u65E5", u"e   f", u"gh\tij"});
        int64_t k = 1;
        for (bool fired = true; fired && k < 200; ++k) {
            SCOPED_TRACE(k);
            doc.m_anSepPos = {3, 9};
            doc.m_abColumnAlign = {1, 2};
            ov::HRESULT status = 0;
            bool escaped = false;
            {
                CAllocationCountdown countdown(k);
                try {
                    status = doc.AutoAddSeparators();
                } catch (const std::bad_alloc&) {
                    escaped = true;
                }
                fired = countdown.Fired();
            }
            EXPECT_FALSE(escaped);
            if (status < 0) {
                EXPECT_EQ(status, E_NO_MEMORY);
                EXPECT_EQ(doc.m_anSepPos, (std::vector<int32_t>{3, 9}));
                EXPECT_EQ(doc.m_abColumnAlign, (std::vector<uint8_t>{1, 2}));
            } else {
                EXPECT_EQ(doc.m_anSepPos, (std::vector<int32_t>{4, 8, 10}));
            }
        }
        EXPECT_LT(k, 200) << "the search never ended without a failure";
    }
    const ov::test::CTempFileReadOn inPlace;
    constexpr size_t Long = 300000;
    const std::u16string text = u"ab  cd\n" + std::u16string(Long, u'x') + u"\nef  gh\n";
    for (const ov::test::CSourceEncoding& enc : ov::test::SourceEncodings) {
        if (enc.codePage == 1252)
            continue;
        SCOPED_TRACE(enc.name);
        const std::string bytes = ov::test::SourceBytes(enc.codePage, text);
        CTempTestFile file(bytes);
        CBasicDoc doc(nullptr, nullptr);
        doc.NewDocument(2);
        ASSERT_EQ(doc.OpenFile(file.Path(), enc.codePage, 1, 0, ~uint64_t(0)), int64_t(bytes.size()));
        ASSERT_TRUE(doc.ReadsLinesInPlace());
        doc.m_anSepPos = {3, 9};
        const ov::test::CState before = ov::test::StateOf(doc);
        {
            // The room for the long line's units, and nothing smaller.
            const CFailNoThrowAllocs fail(Long * 2, ~uint64_t(0));
            EXPECT_EQ(doc.AutoAddSeparators(), E_NO_MEMORY);
        }
        EXPECT_EQ(doc.m_anSepPos, (std::vector<int32_t>{3, 9}));
        EXPECT_TRUE(ov::test::StateOf(doc) == before) << "the document changed";
        EXPECT_EQ(doc.AutoAddSeparators(), 0);
        EXPECT_EQ(doc.m_anSepPos, (std::vector<int32_t>{int32_t(Long)}));
    }
}

}  // namespace
