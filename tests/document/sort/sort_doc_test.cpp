// The sort entry and driver: a seeded model check of sorts by one to three criteria,
// reversals and random orders over ranges and multi-selections, with typing, undo and redo
// in between; the range ends, the split CR/LF repair and the multi-selection caret as
// tables; and the faults that must leave the document and its history as they were.

#include "core/document/basic_doc.h"
#include "core/document/sort/sort_doc.h"
#include "core/document/sort/sort_random.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/locale/sort_flags.h"
#include "core/runtime/host/progress_hooks.h"
#include "core/runtime/lines/sel.h"
#include "core/runtime/platform/no_memory.h"
#include "core/runtime/psort/team.h"
#include "tests/support/alloc/alloc_countdown.h"
#include "tests/support/document/doc_storage.h"
#include "tests/support/document/edit_driver.h"
#include "tests/support/document/test_doc.h"
#include "tests/support/document/test_filter.h"
#include "tests/support/latch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <numeric>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace ov::sortdoc;
constexpr uint32_t Asc = ov::SortAscendingBit;

// ---- The reference ----------------------------------------------------------------

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

/// The address key as a person reads it: four dot-separated runs of one to three digits,
/// 0 to 255, no leading zero, nothing numeric after; 0 for anything else.
uint32_t ReferenceKey(std::u16string_view t)
{
    size_t i = 0;
    uint32_t value = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (i >= t.size() || t[i] != u'.')
                return 0;
            ++i;
        }
        size_t j = i;
        while (j < t.size() && IsDigit(t[j]))
            ++j;
        const size_t n = j - i;
        if (n == 0 || n > 3 || (n > 1 && t[i] == u'0'))
            return 0;
        uint32_t v = 0;
        for (size_t k = i; k < j; ++k)
            v = v * 10 + uint32_t(t[k] - u'0');
        if (v > 255)
            return 0;
        value = value << 8 | v;
        i = j;
    }
    if (i < t.size() && (IsDigit(t[i]) || t[i] == u'.'))
        return 0;
    return value;
}

/// The cell of a comma-separated line (no quotes in these texts); column -1 the line.
std::u16string_view Cell(std::u16string_view t, int32_t column)
{
    if (column < 0)
        return t;
    size_t at = 0;
    for (int32_t c = 0; c < column; ++c) {
        const size_t comma = t.find(u',', at);
        if (comma == std::u16string_view::npos)
            return {};
        at = comma + 1;
    }
    const size_t comma = t.find(u',', at);
    return t.substr(at, comma == std::u16string_view::npos ? std::u16string_view::npos : comma - at);
}

struct MLine {
    std::u16string text;
    uint8_t kind = LineEndLf;
    bool bookmark = false;
    bool operator==(const MLine& o) const { return text == o.text && kind == o.kind && bookmark == o.bookmark; }
};

std::string Narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }

std::string Describe(const std::vector<MLine>& lines)
{
    std::ostringstream out;
    for (const MLine& l : lines)
        out << "[" << Narrow(l.text) << "|" << int(l.kind) << (l.bookmark ? "|b" : "") << "] ";
    return out.str();
}

/// The order (position -> item) a stable sort by the criteria makes, least significant
/// criterion first; random order takes the same seeded shuffle as the document.
/// spans (may be null): the selected [start, end) of every item, keyed in place of its
/// column.
std::vector<int64_t> ModelOrder(const std::vector<MLine>& items, const std::vector<CSortInfo>& criteria, uint32_t seed,
                                const std::vector<std::pair<int32_t, int32_t>>* spans)
{
    auto keyText = [&](int64_t item, int32_t col) -> std::u16string_view {
        const std::u16string& t = items[size_t(item)].text;
        if (!spans)
            return Cell(t, col);
        const auto [a, b] = (*spans)[size_t(item)];
        const size_t from = std::min<size_t>(size_t(a), t.size()), to = std::min<size_t>(size_t(b), t.size());
        return to > from ? std::u16string_view(t).substr(from, to - from) : std::u16string_view();
    };
    std::vector<int64_t> order(items.size());
    std::iota(order.begin(), order.end(), 0);
    for (size_t c = criteria.size(); c-- > 0;) {
        const uint32_t kind = criteria[c].m_dwFlags & KindMask;
        if (kind == KindReverse) {
            std::reverse(order.begin(), order.end());
        } else if (kind == KindRandom) {
            SortShuffle(seed, int64_t(order.size()), [&](int64_t i, int64_t j) { std::swap(order[size_t(i)], order[size_t(j)]); });
        } else {
            const bool asc = criteria[c].m_dwFlags & Asc;
            const int32_t col = criteria[c].m_nColumn;
            std::stable_sort(order.begin(), order.end(), [&](int64_t a, int64_t b) {
                const uint32_t ka = ReferenceKey(keyText(a, col));
                const uint32_t kb = ReferenceKey(keyText(b, col));
                return asc ? ka < kb : kb < ka;
            });
        }
    }
    return order;
}

/// The whole sort step on the model: range ends, the order, the split CR/LF repair and the
/// last line's line end. Returns the status the document must give (0 or 1).
int ModelSort(std::vector<MLine>& lines, const std::vector<CSortInfo>& criteria, CPointU start, CPointU end,
              const std::vector<CSel>* sels, uint32_t seed, uint8_t defKind)
{
    const int64_t n = int64_t(lines.size());
    int64_t endY = end.y, rangeEnd = end.y;
    bool b = false;
    uint8_t lastKind = 3;
    if (end.x != 0) {
        if (end.y != n - 1) {
            endY = rangeEnd = end.y + 1;
        } else {
            b = true;
            rangeEnd = n;
            lastKind = lines[size_t(n - 1)].kind;
            const uint8_t above = n > 1 ? lines[size_t(n - 2)].kind : 3;
            lines[size_t(n - 1)].kind = above != 3 ? above : defKind;
        }
    }
    if (endY <= start.y)
        return 1;
    const std::vector<MLine> before = lines;
    std::vector<int64_t> itemLines;
    std::vector<std::pair<int32_t, int32_t>> spans;
    bool random = false;
    for (const CSortInfo& c : criteria)
        random = random || (c.m_dwFlags & KindMask) == KindRandom;
    const bool bySel = sels && !random;
    if (bySel) {
        for (auto it = sels->rbegin(); it != sels->rend(); ++it) {
            itemLines.push_back(it->m_nStartLine);
            spans.emplace_back(it->m_nStartPos, it->m_nEndPos);
        }
    } else {
        for (int64_t y = start.y; y < rangeEnd; ++y)
            itemLines.push_back(y);
    }
    std::vector<MLine> items;
    for (int64_t y : itemLines)
        items.push_back(lines[size_t(y)]);
    const std::vector<int64_t> order = ModelOrder(items, criteria, seed, bySel ? &spans : nullptr);
    for (size_t k = 0; k < order.size(); ++k)
        lines[size_t(itemLines[k])] = items[size_t(order[k])];
    // Lines that only changed places with lines reading the same (text, end, bookmark) left
    // the text as it was.
    const bool sameText = lines == before;
    // Lines already in order, or moved only onto lines that read the same: nothing is done or
    // recorded (1), a random order's draws too; a single item stays where it is.
    bool allReverse = true;
    for (const CSortInfo& c : criteria)
        allReverse = allReverse && (c.m_dwFlags & KindMask) == KindReverse;
    const bool soleRandom = random && criteria.size() == 1;
    const bool inPlace = allReverse || soleRandom;
    const int64_t count = int64_t(order.size());
    bool identity = true;
    for (int64_t k = 0; k < count && identity; ++k)
        identity = order[size_t(k)] == k;
    const bool moves =
        inPlace ? (soleRandom ? count >= 2 && !sameText : !identity && !sameText) : (!identity && !sameText);
    // The split CR/LF repair follows a move only: a CR line over an empty LF line that nothing
    // moved keeps its line end.
    std::vector<int64_t> hits;
    for (int64_t p = std::max<int64_t>(start.y - 1, 0); moves && p <= std::min<int64_t>(n - 3, rangeEnd - 1); ++p)
        if (lines[size_t(p)].kind == 1 && lines[size_t(p + 1)].kind == 2 && lines[size_t(p + 1)].text.empty())
            hits.push_back(p);
    for (int64_t p : hits)
        lines[size_t(p < start.y ? p + 1 : p)].kind = 0;
    if (b)
        lines[size_t(n - 1)].kind = lastKind;
    return moves ? 0 : 1;
}

