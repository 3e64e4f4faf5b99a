// The key text of the duplicate and unique passes as one table: whole lines, case, empty
// lines with and without the option, key columns ([1], [0, 2], [0, 1], -1 among others),
// quotes kept, selected parts, U+0000 inside a line, a joined key longer than any line,
// and cells of a mode without a delimiter; then the hashing pass over documents: every
// storage, raw bytes, one worker against many, and its faults.

#include "core/document/sort/hash_lines.h"
#include "core/document/sort/key_pass.h"
#include "core/runtime/host/csv_modes.h"
#include "core/runtime/host/progress_hooks.h"
#include "core/view/sel.h"
#include "tests/support/document/doc_storage.h"
#include "tests/support/document/test_doc.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

struct CItem {
    CItem(std::u16string t, std::vector<int32_t> s = {}) : text(std::move(t)), sel(std::move(s)) {}
    std::u16string text;
    std::vector<int32_t> sel;  // empty: no selection
};

HASH_INFO256 Key(const CItem& item, const CHashKeyRules& rules)
{
    std::vector<char16_t> scratch;
    HASH_INFO256 r{};
    int32_t status = 0;
    EXPECT_TRUE(HashItemKey(item.text.data(), int32_t(item.text.size()), item.sel.empty() ? nullptr : item.sel.data(),
                            rules, scratch, r, nullptr, &status));
    return r;
}

bool SameKey(const HASH_INFO256& a, const HASH_INFO256& b)
{
    return a.w[0] == b.w[0] && a.w[1] == b.w[1] && a.w[2] == b.w[2] && a.w[3] == b.w[3] && a.skip == b.skip;
}

CHashKeyRules Rules(std::vector<int32_t> columns, bool lower = false, bool keepEmpty = true, bool ignoreEmpty = false,
                    uint8_t mode = 1)
{
    CHashKeyRules r;
    r.columns = std::move(columns);
    r.lower = lower;
    r.keepEmptyCells = keepEmpty;
    r.ignoreEmptyLines = ignoreEmpty;
    r.csvMode = mode;
    return r;
}

TEST(HashItemKey, KeyTextRules)
{
    struct CCase {
        const char* name;
        CItem a, b;
        CHashKeyRules rules;
        bool same;
        uint8_t skipA;
    };
    std::u16string nul = u"a";
    nul += u'\0';
    nul += u"b";
    const CCase cases[] = {
        {"case_differs", {u"Apple"}, {u"apple"}, Rules({-1}), false, 0},
        {"case_folded", {u"Apple"}, {u"apple"}, Rules({-1}, true), true, 0},
        {"empty_line_kept", {u""}, {u""}, Rules({-1}), true, 0},
        {"empty_line_skipped", {u""}, {u""}, Rules({-1}, false, true, true), true, 1},
        {"column_1", {u"x,same,1"}, {u"y,same,2"}, Rules({1}), true, 0},
        {"columns_0_2", {u"k,a,v"}, {u"k,b,v"}, Rules({0, 2}), true, 0},
        {"columns_0_2_differ", {u"k,a,v"}, {u"k,a,w"}, Rules({0, 2}), false, 0},
        {"columns_0_1", {u"k,a,v"}, {u"k,a,w"}, Rules({0, 1}), true, 0},
        {"quotes_kept", {u"\"a\",1"}, {u"a,1"}, Rules({0}), false, 0},
        {"whole_line_among_columns", {u"a,b"}, {u"a,c"}, Rules({0, -1}), false, 0},
        {"missing_cells_keep_their_delimiters", {u"a"}, {u"a,"}, Rules({0, 1}), true, 0},
        {"all_key_cells_empty_skipped", {u",,x"}, {u",,y"}, Rules({0, 1}, false, false), true, 1},
        {"all_key_cells_empty_kept", {u",,x"}, {u",,y"}, Rules({0, 1}), true, 0},
        {"selected_part", {u"zzabc", {2, 5}}, {u"abcq", {0, 3}}, Rules({-1}), true, 0},
        {"selected_part_lowered", {u"zzABC", {2, 5}}, {u"abcq", {0, 3}}, Rules({-1}, true), true, 0},
        {"selection_past_the_end", {u"ab", {5, 9}}, {u"", {}}, Rules({-1}), true, 0},
        {"selected_part_of_columns", {u"k,abc", {0, 3}}, {u"k,abd", {0, 3}}, Rules({0, 1}), true, 0},
        {"nul_inside_counts", {nul}, {u"a"}, Rules({-1}), false, 0},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        const HASH_INFO256 a = Key(c.a, c.rules), b = Key(c.b, c.rules);
        EXPECT_EQ(a.skip, c.skipA);
        EXPECT_EQ(SameKey(a, b), c.same);
    }
}

