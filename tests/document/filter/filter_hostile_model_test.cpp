// The filter commands of the document object over hostile content: a seeded model check of
// Filter (one text and condition lists), ClearFilter and the extract of the filter's
// matches against a plainly written reference, over lines holding NULs, lone surrogates,
// combining marks, case pairs beyond ASCII, separated-values cells with quotes, numbers,
// dates and addresses, very long lines, empty lines, mixed line ends and an empty last line;
// documents in memory, on the temporary line file and read in place from UTF-8 and UTF-16
// LE files, with one and several workers. After every step the reference and the document
// must agree on which lines show, the status and count, the found-line marks, the modified
// flag, what undo and redo offer, the match lists of the shown lines and the text of both
// extracts.

#include "tests/document/filter/hostile_filter_reference.h"
#include "tests/support/csv/test_modes.h"
#include "tests/support/document/doc_storage.h"
#include "tests/support/document/edit_driver.h"
#include "tests/support/document/list_doc.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace filter_hostile;

struct CWalkCase {
    EDocStorage storage;
    int32_t workers;
};

class FilterHostileModel : public ::testing::TestWithParam<CWalkCase> {};

TEST_P(FilterHostileModel, SeededWalkAgainstTheReference)
{
    const CWalkCase& wc = GetParam();
    CModeScope modes;
    const uint8_t mode = modes.AddMode(TestMode(u",", true, false, false));
    std::string report;
    for (uint32_t seed = 1; seed <= 16; ++seed) {
        std::mt19937 rnd(seed * 7919u + uint32_t(wc.storage) * 31u + uint32_t(wc.workers));
        CBasicDoc doc(nullptr, nullptr);
        std::unique_ptr<CTempTestFile> file;
        const bool csv = rnd() % 2 == 0;
        const std::u16string text = RandomText(rnd, 6 + int(rnd() % 40), csv);
        ASSERT_TRUE(FillDocument(doc, wc.storage, text, file)) << DocStorageName(wc.storage);
        doc.m_nFilterWorkersForTest = wc.workers;
        doc.m_nFilterLinesForTest = wc.workers > 1 ? 2 : 0;
        if (csv) {
            // The mode and the document's columns (the conditions name columns 0 to 3).
            doc.m_nCsvMode = mode;
            doc.m_anSepPos.assign(4, 0);
        }
        for (int64_t y = 0; y < doc.GetLineCount(); ++y)
            if (rnd() % 5 == 0) {
                doc.RecordAt(y)->m_byFlags |= LINE_BOOKMARK;
                ++doc.m_nBookmarks;
            }
        std::vector<CLine> lines = LinesOf(doc);
        for (int step = 0; step < 10; ++step) {
            std::vector<CFilterDlgItem> list;
            const int conds = 1 + int(rnd() % 3);
            for (int i = 0; i < conds; ++i)
                list.push_back(RandomCond(rnd, i == 0, csv));
            const int32_t before = rnd() % 3 == 0 ? int32_t(rnd() % 3) : 0;
            const int32_t after = rnd() % 3 == 0 ? int32_t(rnd() % 3) : 0;
            std::ostringstream where;
            where << DocStorageName(wc.storage) << " workers " << wc.workers << " seed " << seed << " step " << step
                  << " csv " << csv << " before " << before << " after " << after << " list " << DescribeList(list);
            SCOPED_TRACE(where.str());
            if (rnd() % 7 == 0) {
                // An edit: a letter (a cell of its own in a separated-values document) typed at the
                // start of a line; the filter in force stays.
                CPointU at{0, int64_t(rnd() % uint64_t(doc.GetLineCount()))};
                TypeText(doc, at, csv ? u"Q," : u"Q");
                lines = LinesOf(doc);
                EXPECT_FALSE(doc.IsUndoEmpty());
                continue;
            }
            if (rnd() % 6 == 0) {
                doc.ClearFilter();
                EXPECT_EQ(ShownText(ShownOf(doc)), std::string(lines.size(), '1'));
                EXPECT_FALSE(doc.IsFilterApplied());
                continue;
            }
            bool anyEnabled = false;
            for (const CFilterDlgItem& c : list)
                anyEnabled = anyEnabled || (c.m_nFlags & FilterItemEnabled);
            const std::string shownBefore = ShownText(ShownOf(doc));
            const bool modifiedBefore = doc.m_bModified != 0;
            const int64_t undoBefore = doc.GetUndoGroupCount(false, 1 << 20);
            const int64_t redoBefore = doc.GetUndoGroupCount(true, 1 << 20);
            int64_t count = -7, blocks = -7;
            const ov::HRESULT status = doc.Filter(list, before, after, &count, &blocks);
            if (!anyEnabled) {
                EXPECT_EQ(status, 0);
                EXPECT_EQ(ShownText(ShownOf(doc)), std::string(lines.size(), '1'));
                continue;
            }
            bool anyUsable = false;
            for (const CFilterDlgItem& c : list)
                anyUsable = anyUsable || Usable(c);
            const bool oneText = list.size() == 1 && list[0].m_nColumn < 0 && list[0].m_nColumn != -2 &&
                                 !(list[0].m_nFlags & H);
            if (!anyUsable) {
                // One empty text removes the filter; a list of no usable condition is refused,
                // and the filter is as it was.
                if (oneText) {
                    EXPECT_EQ(status, 0);
                    EXPECT_EQ(ShownText(ShownOf(doc)), std::string(lines.size(), '1'));
                } else if (IsMulti(list)) {
                    // Plain texts ORed search their lists, empty here: no line passes.
                    EXPECT_EQ(status, 1);
                    EXPECT_EQ(count, 0);
                } else {
                    EXPECT_LT(status, 0);
                    EXPECT_EQ(ShownText(ShownOf(doc)), shownBefore) << "status " << status;
                }
                continue;
            }
            if (oneText && wc.storage != EDocStorage::Memory && status == ov::E_NOTIMPL) {
                // The find engine cannot yet filter lines kept in files: refused, nothing changed.
                EXPECT_EQ(ShownText(ShownOf(doc)), shownBefore);
                continue;
            }
            const CExpect x = RefFilter(lines, list, before, after);
            std::ostringstream dump;
            for (size_t y = 0; y < lines.size(); ++y)
                dump << y << ": " << Printable(lines[y].text, 30) << " end " << int(lines[y].end) << " mark "
                     << lines[y].bookmark << "\n";
            SCOPED_TRACE(dump.str());
            ASSERT_EQ(status, x.status) << "count " << count;
            EXPECT_EQ(count, x.count);
            EXPECT_EQ(ShownText(ShownOf(doc)), ShownText(x.shown));
            EXPECT_FALSE(AnyFoundMark(doc));
            // A filter is no edit: the modified flag and what undo and redo offer stay.
            EXPECT_EQ(doc.m_bModified != 0, modifiedBefore);
            EXPECT_EQ(doc.GetUndoGroupCount(false, 1 << 20), undoBefore);
            EXPECT_EQ(doc.GetUndoGroupCount(true, 1 << 20), redoBefore);
            for (int y = 0; y < doc.GetLineCount(); ++y)
                ASSERT_EQ(doc.RecordAt(y)->GetCString(&doc), lines[size_t(y)].text) << "line " << y;
            // The match lists (what the highlight and the extract read) of every shown line.
            const bool multi = IsMulti(list);
            for (const bool all : {false, true})
                for (size_t y = 0; y < lines.size(); ++y) {
                    if (!x.shown[y])
                        continue;
                    CMatches want = MatchList(list, multi, lines[y].text, all);
                    std::sort(want.begin(), want.end());
                    ASSERT_EQ(DocMatchList(doc, lines[y].text, all), want)
                        << "all " << all << " line " << y << " " << Printable(lines[y].text, 60);
                }
            // Both extracts of the matches.
            for (const bool all : {false, true}) {
                std::vector<std::u16string> want;
                for (size_t y = 0; y < lines.size(); ++y) {
                    std::u16string l;
                    if (x.shown[y] && ExtractLine(list, multi, lines[y].text, all, u"|", l))
                        want.push_back(l);
                }
                want.push_back(u"");
                CBasicDoc result(nullptr, nullptr);
                result.NewDocument(2);
                int64_t written = -1;
                const ov::HRESULT es = doc.ExtractFilterMatches(result, all, u"|", &written);
                EXPECT_GE(es, 0) << "all " << all;
                std::vector<std::u16string> got = ListDocLines(result);
                if (got.size() != want.size()) {
                    ADD_FAILURE() << "all " << all << ": " << got.size() << " lines, want " << want.size();
                } else {
                    for (size_t i = 0; i < got.size(); ++i)
                        EXPECT_EQ(Printable(got[i], 200), Printable(want[i], 200)) << "all " << all << " line " << i;
                }
                if (HasFailure())
                    return;
            }
            if (HasFailure())
                return;
        }
    }
}