// ---- The document side ------------------------------------------------------------

void LoadDoc(CTestDoc& doc, const std::vector<MLine>& lines)
{
    std::vector<std::u16string> texts;
    for (const MLine& l : lines)
        texts.push_back(l.text);
    AppendTestLines(doc, texts, LineEndLf);
    for (size_t i = 0; i < lines.size(); ++i) {
        CStrLine* rec = doc.RecordAt(int64_t(i));
        rec->SetLineEnd(lines[i].kind);
        if (lines[i].bookmark) {
            rec->m_byFlags |= LINE_BOOKMARK;
            doc.m_nBookmarks.fetch_add(1);
        }
    }
    doc.SetViewLines(0, doc.GetLineCount(), -1, false);
}

std::vector<MLine> ReadDoc(CTestDoc& doc)
{
    std::vector<MLine> out;
    for (int64_t y = 0; y < doc.GetLineCount(); ++y) {
        const CStrLine* rec = doc.RecordAt(y);
        out.push_back({doc.TextOf(y), rec->GetLineEnd(), (rec->m_byFlags & LINE_BOOKMARK) != 0});
    }
    return out;
}

int64_t CountBookmarks(const std::vector<MLine>& lines)
{
    return std::count_if(lines.begin(), lines.end(), [](const MLine& l) { return l.bookmark; });
}

/// A selection of [a, b) within line y.
CSel SelOn(int64_t y, int32_t a, int32_t b) { return CSel{y, y, y, a, b, b, 0}; }

/// Sorts as a command does: the typing run closed, a new undo group.
ov::HRESULT Sort(CTestDoc& doc, const std::vector<CSortInfo>& criteria, CPointU start, CPointU end,
                 const std::vector<CSel>* sels = nullptr, std::vector<CSel>** outSels = nullptr,
                 int64_t* caret = nullptr, int64_t* count = nullptr)
{
    doc.GetMacroRecorder()->FinishInsert(true);
    doc.GetEditState().m_bNewUndoGroup = true;
    int64_t n = 0;
    return doc.OnSortColumn(&criteria, start, end, count ? count : &n, u"", sels, outSels, nullptr, 0, caret);
}

const char16_t* const Pool[] = {u"10.0.0.1,1.1.1.1", u"10.0.0.1,2.2.2.2", u"9.9.9.9,1.1.1.1", u"",
                                u"1.2.3.4",          u"x,3.3.3.3",        u"192.168.0.1,1.1.1.1", u"10.0.0.1",
                                u"256.1.1.1,2.2.2.2", u"2.0.0.0,",        u"1.2.3.4,9.9.9.9"};

constexpr size_t PoolSize = sizeof(Pool) / sizeof(Pool[0]);

/// n lines of the first `texts` texts of the pool, random line ends and bookmarks, the last
/// line without a line end.
std::vector<MLine> RandomLines(std::mt19937& rng, size_t n, size_t texts = PoolSize)
{
    std::vector<MLine> lines;
    for (size_t i = 0; i < n; ++i) {
        MLine l;
        l.text = Pool[rng() % texts];
        l.kind = uint8_t(rng() % 3);
        l.bookmark = rng() % 5 == 0;
        lines.push_back(l);
    }
    lines.back().kind = LineEndNone;
    return lines;
}

CSortInfo RandomCriterion(std::mt19937& rng, bool allowRandom)
{
    switch (rng() % (allowRandom ? 7 : 6)) {
    case 0: return {-1, KindIPv4 | Asc};
    case 1: return {-1, KindIPv4};
    case 2: return {0, KindIPv4 | Asc};
    case 3: return {1, KindIPv4};
    case 4: return {1, KindIPv4 | Asc};
    case 5: return {-1, KindReverse};
    default: return {-1, KindRandom};
    }
}

/// The newest undo step is one line-order record with at most mark runs before it (no
/// text records), and names a kept step of the table.
::testing::AssertionResult EndsInOneLineOrderStep(CDocCore& doc)
{
    if (doc.m_UndoList.Empty())
        return ::testing::AssertionFailure() << "no undo records";
    const CHistoryRecord& last = doc.m_UndoList[doc.m_UndoList.Size() - 1];
    if (last.Op() != HistoryOp::Nothing || (last.flag & HistoryFlag::LineOrder) == 0)
        return ::testing::AssertionFailure() << "the last record is not a line-order record";
    if (!doc.m_pLineOrders || doc.m_pLineOrders->steps.count(last.aux) == 0)
        return ::testing::AssertionFailure() << "the record names no kept step";
    for (size_t i = doc.m_UndoList.Size() - 1; !last.StartsGroup() && i-- > 0;) {
        const CHistoryRecord& r = doc.m_UndoList[i];
        if (r.Op() != HistoryOp::RevisionRun && r.Op() != HistoryOp::HiddenRun)
            return ::testing::AssertionFailure() << "record " << i << " of the step is not a mark run";
        if (r.StartsGroup())
            break;
    }
    return ::testing::AssertionSuccess();
}

class SortDocModel : public ::testing::TestWithParam<std::tuple<uint32_t, EDocStorage>> {};