// A mode without a delimiter hashes each cell's length before its units: equal lines
// still share a key and different ones do not (cell positions of fixed widths come from
// the document's layout, which this function does not see: one cell a line here).
TEST(HashItemKey, ModesWithoutADelimiterCountTheirCells)
{
    const std::vector<CSV> kept = g_SVArray;
    g_SVArray.push_back(CSV(u"fixed", -1, u"", 0, false, false, 0, 16, 1, 0, false, 1, false, nullptr, u'"'));
    const uint8_t fixed = uint8_t(g_SVArray.size());
    ASSERT_EQ(GetSVFromMode(fixed)->m_nDelimiterLen, 0);
    const CHashKeyRules rules = Rules({0, 1}, false, true, false, fixed);
    EXPECT_TRUE(SameKey(Key({u"abc"}, rules), Key({u"abc"}, rules)));
    EXPECT_FALSE(SameKey(Key({u"abc"}, rules), Key({u"abd"}, rules)));
    // The counted key is not the plain text: "abc" and the lengths before the cells.
    EXPECT_FALSE(SameKey(Key({u"abc"}, rules), Key({u"abc"}, Rules({-1}))));
    // An empty line has an empty key (its cell counts are not text).
    EXPECT_TRUE(SameKey(Key({u""}, rules), Key({u""}, Rules({-1}))));
    g_SVArray = kept;
}

// A joined key longer than the line (many key columns on a short line, a delimiter for
// every missing cell) is hashed whole.
TEST(HashItemKey, AJoinedKeyLongerThanTheLineIsHashedWhole)
{
    std::vector<int32_t> many(300);
    for (int32_t i = 0; i < 300; ++i)
        many[size_t(i)] = i;
    std::vector<int32_t> fewer(many.begin(), many.end() - 1);
    const HASH_INFO256 a = Key({u"x"}, Rules(many)), b = Key({u"x"}, Rules(fewer));
    EXPECT_FALSE(SameKey(a, b));
}

TEST(HashItemKey, NoSeparatedValuesModeFailsColumnKeys)
{
    std::vector<char16_t> scratch;
    HASH_INFO256 r{};
    int32_t status = 0;
    const std::u16string t = u"a,b";
    EXPECT_FALSE(HashItemKey(t.data(), 3, nullptr, Rules({1}, false, true, false, 0), scratch, r, nullptr, &status));
    EXPECT_EQ(status, static_cast<int32_t>(0x80004005u));
    bool hashed = false;
    EXPECT_TRUE(HashItemKey(t.data(), 3, nullptr, Rules({-1}), scratch, r, &hashed, &status));
    EXPECT_TRUE(hashed);
}

}  // namespace

// ---- The hashing pass over documents -----------------------------------------------------