/// A range of whole numbers or of IPv4 addresses as the walk writes it, and the values it holds.
struct CRefRange {
    bool ipv4 = false;
    int64_t lo = 0, hi = 0, step = 0;
    bool loIn = true, hiIn = true;
    std::u16string Text() const
    {
        const auto put = [this](int64_t v) {
            if (!ipv4)
                return std::to_string(v);
            return std::to_string(v >> 24) + "." + std::to_string((v >> 16) & 255) + "." +
                   std::to_string((v >> 8) & 255) + "." + std::to_string(v & 255);
        };
        std::string t = std::string(loIn ? "[" : "(") + put(lo) + "," + put(hi);
        if (step > 0)
            t += "," + std::to_string(step);
        t += hiIn ? "]" : ")";
        return std::u16string(t.begin(), t.end());
    }
    /// The bounds with the excluded ends taken in; the step counts from the lower bound as written.
    bool Holds(int64_t v) const
    {
        const int64_t first = loIn ? lo : lo + 1, last = hiIn ? hi : hi - 1;
        return v >= first && v <= last && (step < 2 || (v - lo) % step == 0);
    }
};

/// A value written as a cell: a whole number (with a minus sign or leading zeros now and then)
/// or an IPv4 address.
std::u16string ValueText(int64_t v, bool ipv4, std::mt19937& rnd)
{
    std::string t;
    if (ipv4)
        t = std::to_string(v >> 24) + "." + std::to_string((v >> 16) & 255) + "." + std::to_string((v >> 8) & 255) +
            "." + std::to_string(v & 255);
    else
        t = (v < 0 ? "-" : "") + std::string(rnd() % 4 == 0 ? "00" : "") + std::to_string(v < 0 ? -v : v);
    return std::u16string(t.begin(), t.end());
}