/// Fills the document with the lines in the storage: their texts and line ends through the
/// storage's open, the bookmarks set after it, no line marked and the document not modified,
/// as after an open.
::testing::AssertionResult LoadDocIn(CTestDoc& doc, std::vector<MLine>& lines, EDocStorage storage,
                                     std::unique_ptr<CTempTestFile>& file)
{
    if (storage == EDocStorage::Memory) {
        LoadDoc(doc, lines);
    } else {
        // A file's empty last line after a line end is no line of its own.
        if (lines.back().text.empty())
            lines.back().text = Pool[0];
        // A CR before an empty line's LF reads as one CR LF.
        for (size_t i = 0; i + 1 < lines.size(); ++i)
            if (lines[i].kind == LineEndCr && lines[i + 1].text.empty() && lines[i + 1].kind == LineEndLf)
                lines[i].kind = LineEndCrLf;
        std::u16string text;
        for (const MLine& l : lines)
            text += l.text + (l.kind == LineEndCrLf ? u"\r\n" : l.kind == LineEndCr ? u"\r" : l.kind == LineEndLf ? u"\n" : u"");
        if (!FillDocument(doc, storage, text, file))
            return ::testing::AssertionFailure() << "not filled in " << DocStorageName(storage);
        if (doc.GetLineCount() != int64_t(lines.size()))
            return ::testing::AssertionFailure() << "read " << doc.GetLineCount() << " lines of " << lines.size();
        // The last line reads without a line end: it keeps the kind the read gives it.
        lines.back().kind = doc.RecordAt(doc.GetLineCount() - 1)->GetLineEnd();
        for (size_t i = 0; i < lines.size(); ++i) {
            if (lines[i].bookmark) {
                doc.RecordAt(int64_t(i))->m_byFlags |= LINE_BOOKMARK;
                doc.m_nBookmarks.fetch_add(1);
            }
        }
        doc.SetViewLines(0, doc.GetLineCount(), -1, false);
    }
    if (ReadDoc(doc) != lines)
        return ::testing::AssertionFailure() << "read " << Describe(ReadDoc(doc)) << "\nwant " << Describe(lines);
    return ::testing::AssertionSuccess();
}

// 2,000 seeded steps per seed against the model; after each step the document, its line
// ends, bookmarks, line count, change marks and modified flag equal the model's (a state
// reached again by Undo or Redo shows the marks it showed when first reached), and undoing everything and redoing
// everything walks through every state again. The seeds above 4 start from two to four
// lines of two texts and never type, so sorts that only move lines onto lines reading the same
// (the last line, without a line end, among them) come often.
TEST_P(SortDocModel, StepsUndoAndRedoMatchTheModel)
{
    const uint32_t seed = std::get<0>(GetParam());
    std::mt19937 rng(seed);
    CTestDoc doc;
    doc.m_nCsvMode = 1;
    CSortDocSeams seams;
    seams.bFixedSeed = true;
    doc.m_pSortSeams = &seams;
    const bool fewTexts = seed > 4;
    std::vector<MLine> model = fewTexts ? RandomLines(rng, 2 + rng() % 3, 2) : RandomLines(rng, 4 + rng() % 24);
    std::unique_ptr<CTempTestFile> file;
    ASSERT_TRUE(LoadDocIn(doc, model, std::get<1>(GetParam()), file));
    // As after an open: no line marked, the document not modified.
    for (int64_t y = 0; y < doc.GetLineCount(); ++y)
        doc.RecordAt(y)->m_wFlags &= uint16_t(~LineFlag::Changed);
    doc.m_bModified = 0;
    std::vector<std::vector<MLine>> states{model};
    // The change marks each state showed when a step first reached it ('C' unsaved, 'b'
    // changed before a save, '.' none): Undo and Redo give them back with the text.
    const auto marksOf = [&] {
        std::string out;
        for (int64_t y = 0; y < doc.GetLineCount(); ++y)
            out += doc.GetLineRevisionColor(y) == 0 ? '.' : doc.GetLineRevision(y) == RevisionModified ? 'C' : 'b';
        return out;
    };
    std::vector<std::string> marks{marksOf()};
    size_t at = 0;
    std::ostringstream log;
    auto check = [&](const std::vector<MLine>& want) {
        const std::vector<MLine> got = ReadDoc(doc);
        ASSERT_EQ(got.size(), want.size()) << log.str();
        ASSERT_TRUE(got == want) << "doc   " << Describe(got) << "\nmodel " << Describe(want) << "\n" << log.str();
        ASSERT_EQ(doc.m_nBookmarks.load(), CountBookmarks(want));
        ASSERT_EQ(marksOf(), marks[at]) << "the change marks\n" << log.str();
        ASSERT_EQ(doc.m_bModified != 0, at != 0) << "the modified flag\n" << log.str();
    };
    for (int step = 0; step < 2000; ++step) {
        unsigned what = rng() % 20;
        // Few texts: no typing, so equal lines stay about.
        if (fewTexts && what >= 12 && what < 16)
            what = 16 + what % 4;
        const int64_t n = int64_t(model.size());
        if (what < 12) {
            std::vector<CSortInfo> criteria;
            const bool withSels = rng() % 3 == 0;
            const size_t count = 1 + rng() % 3;
            for (size_t c = 0; c < count; ++c)
                criteria.push_back(RandomCriterion(rng, !withSels || count == 1));
            const int64_t y0 = int64_t(rng() % uint64_t(n));
            const int64_t y1 = y0 + int64_t(rng() % uint64_t(n - y0));
            const CPointU start{int64_t(rng() % (model[size_t(y0)].text.size() + 1)), y0};
            const CPointU end{rng() % 2 ? 0 : int64_t(model[size_t(y1)].text.size()), y1};
            std::vector<CSel> sels;
            const int64_t rangeEnd = end.x != 0 ? y1 + 1 : y1;
            if (withSels) {
                // Bottom first; each a span of its line (the span is the key).
                for (int64_t y = rangeEnd - 1; y >= y0; --y) {
                    if (rng() % 2 == 0)
                        continue;
                    const int32_t len = int32_t(model[size_t(y)].text.size());
                    const int32_t a = rng() % 3 == 0 ? int32_t(rng() % uint32_t(len + 1)) : 0;
                    const int32_t b = rng() % 3 == 0 ? a + int32_t(rng() % uint32_t(len - a + 1)) : len;
                    sels.push_back(SelOn(y, a, b));
                }
            }
            seams.nSeed = rng();
            log << "sort " << start.y << ":" << start.x << "-" << end.y << ":" << end.x << " sels " << sels.size();
            for (const CSortInfo& c : criteria)
                log << " (" << c.m_nColumn << "," << std::hex << c.m_dwFlags << std::dec << ")";
            log << "\n";
            std::vector<MLine> next = model;
            const int want = ModelSort(next, criteria, start, end, withSels ? &sels : nullptr, seams.nSeed,
                                       doc.m_byDefReturnType);
            std::vector<CSel>* out = nullptr;
            const ov::HRESULT got = Sort(doc, criteria, start, end, withSels ? &sels : nullptr, &out);
            delete out;
            ASSERT_EQ(got, want) << log.str();
            if (got == 0) {
                model = next;
                states.resize(at + 1);
                states.push_back(model);
                marks.resize(at + 1);
                marks.push_back(marksOf());
                ++at;
                // A sort marks the lines of its range changed.
                for (int64_t y = start.y; y < std::min<int64_t>(rangeEnd, n); ++y)
                    ASSERT_EQ(marks[at][size_t(y)], 'C') << "line " << y << "\n" << log.str();
            }
        } else if (what < 16) {
            const int64_t y = int64_t(rng() % uint64_t(n));
            CPointU pos{int64_t(rng() % (model[size_t(y)].text.size() + 1)), y};
            const char16_t ch = u"1.x,"[rng() % 4];
            log << "type " << y << ":" << pos.x << "\n";
            model[size_t(y)].text.insert(size_t(pos.x), 1, ch);
            TypeText(doc, pos, std::u16string(1, ch));
            doc.GetMacroRecorder()->FinishInsert(true);
            states.resize(at + 1);
            states.push_back(model);
            marks.resize(at + 1);
            marks.push_back(marksOf());
            ++at;
        } else {
            const bool redo = what >= 18;
            log << (redo ? "redo\n" : "undo\n");
            const bool can = redo ? at + 1 < states.size() : at > 0;
            ASSERT_EQ(UndoOnce(doc, redo), can) << log.str();
            if (can) {
                at = redo ? at + 1 : at - 1;
                model = states[at];
            }
        }
        check(model);
        if (HasFatalFailure())
            return;
    }
    while (at > 0) {
        ASSERT_TRUE(UndoOnce(doc, false));
        --at;
        check(states[at]);
        if (HasFatalFailure())
            return;
    }
    EXPECT_FALSE(UndoOnce(doc, false));
    while (at + 1 < states.size()) {
        ASSERT_TRUE(UndoOnce(doc, true));
        ++at;
        check(states[at]);
        if (HasFatalFailure())
            return;
    }
}