namespace {

/// The lines the duplicate search marks for the records of a pass.
std::set<int64_t> Duplicates(const std::vector<HASH_INFO256>& records, int64_t lines)
{
    std::vector<uint8_t> marks(size_t(lines), 0);
    CDuplicateSearch search;
    search.pRecords = records.data();
    search.nRecords = int64_t(records.size());
    search.pMarks = marks.data();
    EXPECT_EQ(FindDuplicateHashes(search), 0);
    std::set<int64_t> out;
    for (int64_t y = 0; y < lines; ++y)
        if (marks[size_t(y)])
            out.insert(y);
    return out;
}

std::vector<std::u16string> RepeatedLines(uint32_t seed, size_t n)
{
    std::mt19937 rng(seed);
    static const char16_t* const words[] = {u"alpha", u"Alpha", u"b\u00e9ta", u"", u"gamma,1", u"gamma,2", u"\u6f22"};
    std::vector<std::u16string> out;
    for (size_t i = 0; i < n; ++i)
        out.push_back(std::u16string(words[rng() % std::size(words)]) + (rng() % 4 ? u"" : u" x"));
    return out;
}

/// The duplicates that a line-by-line reference finds: equal key texts, all but the first.
std::set<int64_t> ReferenceDuplicates(const std::vector<std::u16string>& keys)
{
    std::set<std::u16string> seen;
    std::set<int64_t> out;
    for (size_t i = 0; i < keys.size(); ++i)
        if (!seen.insert(keys[i]).second)
            out.insert(int64_t(i));
    return out;
}

TEST(HashLinesPass, DuplicatesInEveryStorageAndWithRawBytes)
{
    const std::vector<std::u16string> lines = RepeatedLines(91, 5000);
    std::u16string text;
    for (const auto& l : lines)
        text += l + u"\n";
    const int64_t n = int64_t(lines.size());
    const std::set<int64_t> want = ReferenceDuplicates(lines);
    for (EDocStorage storage : AllDocStorages) {
        for (bool raw : {false, true}) {
            SCOPED_TRACE(testing::Message() << DocStorageName(storage) << (raw ? " raw bytes" : ""));
            CTestDoc doc;
            std::unique_ptr<CTempTestFile> file;
            ASSERT_TRUE(FillDocument(doc, storage, text, file));
            std::vector<HASH_INFO256> records(lines.size());
            const CHashKeyRules rules = Rules({-1});
            ASSERT_GE(HashLinesPass(&doc, records.data(), nullptr, rules, 0, n, nullptr, raw, nullptr), 0);
            EXPECT_EQ(Duplicates(records, n), want);
        }
    }
}

TEST(HashLinesPass, CaseColumnsAndEmptyLines)
{
    const std::vector<std::u16string> lines = RepeatedLines(92, 3000);
    CTestDoc doc;
    doc.m_nCsvMode = 1;
    AppendTestLines(doc, lines, LineEndLf);
    const int64_t n = int64_t(lines.size());
    std::vector<std::u16string> lowered, column0;
    for (const auto& l : lines) {
        std::u16string low = l;
        for (char16_t& c : low)
            if (c >= u'A' && c <= u'Z')
                c = char16_t(c + 32);
        lowered.push_back(low);
        column0.push_back(l.substr(0, l.find(u',')));
    }
    std::vector<HASH_INFO256> records(lines.size());
    ASSERT_GE(HashLinesPass(&doc, records.data(), nullptr, Rules({-1}, true), 0, n, nullptr, false, nullptr), 0);
    EXPECT_EQ(Duplicates(records, n), ReferenceDuplicates(lowered));
    ASSERT_GE(HashLinesPass(&doc, records.data(), nullptr, Rules({0}), 0, n, nullptr, false, nullptr), 0);
    EXPECT_EQ(Duplicates(records, n), ReferenceDuplicates(column0));
    // Empty lines skipped: none of them is a duplicate.
    ASSERT_GE(HashLinesPass(&doc, records.data(), nullptr, Rules({-1}, false, true, true), 0, n, nullptr, false,
                            nullptr),
              0);
    std::set<int64_t> want = ReferenceDuplicates(lines);
    for (int64_t y = 0; y < n; ++y)
        if (lines[size_t(y)].empty())
            want.erase(y);
    EXPECT_EQ(Duplicates(records, n), want);
}

TEST(HashLinesPass, OneWorkerAndManyGiveTheSameRecords)
{
    const std::vector<std::u16string> lines = RepeatedLines(93, 20000);
    CTestDoc doc;
    AppendTestLines(doc, lines, LineEndLf);
    const int64_t n = int64_t(lines.size());
    auto pass = [&](int slots) {
        CSortKeySeams seams;
        seams.nForceSlots = slots;
        seams.nMinItems = 10;
        seams.nPieceLines = slots > 1 ? 613 : 0;
        std::vector<HASH_INFO256> records(lines.size());
        EXPECT_GE(HashLinesPass(&doc, records.data(), nullptr, Rules({-1}, true, true, true), 0, n, nullptr, false,
                                nullptr, &seams),
                  0);
        return records;
    };
    const std::vector<HASH_INFO256> one = pass(1);
    for (int slots : {2, 15}) {
        const std::vector<HASH_INFO256> many = pass(slots);
        for (size_t i = 0; i < one.size(); ++i)
            ASSERT_TRUE(SameKey(one[i], many[i]) && one[i].line == many[i].line) << i;
    }
}

/// Cancel at the first progress report.
struct CCancelAtOnce : CDocProgress {
    bool ReportPos(int64_t, int64_t, bool) override
    {
        m_bCancel = true;
        return false;
    }
};

TEST(HashLinesPass, FaultsGiveTheirStatus)
{
    // Selections on empty lines only: no selected text.
    CTestDoc doc;
    AppendTestLines(doc, {u"", u"a", u""}, LineEndLf);
    std::vector<HASH_INFO256> records(2);
    const std::vector<CSel> empty{CSel{2, 2, 2, 0, 0, 0, 0}, CSel{0, 0, 0, 0, 0, 0, 0}};
    EXPECT_EQ(HashLinesPass(&doc, records.data(), nullptr, Rules({-1}), 0, 3, &empty, false, nullptr),
              static_cast<ov::HRESULT>(0xA0000020u));
    const std::vector<CSel> spanning{CSel{0, 1, 1, 0, 1, 1, 0}};
    EXPECT_EQ(HashLinesPass(&doc, records.data(), nullptr, Rules({-1}), 0, 3, &spanning, false, nullptr),
              static_cast<ov::HRESULT>(0xA0000016u));
    // A cancel during the pass.
    CCancelAtOnce cancel;
    CSortKeySeams seams;
    seams.nPieceLines = 1;
    std::vector<HASH_INFO256> three(3);
    EXPECT_EQ(HashLinesPass(&doc, three.data(), &cancel, Rules({-1}), 0, 3, nullptr, false, nullptr, &seams),
              static_cast<ov::HRESULT>(0x80004004u));
    // Raw bytes tell apart two ill-formed lines that both decode to U+FFFD.
    for (bool raw : {false, true}) {
        CTestDoc inPlace;
        auto file = std::make_unique<CTempTestFile>(std::string("\xff\n\xfe\nz"));
        ASSERT_EQ(LoadLinesInPlace(inPlace, file->Path(), 65001), 0);
        std::vector<HASH_INFO256> lines(3);
        ASSERT_GE(HashLinesPass(&inPlace, lines.data(), nullptr, Rules({-1}), 0, 3, nullptr, raw, nullptr), 0);
        EXPECT_EQ(Duplicates(lines, 3), raw ? std::set<int64_t>{} : std::set<int64_t>{1});
    }
    // A line of a file read in place that cannot be read fails the pass, raw or decoded:
    // it never hashes as an empty line.
    for (bool raw : {false, true}) {
        CTestDoc inPlace;
        auto file = std::make_unique<CTempTestFile>(std::string("x\n\n\nlong line\nx\n"));
        ASSERT_EQ(LoadLinesInPlace(inPlace, file->Path(), 65001), 0);
        const std::string path(file->m_path.begin(), file->m_path.end());
        ASSERT_EQ(::truncate(path.c_str(), 5), 0);
        std::vector<HASH_INFO256> five(5);
        EXPECT_EQ(HashLinesPass(&inPlace, five.data(), nullptr, Rules({-1}), 0, 5, nullptr, raw, nullptr),
                  static_cast<ov::HRESULT>(0x8007001Eu))
            << (raw ? "raw" : "decoded");
    }
}

}  // namespace
