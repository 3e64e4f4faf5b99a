// The key text of the duplicate and unique passes as one table: whole lines, case, empty
// lines with and without the option, key columns ([1], [0, 2], [0, 1], -1 among others),
// quotes kept, selected parts, U+0000 inside a line, a joined key longer than any line,
// and cells of a mode without a delimiter; then the hashing pass over documents: every
// storage, raw bytes, one worker against many, and its faults.

#include "core/document/sort/hash_lines.h"
#include "core/document/sort/key_pass.h"
#include "core/runtime/host/csv_modes.h"
#include "core/runtime/host/progress_hooks.h"
#include "core/runtime/kernels/scalar/scalar_kernels.h"
#include "core/runtime/lines/sel.h"
#include "tests/support/document/doc_storage.h"
#include "tests/support/document/test_doc.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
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

// ---- The workers against a reference of their key texts ---------------------------------

namespace {

/// The hash a reference gives to a key text: its UTF-16 units, or the bytes as given.
HASH_INFO256 ReferenceHash(const void* p, size_t bytes, uint8_t skip, int64_t line)
{
    HASH_INFO256 r{};
    unsigned char digest[32];
    ov::scalar::sha256_DontCareByteOrder(static_cast<const unsigned char*>(bytes ? p : ""), unsigned(bytes), digest);
    std::memcpy(r.w, digest, 32);
    r.skip = skip;
    r.line = line;
    return r;
}

/// The key text of a comma-separated line without quotes by the rules, written plainly:
/// the line (ASCII lower-cased with ignore case), or the key cells joined by commas (a
/// missing cell empty, -1 the whole line); sel cuts [s, e) out of it. skip as the rules say.
HASH_INFO256 ReferenceKey(const std::u16string& line, const CHashKeyRules& rules, const CSel* sel, int64_t y)
{
    std::u16string key;
    bool allEmpty = true;
    if (rules.WholeLine()) {
        key = line;
        allEmpty = line.empty();
    } else {
        std::vector<std::u16string> cells(1);
        for (char16_t c : line) {
            if (c == u',')
                cells.emplace_back();
            else
                cells.back() += c;
        }
        for (size_t k = 0; k < rules.columns.size(); ++k) {
            if (k > 0)
                key += u',';
            const int32_t c = rules.columns[k];
            const std::u16string cell = c < 0 ? line : size_t(c) < cells.size() ? cells[size_t(c)] : u"";
            key += cell;
            allEmpty = allEmpty && cell.empty();
        }
        if (!rules.keepEmptyCells && allEmpty)
            return ReferenceHash(nullptr, 0, 1, y);
    }
    if (line.empty() && rules.WholeLine())
        return ReferenceHash(nullptr, 0, rules.ignoreEmptyLines ? 1 : 0, y);
    if (key.empty())
        return ReferenceHash(nullptr, 0, rules.ignoreEmptyLines && line.empty() ? 1 : 0, y);
    if (rules.lower)
        for (char16_t& c : key)
            if (c >= u'A' && c <= u'Z')
                c = char16_t(c + 32);
    if (sel) {
        const size_t a = std::min<size_t>(size_t(std::max(sel->m_nStartPos, 0)), key.size());
        const size_t b = std::min<size_t>(size_t(std::max(sel->m_nEndPos, 0)), key.size());
        key = b > a ? key.substr(a, b - a) : u"";
    }
    return ReferenceHash(key.data(), key.size() * 2, 0, y);
}

std::string Utf8(const std::u16string& s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        uint32_t c = s[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size())
            c = 0x10000 + ((c - 0xD800) << 10) + (s[++i] - 0xDC00);
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

void ExpectRecords(const std::vector<HASH_INFO256>& got, const std::vector<HASH_INFO256>& want)
{
    ASSERT_EQ(got.size(), want.size());
    for (size_t k = 0; k < got.size(); ++k) {
        ASSERT_TRUE(SameKey(got[k], want[k])) << "record " << k << " skip " << int(got[k].skip) << " want "
                                              << int(want[k].skip);
        ASSERT_EQ(got[k].line, want[k].line) << "record " << k;
    }
}

}  // namespace

// Every worker the pass can choose (whole lines exactly, by their stored bytes, lower-cased,
// with empty lines skipped; key columns with and without empty cells; selections of lines
// and of columns), on every storage and on 1 and 7 workers, against the key texts written
// plainly.
TEST(HashLinesPass, EveryWorkerGivesTheHashOfItsKeyText)
{
    const std::vector<std::u16string> lines = RepeatedLines(94, 4000);
    std::u16string text;
    for (const auto& l : lines)
        text += l + u"\n";
    const int64_t n = int64_t(lines.size()), first = 7, end = n - 5;
    std::vector<CSel> sels;
    for (int64_t y = end - 1; y >= first; y -= 3)
        sels.push_back(CSel{y, y, y, int32_t(y % 4), int32_t(y % 4) + int32_t(y % 7), 0, 0});
    struct CRuleCase {
        const char* name;
        CHashKeyRules rules;
        bool raw, selections;
    };
    const CRuleCase cases[] = {
        {"whole_lines", Rules({-1}), false, false},
        {"stored_bytes", Rules({-1}), true, false},
        {"lower_case", Rules({-1}, true), false, false},
        {"empty_lines_skipped", Rules({-1}, false, true, true), false, false},
        {"column_1", Rules({1}), false, false},
        {"columns_0_2_lower", Rules({2, 0}, true), false, false},
        {"columns_without_empty_cells", Rules({1, -1}, false, false, true), false, false},
        {"selections", Rules({-1}), false, true},
        {"selections_lower", Rules({-1}, true), false, true},
        {"selections_of_columns", Rules({0, 1}), false, true},
    };
    for (EDocStorage storage : AllDocStorages) {
        CTestDoc doc;
        std::unique_ptr<CTempTestFile> file;
        ASSERT_TRUE(FillDocument(doc, storage, text, file));
        doc.m_nCsvMode = 1;
        for (const CRuleCase& c : cases) {
            std::vector<HASH_INFO256> want;
            if (c.selections) {
                for (size_t k = sels.size(); k-- > 0;)
                    want.push_back(ReferenceKey(lines[size_t(sels[k].m_nStartLine)], c.rules, &sels[k],
                                                sels[k].m_nStartLine));
            } else {
                for (int64_t y = first; y < end; ++y) {
                    const std::u16string& l = lines[size_t(y)];
                    if (c.raw && storage == EDocStorage::Utf8File) {
                        const std::string bytes = Utf8(l);
                        want.push_back(ReferenceHash(bytes.data(), bytes.size(), 0, y));
                    } else {
                        want.push_back(ReferenceKey(l, c.rules, nullptr, y));
                    }
                }
            }
            for (int slots : {1, 7}) {
                SCOPED_TRACE(testing::Message() << DocStorageName(storage) << " " << c.name << " workers " << slots);
                CSortKeySeams seams;
                seams.nForceSlots = slots;
                seams.nMinItems = 50;
                std::vector<HASH_INFO256> got(want.size());
                // A stale skip byte of an earlier pass must not survive.
                for (HASH_INFO256& r : got)
                    r.skip = 1;
                int32_t parts = 0;
                ASSERT_GE(HashLinesPass(&doc, got.data(), nullptr, c.rules, first, end,
                                        c.selections ? &sels : nullptr, c.raw, &parts, &seams),
                          0);
                EXPECT_GE(parts, 1);
                ExpectRecords(got, want);
            }
        }
    }
}

/// Cancels at every report.
struct CCancelAlways : CDocProgress {
    bool ReportPos(int64_t, int64_t, bool) override
    {
        m_bCancel = true;
        return false;
    }
};

// A cancel while the workers hash (the first report comes after 500 ms while a worker is
// held at item 10) ends the pass with 0x80004004: the worker stops after its item, and the
// records after it stay unwritten.
TEST(HashLinesPass, ACancelWhileHashingStopsTheWorkers)
{
    const std::vector<std::u16string> lines = RepeatedLines(95, 3000);
    CTestDoc doc;
    AppendTestLines(doc, lines, LineEndLf);
    CCancelAlways cancel;
    CSortKeySeams seams;
    seams.nForceSlots = 1;
    seams.nHoldItem = 10;
    std::vector<HASH_INFO256> records(lines.size());
    EXPECT_EQ(HashLinesPass(&doc, records.data(), &cancel, Rules({-1}), 0, int64_t(lines.size()), nullptr, false,
                            nullptr, &seams),
              static_cast<ov::HRESULT>(0x80004004u));
    EXPECT_EQ(records[10].line, 10);
    const HASH_INFO256 zero{};
    for (size_t k = 11; k < records.size(); ++k)
        ASSERT_TRUE(SameKey(records[k], zero) && records[k].line == 0) << "record " << k;
}

// A column key on a document without a separated-values mode fails before any record is
// written, on every worker count.
TEST(HashLinesPass, ColumnKeysWithoutAModeWriteNothing)
{
    CTestDoc doc;
    AppendTestLines(doc, {u"a,b", u"a,c", u"a,b"}, LineEndLf);
    doc.m_nCsvMode = 0;
    for (int slots : {1, 3}) {
        CSortKeySeams seams;
        seams.nForceSlots = slots;
        seams.nMinItems = 1;
        std::vector<HASH_INFO256> records(3);
        EXPECT_EQ(HashLinesPass(&doc, records.data(), nullptr, Rules({1}, false, true, false, 0), 0, 3, nullptr, false,
                                nullptr, &seams),
                  static_cast<ov::HRESULT>(0x80004005u));
        const HASH_INFO256 zero{};
        for (const HASH_INFO256& r : records)
            EXPECT_TRUE(SameKey(r, zero) && r.line == 0);
    }
}