std::string SeedName(const testing::TestParamInfo<std::tuple<uint32_t, EDocStorage>>& info)
{
    return "seed_" + std::to_string(std::get<0>(info.param)) + "_" + DocStorageId(std::get<1>(info.param));
}
INSTANTIATE_TEST_SUITE_P(Seeds, SortDocModel,
                         testing::Combine(testing::Values(1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u), testing::ValuesIn(AllDocStorages)),
                         SeedName);

// ---- Range ends, one-line ranges, split CR/LF and the multi-selection caret -----------

std::vector<MLine> Lines(std::initializer_list<std::pair<const char16_t*, uint8_t>> l)
{
    std::vector<MLine> out;
    for (const auto& [t, k] : l)
        out.push_back({t, k, false});
    return out;
}

struct CEndCase {
    const char* name;
    CPointU start, end;
    ov::HRESULT status;
    std::vector<MLine> want;
    CPointU endAfter;
};

TEST(SortDocRange, EndsInColumnZeroInsideALineAndInTheLastLine)
{
    const std::vector<MLine> base = Lines({{u"3.0.0.0", 2}, {u"1.0.0.0", 2}, {u"2.0.0.0", 3}});
    const CEndCase cases[] = {
        {"column_zero_excludes_its_line", {0, 0}, {0, 2}, 0, Lines({{u"1.0.0.0", 2}, {u"3.0.0.0", 2}, {u"2.0.0.0", 3}}), {7, 1}},
        {"inside_a_line_takes_it", {4, 0}, {3, 1}, 0, Lines({{u"1.0.0.0", 2}, {u"3.0.0.0", 2}, {u"2.0.0.0", 3}}), {7, 1}},
        // The old last line carries the line end of the line above while it moves; the line
        // now last gets back "none".
        {"inside_the_last_line_takes_it", {0, 0}, {2, 2}, 0, Lines({{u"1.0.0.0", 2}, {u"2.0.0.0", 2}, {u"3.0.0.0", 3}}), {7, 2}},
        {"column_zero_of_the_start_line", {0, 1}, {0, 1}, 1, base, {0, 1}},
        {"last_line_is_the_start_line", {0, 2}, {5, 2}, 1, base, {5, 2}},
        // One line is in order already: nothing is done or recorded.
        {"column_zero_of_the_next_line_is_one_line", {0, 1}, {0, 2}, 1, base, {0, 2}},
        {"inside_the_start_line_is_one_line", {0, 0}, {2, 0}, 1, base, {0, 1}},
    };
    for (const CEndCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTestDoc doc;
        LoadDoc(doc, base);
        doc.SetModifiedFlag(false);
        const size_t undo = size_t(doc.GetUndoGroupCount(false, -1));
        CPointU start = c.start, end = c.end;
        int64_t count = 0;
        const std::vector<CSortInfo> criteria{{-1, KindIPv4 | Asc}};
        doc.GetEditState().m_bNewUndoGroup = true;
        EXPECT_EQ(doc.OnSortColumn(&criteria, start, end, &count, u"", nullptr,
                                   nullptr, nullptr, 0, nullptr),
                  c.status);
        EXPECT_TRUE(ReadDoc(doc) == c.want) << Describe(ReadDoc(doc));
        EXPECT_EQ(end.x, c.endAfter.x);
        EXPECT_EQ(end.y, c.endAfter.y);
        EXPECT_EQ(size_t(doc.GetUndoGroupCount(false, -1)), undo + (c.status == 0 ? 1 : 0));
        if (c.status == 0) {
            EXPECT_TRUE(EndsInOneLineOrderStep(doc)) << "one line-order step, no text records";
        }
        EXPECT_EQ(count, c.status == 0 ? 1 : 0);
        EXPECT_EQ(doc.m_bModified != 0, c.status == 0);
        if (c.status == 0) {
            ASSERT_TRUE(UndoOnce(doc, false));
            EXPECT_TRUE(ReadDoc(doc) == base) << Describe(ReadDoc(doc));
        }
    }
}