TEST(FilterHostileRanges, SeededRangesOnCellsAndLinesAgainstTheReference)
{
    CModeScope modes;
    const uint8_t mode = modes.AddMode(TestMode(u",", true, false, false));
    for (uint32_t seed = 1; seed <= 120; ++seed) {
        std::mt19937 rnd(seed * 2654435761u);
        CRefRange range;
        range.ipv4 = rnd() % 3 == 0;
        // Bounds next to each other, at zero and at the ends of an octet.
        const int64_t base = range.ipv4 ? (int64_t(10) << 24) + (rnd() % 2 ? 255 : 0) : int64_t(rnd() % 21) - 10;
        range.lo = base;
        range.hi = base + int64_t(rnd() % 6);
        range.loIn = rnd() % 2;
        range.hiIn = rnd() % 2;
        if (!range.ipv4 && rnd() % 3 == 0)
            range.step = 1 + int64_t(rnd() % 3);
        const bool csv = rnd() % 2 == 0;
        const int32_t column = csv ? int32_t(rnd() % 3) : -1;
        std::vector<int64_t> values;
        std::u16string text;
        const int n = 4 + int(rnd() % 12);
        for (int y = 0; y < n; ++y) {
            const int cells = csv ? 3 : 1;
            for (int k = 0; k < cells; ++k) {
                const int64_t v = range.lo + int64_t(rnd() % 10) - 2;
                if (k == (column < 0 ? 0 : column))
                    values.push_back(v);
                text += (k ? u"," : u"") + ValueText(v, range.ipv4, rnd);
            }
            text += u"\n";
        }
        CBasicDoc doc(nullptr, nullptr);
        std::unique_ptr<CTempTestFile> file;
        ASSERT_TRUE(FillDocument(doc, EDocStorage::Memory, text, file));
        doc.m_nFilterWorkersForTest = seed % 2 ? 1 : 3;
        doc.m_nFilterLinesForTest = seed % 2 ? 0 : 2;
        if (csv) {
            doc.m_nCsvMode = mode;
            doc.m_anSepPos.assign(3, 0);
        }
        CFilterDlgItem c;
        c.m_strFind = range.Text();
        c.m_nFlags = FilterItemEnabled | ovExFindNumberRange;
        c.m_nColumn = column;
        CFilterDlgItem never;
        never.m_strFind = u"\u2603";
        never.m_nFlags = FilterItemEnabled | Or;
        SCOPED_TRACE("seed " + std::to_string(seed) + " range " + Printable(c.m_strFind) + " column " +
                     std::to_string(column) + " text " + Printable(text, 400));
        int64_t count = -1, blocks = -1;
        const ov::HRESULT status = doc.Filter({c, never}, 0, 0, &count, &blocks);
        if (range.ipv4 && (range.loIn ? range.lo : range.lo + 1) > (range.hiIn ? range.hi : range.hi - 1)) {
            // An address range that holds no address does not parse: refused, nothing hidden.
            EXPECT_LT(status, 0);
            EXPECT_EQ(ShownText(ShownOf(doc)), std::string(size_t(doc.GetLineCount()), '1'));
            continue;
        }
        std::string want;
        int64_t passed = 0;
        for (const int64_t v : values) {
            want += range.Holds(v) ? '1' : '0';
            passed += range.Holds(v) ? 1 : 0;
        }
        want += '1';  // the last empty line
        ASSERT_EQ(status, passed ? 0 : 1);
        EXPECT_EQ(count, passed);
        EXPECT_EQ(ShownText(ShownOf(doc)), want);
        // The match list of a shown line: the value of the named cell.
        const std::vector<CLine> lines = LinesOf(doc);
        for (size_t y = 0; y + 1 < lines.size(); ++y) {
            if (want[y] != '1')
                continue;
            int32_t s = 0, e = 0;
            bool wholeNothing = false;
            ASSERT_TRUE(Scope(c, lines[y].text, s, e, wholeNothing));
            EXPECT_EQ(DocMatchList(doc, lines[y].text, true), (CMatches{{s, e - s}})) << "line " << y;
        }
        if (HasFailure())
            return;
    }
}

INSTANTIATE_TEST_SUITE_P(Storages, FilterHostileModel,
                         ::testing::Values(CWalkCase{EDocStorage::Memory, 1}, CWalkCase{EDocStorage::Memory, 3},
                                           CWalkCase{EDocStorage::TempFile, 1}, CWalkCase{EDocStorage::TempFile, 3},
                                           CWalkCase{EDocStorage::Utf16File, 1}, CWalkCase{EDocStorage::Utf16File, 3},
                                           CWalkCase{EDocStorage::Utf8File, 1}, CWalkCase{EDocStorage::Utf8File, 3}),
                         [](const ::testing::TestParamInfo<CWalkCase>& info) {
                             return DocStorageId(info.param.storage) + "_" + std::to_string(info.param.workers);
                         });

}  // namespace