// The split CR/LF repair after a sort that moved lines; a sort of every kind that moves no
// line (ties in their order, a reversal of lines that mirror each other, a range in order
// over a CR line above an empty LF line just below it) keeps every line end: it answers 1,
// records no step and leaves the document unmodified.
TEST(SortDocRange, SplitCrLfIsRepairedInsideAndAboveTheRange)
{
    struct CCase {
        const char* name;
        std::vector<MLine> lines;
        CPointU start, end;
        uint32_t flags;
        std::vector<MLine> want;  // empty: nothing moves, the lines stay as they are
    } const cases[] = {
        // The CR-only line lands before the empty LF line: it becomes CR+LF.
        {"inside", Lines({{u"1.0.0.0", 1}, {u"", 2}, {u"2.0.0.0", 2}, {u"x", 3}}), {0, 0}, {0, 3}, KindIPv4,
         Lines({{u"2.0.0.0", 2}, {u"1.0.0.0", 0}, {u"", 2}, {u"x", 3}})},
        // The CR-only line above the range stays; the empty line below it becomes CR+LF.
        {"above", Lines({{u"p", 1}, {u"1.0.0.0", 2}, {u"", 2}, {u"x", 3}}), {0, 1}, {0, 3}, KindIPv4 | Asc,
         Lines({{u"p", 1}, {u"", 0}, {u"1.0.0.0", 2}, {u"x", 3}})},
        // A CR-only line before a non-empty LF line, or an LF line before an empty CR line,
        // is no split CR/LF.
        {"not_split", Lines({{u"1.0.0.0", 1}, {u"2.0.0.0", 2}, {u"", 1}, {u"x", 3}}), {0, 0}, {0, 3}, KindReverse,
         Lines({{u"", 1}, {u"2.0.0.0", 2}, {u"1.0.0.0", 1}, {u"x", 3}})},
        {"numbers_ties_in_order", Lines({{u"a", 2}, {u"q", 1}, {u"", 2}, {u"e4", 2}, {u"x", 3}}), {0, 0}, {1, 4},
         KindNumber | Asc, {}},
        {"text_in_order", Lines({{u"a", 2}, {u"b", 1}, {u"", 2}, {u"c", 3}}), {0, 0}, {0, 2}, KindText | Asc, {}},
        {"length_in_order", Lines({{u"q", 2}, {u"qq", 1}, {u"", 2}, {u"x", 3}}), {0, 0}, {0, 2}, KindLength | Asc, {}},
        {"reversal_of_mirrored_lines", Lines({{u"q", 1}, {u"", 2}, {u"q", 1}, {u"z", 3}}), {0, 0}, {0, 3}, KindReverse,
         {}},
        {"above_a_range_in_order", Lines({{u"p", 1}, {u"", 2}, {u"1.0.0.0", 2}, {u"x", 3}}), {0, 1}, {0, 3},
         KindIPv4 | Asc, {}},
        // A sort that moves lines mends a split pair that was there before and that it left
        // where it was (the last line of the range over the empty line below it).
        {"a_move_past_a_pair_it_leaves", Lines({{u"b", 2}, {u"a", 2}, {u"c", 1}, {u"", 2}, {u"x", 3}}), {0, 0},
         {0, 3}, KindText | Asc, Lines({{u"a", 2}, {u"b", 2}, {u"c", 0}, {u"", 2}, {u"x", 3}})},
        // A random order alone over lines that read the same: whatever the draw, the text
        // stays as it was.
        {"random_draw_keeping_the_text", Lines({{u"q", 2}, {u"q", 2}, {u"q", 2}, {u"q", 2}, {u"x", 3}}), {0, 0},
         {0, 3}, KindRandom, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CTestDoc doc;
        LoadDoc(doc, c.lines);
        if (c.want.empty()) {
            doc.SetModifiedFlag(false);
            const size_t undo = size_t(doc.GetUndoGroupCount(false, -1));
            EXPECT_EQ(Sort(doc, {{-1, c.flags}}, c.start, c.end), 1);
            EXPECT_TRUE(ReadDoc(doc) == c.lines) << Describe(ReadDoc(doc));
            EXPECT_EQ(size_t(doc.GetUndoGroupCount(false, -1)), undo) << "no step";
            EXPECT_FALSE(doc.m_bModified);
            continue;
        }
        ASSERT_EQ(Sort(doc, {{-1, c.flags}}, c.start, c.end), 0);
        EXPECT_TRUE(ReadDoc(doc) == c.want) << Describe(ReadDoc(doc));
        ASSERT_TRUE(UndoOnce(doc, false));
        EXPECT_TRUE(ReadDoc(doc) == c.lines) << Describe(ReadDoc(doc));
        ASSERT_TRUE(UndoOnce(doc, true));
        EXPECT_TRUE(ReadDoc(doc) == c.want) << Describe(ReadDoc(doc));
    }
}

// A sort of lines already in order (the last line without a line break, given one for the
// sort) with memory running out at each allocation in turn: the sort answers 1 or refuses
// for memory, the text is as it was, the step before it stays in the history and the
// document stays unmodified (a failing note of the last line's end gave the history up and
// marked the lines changed).
TEST(SortDocRange, ASortInOrderWithMemoryRunningOutKeepsTheHistoryAndTheModifiedFlag)
{
    int failures = 0;
    for (int64_t k = 1; k < 400; ++k) {
        SCOPED_TRACE("allocation " + std::to_string(k));
        CTestDoc doc;
        const std::vector<MLine> lines = Lines({{u"b", 2}, {u"a", 2}, {u"c", 3}});
        LoadDoc(doc, lines);
        ASSERT_EQ(Sort(doc, {{-1, KindText | Asc}}, {0, 0}, {1, 2}), 0);
        const std::vector<MLine> sorted = ReadDoc(doc);
        doc.SetModifiedFlag(false);
        const int64_t undo = doc.GetUndoGroupCount(false, -1);
        ASSERT_GT(undo, 0);
        const std::vector<CSortInfo> criteria{{-1, KindText | Asc}};
        CPointU from{0, 0}, to{1, 2};
        doc.GetMacroRecorder()->FinishInsert(true);
        doc.GetEditState().m_bNewUndoGroup = true;
        int64_t count = 0;
        ov::HRESULT status = 0;
        bool fired = false;
        {
            const CAllocationCountdown countdown(k);
            try {
                status = doc.OnSortColumn(&criteria, from, to, &count, u"", nullptr, nullptr, nullptr, 0, nullptr);
            } catch (const std::bad_alloc&) {
                ADD_FAILURE() << "no memory raised out of the sort";
            }
            fired = countdown.Fired();
        }
        EXPECT_TRUE(status == 1 || status == E_SORT_NO_MEMORY) << std::hex << status;
        EXPECT_TRUE(ReadDoc(doc) == sorted) << Describe(ReadDoc(doc));
        EXPECT_EQ(doc.GetUndoGroupCount(false, -1), undo) << "the history kept";
        EXPECT_FALSE(doc.GetEditState().m_bHistoryLost);
        EXPECT_FALSE(doc.m_bModified);
        if (!fired)
            break;
        ++failures;
    }
    EXPECT_GT(failures, 0) << "some allocation was counted";
}

TEST(SortDocSelections, SelectionsMoveWithTheirLinesAndTheCaretFollowsItsLine)
{
    struct CCase {
        const char* name;
        std::vector<int64_t> selLines;  // top down, keys 3, 1, 2
        int64_t caret, caretAfter;
    } const cases[] = {
        {"lines_2_to_4", {2, 3, 4}, 2, 4},
        // With gaps the caret goes to the line of the selection of its rank, not to the
        // first line plus the rank.
        {"lines_1_3_5", {1, 3, 5}, 1, 5},
        {"caret_off_the_selections", {1, 3, 5}, 2, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<MLine> lines = Lines({{u"h0", 2}, {u"h1", 2}, {u"h2", 2}, {u"h3", 2}, {u"h4", 2}, {u"h5", 2}, {u"t", 3}});
        const char16_t* keys[] = {u"3.0.0.0", u"1.0.0.0", u"2.0.0.0"};
        for (size_t k = 0; k < 3; ++k)
            lines[size_t(c.selLines[k])].text = keys[k];
        CTestDoc doc;
        LoadDoc(doc, lines);
        std::vector<CSel> sels;
        for (size_t k = 3; k-- > 0;) {
            CSel s = SelOn(c.selLines[k], 0, 7);
            s.m_nCaretPos = int32_t(k);  // tells the selections apart
            sels.push_back(s);
        }
        std::vector<CSel>* out = nullptr;
        int64_t caret = c.caret;
        ASSERT_EQ(Sort(doc, {{-1, KindIPv4 | Asc}}, {0, 0}, {0, 6}, &sels, &out, &caret), 0);
        std::unique_ptr<std::vector<CSel>> owned(out);
        ASSERT_TRUE(out);
        ASSERT_EQ(out->size(), 3u);  // once, whatever the number of passes
        const std::u16string want[] = {u"1.0.0.0", u"2.0.0.0", u"3.0.0.0"};
        const int32_t wantCaretPos[] = {1, 2, 0};  // the selection of each key moved with it
        for (size_t k = 0; k < 3; ++k) {
            const int64_t y = c.selLines[k];
            EXPECT_EQ(doc.TextOf(y), want[k]);
            const CSel& s = (*out)[2 - k];
            EXPECT_EQ(s.m_nStartLine, y);
            EXPECT_EQ(s.m_nEndLine, y);
            EXPECT_EQ(s.m_nCaretLine, y);
            EXPECT_EQ(s.m_nCaretPos, wantCaretPos[k]);
        }
        EXPECT_EQ(caret, c.caretAfter);
    }
}

TEST(SortDocSelections, ThreeCriteriaRebuildEachSelectionOnce)
{
    CTestDoc doc;
    doc.m_nCsvMode = 1;
    LoadDoc(doc, Lines({{u"1.0.0.0", 2}, {u"3.0.0.0", 2}, {u"2.0.0.0", 2}, {u"x", 3}}));
    std::vector<CSel> sels{SelOn(2, 0, 7), SelOn(1, 0, 7), SelOn(0, 0, 7)};
    std::vector<CSel>* out = nullptr;
    ASSERT_EQ(Sort(doc, {{-1, KindIPv4 | Asc}, {-1, KindReverse}, {-1, KindIPv4}}, {0, 0}, {0, 3}, &sels, &out), 0);
    std::unique_ptr<std::vector<CSel>> owned(out);
    ASSERT_EQ(out->size(), 3u);
    EXPECT_EQ(doc.TextOf(0), u"1.0.0.0");
    EXPECT_EQ(doc.TextOf(2), u"3.0.0.0");
}

TEST(SortDocSelections, RandomOrderShufflesTheRangeAndLeavesNoSelection)
{
    CTestDoc doc;
    CSortDocSeams seams;
    seams.bFixedSeed = true;
    seams.nSeed = 7;
    doc.m_pSortSeams = &seams;
    std::vector<MLine> lines;
    for (int i = 0; i < 12; ++i)
        lines.push_back({u"l" + std::u16string(1, char16_t(u'a' + i)), 2, false});
    lines.back().kind = 3;
    LoadDoc(doc, lines);
    std::vector<CSel> sels{SelOn(5, 0, 1), SelOn(2, 0, 1)};
    std::vector<CSel>* out = nullptr;
    ASSERT_EQ(Sort(doc, {{-1, KindRandom}}, {0, 0}, {0, 11}, &sels, &out), 0);
    std::unique_ptr<std::vector<CSel>> owned(out);
    ASSERT_TRUE(out);
    EXPECT_TRUE(out->empty());
    std::vector<MLine> want = lines;
    ModelSort(want, {{-1, KindRandom}}, {0, 0}, {0, 11}, nullptr, 7, 0);
    EXPECT_TRUE(ReadDoc(doc) == want);
    EXPECT_FALSE(ReadDoc(doc) == lines);
}

// ---- Faults --------------------------------------------------------------------------

/// A document, its modified flag and its history, to compare before and after.
struct CDocState {
    std::vector<MLine> lines;
    bool modified;
    size_t undo, redo;
    bool operator==(const CDocState& o) const
    {
        return lines == o.lines && modified == o.modified && undo == o.undo && redo == o.redo;
    }
};
CDocState StateOf(CTestDoc& doc) { return {ReadDoc(doc), doc.m_bModified != 0, doc.m_UndoList.Size(), doc.m_RedoList.Size()}; }

/// The user presses Cancel at the first progress report of the key pass.
struct CCancelProgress : CDocProgress {
    bool ReportPos(int64_t, int64_t, bool) override
    {
        m_bCancel = true;
        return false;
    }
};

TEST(SortDocFaults, FailuresLeaveTheDocumentAndItsHistoryAlone)
{
    struct CCase {
        const char* name;
        std::function<void(CSortDocSeams&, CDocProgress&)> arm;
        std::vector<CSortInfo> criteria;
        ov::HRESULT status;
    } const cases[] = {
        {"second_of_three_criteria_fails", [](CSortDocSeams& s, CDocProgress&) { s.nFailCriterion = 1; },
         {{-1, KindIPv4 | Asc}, {1, KindIPv4}, {-1, KindReverse}}, E_SORT_FAIL},
        {"third_of_three_fails_after_its_sort", [](CSortDocSeams& s, CDocProgress&) { s.nFailCriterion = 2; },
         {{-1, KindIPv4 | Asc}, {1, KindIPv4}, {0, KindIPv4}}, E_SORT_FAIL},
        {"no_record_buffer", [](CSortDocSeams& s, CDocProgress&) { s.bFailRecordBuffer = true; },
         {{-1, KindIPv4 | Asc}}, E_SORT_NO_MEMORY},
        {"cancelled_in_the_key_pass", [](CSortDocSeams&, CDocProgress&) {}, {{-1, KindIPv4 | Asc}, {-1, KindReverse}},
         E_SORT_ABORT},
        {"kind_outside_the_list", [](CSortDocSeams&, CDocProgress&) {}, {{-1, 0x10000u | 0x4000u | 0x8000u}},
         E_SORT_BAD_ARG},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CTestDoc doc;
        doc.m_nCsvMode = 1;
        std::mt19937 rng(5);
        LoadDoc(doc, RandomLines(rng, 40));
        // A step already in the history, and the document modified by it.
        CPointU pos{0, 3};
        TypeText(doc, pos, u"1");
        doc.GetMacroRecorder()->FinishInsert(true);
        CCancelProgress cancelling;
        CDocProgress plain;
        CDocProgress& progress = c.status == E_SORT_ABORT ? cancelling : plain;
        CSortDocSeams seams;
        seams.pProgress = &progress;
        c.arm(seams, progress);
        doc.m_pSortSeams = &seams;
        const CDocState before = StateOf(doc);
        EXPECT_EQ(Sort(doc, c.criteria, {0, 0}, {0, 39}), c.status);
        EXPECT_TRUE(StateOf(doc) == before);
        ASSERT_FALSE(doc.m_prompt.m_asked.empty());
        EXPECT_EQ(doc.m_prompt.m_asked.back(), "ErrorCode " + std::to_string(c.status));
    }
}

/// Memory runs out at the first piece of work a pool member of the key sort's team takes;
/// the team's calling thread waits at its second piece until then, so members surely work.
struct CMemberNoMemory {
    static inline std::atomic<bool> s_bRaised{false};
    static inline std::atomic<int> s_nCallerPieces{0};
    static inline ov::test::CLatch* s_pRaised = nullptr;
    static void AtWorkStart(int member)
    {
        if (member != 0) {
            if (!s_bRaised.exchange(true)) {
                s_pRaised->Open();
                ov::RaiseNoMemory();
            }
            return;
        }
        if (s_nCallerPieces.fetch_add(1) + 1 == 2 && !s_bRaised.load()) {
            EXPECT_TRUE(s_pRaised->Wait()) << "no member of the sort team came";
        }
    }
};

// Memory running out in a member of the key sort's team (the merge team at a low memory
// load, the quick sort team at a high one) fails the sort with the out-of-memory status and
// leaves the text, the history and the modified flag as they were (it ended the process: a
// pool thread has no out-of-memory scope).
TEST(SortDocFaults, MemoryRunningOutInAMemberOfTheKeySortsTeamLeavesTheDocumentAlone)
{
    for (const unsigned load : {10u, 90u}) {
        SCOPED_TRACE(load);
        const int threads = ParallelSortDetail::SetTeamThreadsForTest(4);
        const auto loadSource = ParallelSortDetail::SetMemoryLoadForTest(load < 50 ? +[] { return 10u; }
                                                                                    : +[] { return 90u; });
        ov::test::CLatch raised;
        CMemberNoMemory::s_bRaised = false;
        CMemberNoMemory::s_nCallerPieces = 0;
        CMemberNoMemory::s_pRaised = &raised;
        const auto previous = ParallelSortDetail::SetWorkStartForTest(&CMemberNoMemory::AtWorkStart);
        CTestDoc doc;
        std::mt19937 rng(12);
        constexpr int64_t Lines = 20000;
        LoadDoc(doc, RandomLines(rng, size_t(Lines)));
        CPointU pos{0, 3};
        TypeText(doc, pos, u"1");
        doc.GetMacroRecorder()->FinishInsert(true);
        CDocProgress progress;
        CSortDocSeams seams;
        seams.pProgress = &progress;
        doc.m_pSortSeams = &seams;
        const CDocState before = StateOf(doc);
        EXPECT_EQ(Sort(doc, {{-1, KindIPv4 | Asc}}, {0, 0}, {0, Lines - 1}), E_SORT_NO_MEMORY);
        ParallelSortDetail::SetWorkStartForTest(previous);
        ParallelSortDetail::SetMemoryLoadForTest(loadSource);
        ParallelSortDetail::SetTeamThreadsForTest(threads);
        EXPECT_TRUE(CMemberNoMemory::s_bRaised.load()) << "no member of the sort team worked";
        EXPECT_TRUE(StateOf(doc) == before);
        ASSERT_FALSE(doc.m_prompt.m_asked.empty());
        EXPECT_EQ(doc.m_prompt.m_asked.back(), "ErrorCode " + std::to_string(E_SORT_NO_MEMORY));
    }
}

TEST(SortDocFaults, ACancelDuringTheWritePhaseIsIgnoredAndTheStepIsRecorded)
{
    CTestDoc doc;
    std::mt19937 rng(9);
    const std::vector<MLine> lines = RandomLines(rng, 30);
    LoadDoc(doc, lines);
    CDocProgress progress;
    CSortDocSeams seams;
    seams.pProgress = &progress;
    seams.onGather = [](CDocProgress* p) { p->m_bCancel = true; };
    doc.m_pSortSeams = &seams;
    const size_t undo = size_t(doc.GetUndoGroupCount(false, -1));
    ASSERT_EQ(Sort(doc, {{-1, KindIPv4 | Asc}}, {0, 0}, {0, 29}), 0);
    EXPECT_EQ(size_t(doc.GetUndoGroupCount(false, -1)), undo + 1);
    EXPECT_TRUE(EndsInOneLineOrderStep(doc)) << "one line-order step, no text records";
    std::vector<MLine> want = lines;
    ModelSort(want, {{-1, KindIPv4 | Asc}}, {0, 0}, {0, 29}, nullptr, 0, 0);
    EXPECT_TRUE(ReadDoc(doc) == want);
    ASSERT_TRUE(UndoOnce(doc, false));
    EXPECT_TRUE(ReadDoc(doc) == lines);
}

TEST(SortDocEntry, RefusedStatesDoNothing)
{
    CTestDoc doc;
    const std::vector<MLine> lines = Lines({{u"2.0.0.0", 2}, {u"1.0.0.0", 3}});
    LoadDoc(doc, lines);
    const std::vector<CSortInfo> dup{{-1, KindIPv4 | ovRemoveDuplicates}};
    CPointU start{0, 0}, end{7, 1};
    int64_t count = 0;
    // A duplicate request goes to the duplicate driver: no two lines are equal.
    EXPECT_EQ(doc.OnSortColumn(&dup, start, end, &count, u"", nullptr, nullptr, nullptr, 0, nullptr), 1);
    SetFilterInForce(doc, true);
    const std::vector<CSortInfo> sort{{-1, KindIPv4 | Asc}};
    EXPECT_EQ(doc.OnSortColumn(&sort, start, end, &count, u"", nullptr, nullptr, nullptr, 0, nullptr), 1);
    SetFilterInForce(doc, false);
    EXPECT_TRUE(ReadDoc(doc) == lines);
    EXPECT_TRUE(doc.m_UndoList.Empty());
}

// ---- Storages and the document object ---------------------------------------------------

std::vector<std::u16string> AllText(CDocCore& doc) { return TextLines(doc); }

class SortDocStorages : public ::testing::TestWithParam<EDocStorage> {};

// Lines in memory, in the temporary line file and read in place from UTF-16 and UTF-8
// files move alike, and undo and redo bring them back and forth.
TEST_P(SortDocStorages, SortUndoAndRedoInEveryStorage)
{
    std::mt19937 rng(21);
    std::u16string text;
    std::vector<std::u16string> lines;
    for (int i = 0; i < 300; ++i) {
        std::u16string l = Pool[rng() % (sizeof(Pool) / sizeof(Pool[0]))];
        l += u" #" + std::u16string(1, char16_t(u'a' + i % 26));
        lines.push_back(l);
        text += l + u"\n";
    }
    CTestDoc doc;
    std::unique_ptr<CTempTestFile> file;
    ASSERT_TRUE(FillDocument(doc, GetParam(), text, file));
    const std::vector<std::u16string> before = AllText(doc);
    const bool followsFile = doc.m_bSortedSinceSave;
    const int64_t n = int64_t(lines.size());
    ASSERT_EQ(Sort(doc, {{-1, KindIPv4 | Asc}, {-1, KindReverse}}, {0, 10}, {0, n - 10}), 0);
    std::vector<MLine> model;
    for (const auto& l : lines)
        model.push_back({l, LineEndLf, false});
    model.push_back({u"", LineEndNone, false});
    ModelSort(model, {{-1, KindIPv4 | Asc}, {-1, KindReverse}}, {0, 10}, {0, n - 10}, nullptr, 0, 0);
    const std::vector<std::u16string> sorted = AllText(doc);
    for (int64_t y = 0; y <= n; ++y)
        ASSERT_EQ(doc.TextOf(y), model[size_t(y)].text) << "line " << y;
    EXPECT_TRUE(doc.m_bSortedSinceSave);
    // Undone, the lines follow the file again and are read through its blocks again.
    ASSERT_TRUE(UndoOnce(doc, false));
    EXPECT_EQ(AllText(doc), before);
    EXPECT_EQ(doc.m_bSortedSinceSave, followsFile);
    ASSERT_TRUE(UndoOnce(doc, true));
    EXPECT_EQ(AllText(doc), sorted);
    EXPECT_TRUE(doc.m_bSortedSinceSave);
}

std::string StorageName(const testing::TestParamInfo<EDocStorage>& info) { return DocStorageId(info.param); }
INSTANTIATE_TEST_SUITE_P(Storages, SortDocStorages, testing::ValuesIn(AllDocStorages), StorageName);

TEST(SortDocObject, SortOrdersTheWholeDocumentAsOneUndoStep)
{
    CBasicDoc doc(nullptr, nullptr);
    std::unique_ptr<CTempTestFile> file;
    ASSERT_TRUE(FillDocument(doc, EDocStorage::Memory, u"3.0.0.0\r\n1.0.0.0\r\n2.0.0.0", file));
    ASSERT_EQ(doc.Sort(KindIPv4 | Asc, nullptr, -1), 0);
    EXPECT_EQ(TextLines(doc), (std::vector<std::u16string>{u"1.0.0.0\r\n", u"2.0.0.0\r\n", u"3.0.0.0"}));
    EXPECT_TRUE(doc.m_bModified);
    ASSERT_TRUE(UndoOnce(doc, false));
    EXPECT_EQ(TextLines(doc), (std::vector<std::u16string>{u"3.0.0.0\r\n", u"1.0.0.0\r\n", u"2.0.0.0"}));
    EXPECT_FALSE(UndoOnce(doc, false));
    EXPECT_EQ(doc.Sort(0x10000u | 0x4000u | 0x8000u, nullptr, -1), E_SORT_BAD_ARG);
}

TEST(SortDocModified, LinesOfTheRangeAreMarkedModifiedAlikeForEveryThreadCount)
{
    const int threads = g_nMaxThread;
    std::mt19937 rng(13);
    const std::vector<MLine> lines = RandomLines(rng, 3000);
    for (int t : {1, 2, 7, 15}) {
        SCOPED_TRACE(testing::Message() << "threads " << t);
        g_nMaxThread = t;
        CTestDoc doc;
        LoadDoc(doc, lines);
        for (int64_t y = 0; y < doc.GetLineCount(); ++y)
            doc.RecordAt(y)->m_wFlags &= uint16_t(~LineFlag::Changed);
        CSortDocSeams seams;
        seams.tuning.nParallelFrom = 4;
        seams.tuning.nThreads = t;
        doc.m_pSortSeams = &seams;
        ASSERT_EQ(Sort(doc, {{-1, KindIPv4 | Asc}}, {0, 100}, {0, 2900}), 0);
        for (int64_t y = 0; y < doc.GetLineCount(); ++y)
            ASSERT_EQ((doc.RecordAt(y)->m_wFlags & LineFlag::Changed) != 0, y >= 100 && y < 2900) << "line " << y;
    }
    g_nMaxThread = threads;
}

TEST(SortDocHistory, WithUndoOffTheSortKeepsNoStepAndOldStepsAreDropped)
{
    CTestDoc doc;
    std::mt19937 rng(17);
    LoadDoc(doc, RandomLines(rng, 50));
    ASSERT_EQ(Sort(doc, {{-1, KindIPv4 | Asc}}, {0, 0}, {0, 49}), 0);
    ASSERT_EQ(size_t(doc.GetUndoGroupCount(false, -1)), 1u);
    EXPECT_TRUE(EndsInOneLineOrderStep(doc)) << "one line-order step, no text records";
    ASSERT_TRUE(doc.m_pLineOrders);
    EXPECT_EQ(doc.m_pLineOrders->steps.size(), 1u);
    doc.GetEditState().m_bHistoryOff = true;
    ASSERT_EQ(Sort(doc, {{-1, KindIPv4}}, {0, 0}, {0, 49}), 0);
    doc.GetEditState().m_bHistoryOff = false;
    EXPECT_TRUE(doc.m_UndoList.Empty());
    // The step of the dropped history goes when the next step is recorded.
    ASSERT_EQ(Sort(doc, {{-1, KindReverse}}, {0, 0}, {0, 49}), 0);
    EXPECT_EQ(size_t(doc.GetUndoGroupCount(false, -1)), 1u);
    EXPECT_TRUE(EndsInOneLineOrderStep(doc)) << "one line-order step, no text records";
    EXPECT_EQ(doc.m_pLineOrders->steps.size(), 1u);
}

TEST(SortDocPass, OneCriterionOverARangeWithoutTheRangeAdjustments)
{
    CTestDoc doc;
    const std::vector<MLine> lines = Lines({{u"a", 2}, {u"3.0.0.0", 2}, {u"1.0.0.0", 2}, {u"2.0.0.0", 2}, {u"z", 3}});
    LoadDoc(doc, lines);
    int32_t threads = 0;
    int64_t caret = 1;
    doc.GetEditState().m_bNewUndoGroup = true;
    ASSERT_EQ(doc.SortDoc(nullptr, -1, KindIPv4 | Asc, u"", 1, 4, nullptr, nullptr, &threads, &caret), 0);
    EXPECT_TRUE(ReadDoc(doc) == Lines({{u"a", 2}, {u"1.0.0.0", 2}, {u"2.0.0.0", 2}, {u"3.0.0.0", 2}, {u"z", 3}}));
    EXPECT_EQ(caret, 3);
    EXPECT_GE(threads, 1);
    EXPECT_EQ(size_t(doc.GetUndoGroupCount(false, -1)), 1u);
    EXPECT_TRUE(EndsInOneLineOrderStep(doc)) << "one line-order step, no text records";
    ASSERT_TRUE(UndoOnce(doc, false));
    EXPECT_TRUE(ReadDoc(doc) == lines);
    EXPECT_EQ(doc.SortDoc(nullptr, -1, KindIPv4, u"", 3, 9, nullptr, nullptr, nullptr, nullptr), E_SORT_BAD_ARG);
}

}  // namespace
