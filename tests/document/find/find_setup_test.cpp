// The find setup per kind and its refusals, the capture-group count, and pages of matches
// up to the document's end, as tables.

#include "core/document/find/find_setup.h"

#include "core/document/basic_doc_find.h"
#include "core/runtime/config/char_range.h"
#include "core/runtime/config/host_fuzzy.h"
#include "core/runtime/host/regex/regex.h"
#include "tests/document/find/find_model.h"
#include "tests/support/document/doc_storage.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace {

using find_model::CFindDoc;

constexpr uint64_t Next = ovFindNext, Case = ovFindReplaceCase, Esc = ovFindReplaceEscSeq, RegExp = ovFindReplaceRegExp,
                   Nl = ovFindReplaceEmbeddedNL, Crlf = ovExFindSeparateCRLF, Range = ovExFindNumberRange,
                   Fuzzy = ovExFindFuzzy;
constexpr uint64_t Ruby = ovExFindRegexOnigmo;

struct CFuzzyGuard {
    CFuzzyCore saved = g_HostFuzzy;
    ~CFuzzyGuard() { g_HostFuzzy = saved; }
};

void Fill(CFindDoc& doc, const std::u16string& text, std::unique_ptr<CTempTestFile>& file,
          EDocStorage storage = EDocStorage::Memory)
{
    ASSERT_TRUE(FillDocument(doc, storage, text, file));
}

struct CSetupCase {
    const char* name;
    std::u16string find;
    uint64_t flags;
    uint32_t status;
    std::u16string pattern;
    int lines;
    bool range, regex, fuzzy;
};

TEST(FindSetupTest, PerKindAndRefusals)
{
    const CSetupCase cases[] = {
        {"empty", u"", 0, 0x80070057u, u"", 0, false, false, false},
        {"lowered_without_case", u"AbC", 0, 0, u"abc", 0, false, false, false},
        {"kept_with_case", u"AbC", Case, 0, u"AbC", 0, false, false, false},
        {"regex_kept_and_compiled", u"A(b)", RegExp | Ruby, 0, u"A(b)", 0, false, true, false},
        {"regex_that_does_not_compile", u"a(", RegExp | Ruby, 0x80070057u, u"a(", 0, false, false, false},
        {"escapes_resolved", u"a\\tb", Esc | Case, 0, u"a\tb", 0, false, false, false},
        {"escapes_resolving_to_nothing", u"\\r", Esc | Case, 0x80070057u, u"", 0, false, false, false},
        {"escaped_cr_kept_with_embedded_line_breaks", u"a\\r", Esc | Case | Nl, 0, u"a\r", 0, false, false, false},
        {"line_breaks_counted", u"a\r\nb\rc\nd", Case, 0, u"a\r\nb\rc\nd", 3, false, false, false},
        {"line_breaks_clamped_to_the_document", u"a\n\n\n\n\n\nb", Case, 0, u"a\n\n\n\n\n\nb", 4, false, false,
         false},
        {"embedded_line_breaks_count_0", u"a\nb", Case | Nl, 0, u"a\nb", 0, false, false, false},
        {"number_range_parsed", u"[1,5]", Range, 0, u"[1,5]", 0, true, false, false},
        {"number_range_that_does_not_parse", u"[5,1]", Range, 0xA0000039u, u"[5,1]", 0, false, false, false},
        {"address_block_parsed", u"10.0.0.0/8", Range, 0, u"10.0.0.0/8", 0, true, false, false},
        {"fuzzy_prepared", u"Abc", Fuzzy, 0, u"abc", 0, false, false, true},
    };
    CFindDoc doc;
    std::unique_ptr<CTempTestFile> file;
    Fill(doc, u"1\n2\n3\n4\n5", file);
    for (const CSetupCase& c : cases) {
        SCOPED_TRACE(c.name);
        CFindSetup setup;
        EXPECT_EQ(uint32_t(doc.SetupFind(c.find.c_str(), c.flags, setup)), c.status);
        EXPECT_EQ(setup.m_strPattern, c.pattern);
        EXPECT_EQ(setup.m_nLines, c.lines);
        EXPECT_EQ(setup.m_pRange != nullptr, c.range);
        EXPECT_EQ(setup.m_pRegex != nullptr, c.regex);
        EXPECT_EQ(setup.m_pFuzzy != nullptr, c.fuzzy);
        if (c.fuzzy) {
            EXPECT_EQ(setup.m_pFuzzy->m_strFind, u"abc");
        }
    }
}

TEST(FindSetupTest, AFuzzyPatternThatCannotBePreparedIsRefused)
{
    CFuzzyGuard guard;
    CFindDoc doc;
    std::unique_ptr<CTempTestFile> file;
    Fill(doc, u"abc", file);
    CFindSetup fresh;
    EXPECT_EQ(fresh.m_fuzzy.m_nMaxEdit, -1);
    EXPECT_EQ(fresh.m_pfnDeleteRegex, &DeleteRegexHost);
    // An enabled item that treats every unit as nothing empties the pattern.
    CStrCharRange item;
    item.Set(u'a', u'z', "", u"", u"", true, true);
    g_HostFuzzy.m_CCArray.push_back(item);
    CFindSetup setup;
    EXPECT_EQ(uint32_t(doc.SetupFind(u"abc", Fuzzy, setup)), 0xA0000043u);
    EXPECT_EQ(setup.m_pFuzzy, nullptr);
}

TEST(CountRegexCaptureGroups, Table)
{
    const std::pair<std::u16string, int> cases[] = {
        {u"(a)(b)", 2},      {u"\\(a", 0},       {u"[(]", 0},       {u"[]()]", 0},      {u"[^](]", 0},
        {u"(?:a)", 0},       {u"(?<n>a)", 1},    {u"(?<=a)", 0},    {u"(?<!a)", 0},     {u"(?'n'a)", 1},
        {u"(?P<n>a)", 1},    {u"(", 1},          {u"(?", 0},        {u"[\\](]", 0},     {u"((((((((((a))))))))))", 9},
    };
    for (const auto& [pattern, want] : cases)
        EXPECT_EQ(CountRegexCaptureGroups(pattern), want) << std::string(pattern.begin(), pattern.end());
}

struct CPage {
    uint32_t status;
    CFindMatchesResult r;
};

CPage Page(CFindDoc& doc, const std::u16string& find, uint64_t flags, int64_t size,
           const std::vector<CFindMatchesRange>* ranges = nullptr, const CPointU* start = nullptr,
           int64_t maxText = 1000, const std::atomic<bool>* cancel = nullptr)
{
    CPage p;
    p.status = uint32_t(doc.FindMatchesPage(find.c_str(), flags, ranges, start, size, maxText, p.r, cancel));
    return p;
}

bool operator==(CPointU a, CPointU b)
{
    return a.x == b.x && a.y == b.y;
}

TEST(FindMatchesPageTest, PagesUpToTheDocumentEnd)
{
    CFindDoc doc;
    std::unique_ptr<CTempTestFile> file;
    Fill(doc, u"ab x\nab\nzz ab", file);
    // Three matches, pages of 2.
    CPage p = Page(doc, u"ab", Case, 2);
    ASSERT_EQ(p.status, 0u);
    ASSERT_EQ(p.r.m_items.size(), 2u);
    EXPECT_EQ(p.r.m_nMatches, 2);
    EXPECT_TRUE(p.r.m_ptNext == (CPointU{2, 1}));
    EXPECT_TRUE(p.r.m_bMore);
    const CPointU next = p.r.m_ptNext;
    p = Page(doc, u"ab", Case, 2, nullptr, &next);
    ASSERT_EQ(p.r.m_items.size(), 1u);
    EXPECT_TRUE(p.r.m_items[0].m_ptStart == (CPointU{3, 2}));
    EXPECT_FALSE(p.r.m_bMore);
    EXPECT_TRUE(p.r.m_ptNext == (CPointU{0, 0}));
    // Exactly a page: the look-ahead finds nothing.
    p = Page(doc, u"ab", Case, 3);
    EXPECT_EQ(p.r.m_items.size(), 3u);
    EXPECT_FALSE(p.r.m_bMore);
    EXPECT_TRUE(p.r.m_ptNext == (CPointU{5, 2}));
    // A page size of 0 gives one match.
    EXPECT_EQ(Page(doc, u"ab", Case, 0).r.m_items.size(), 1u);
    // Ignoring case is the default; the text is the document's own.
    p = Page(doc, u"AB", 0, 10);
    ASSERT_EQ(p.r.m_items.size(), 3u);
    EXPECT_EQ(p.r.m_items[0].m_strText, u"ab");
    // A cancel already set gives an empty result.
    std::atomic<bool> cancel{true};
    p = Page(doc, u"ab", Case, 10, nullptr, nullptr, 1000, &cancel);
    EXPECT_EQ(p.status, 0x80004004u);
    EXPECT_TRUE(p.r.m_items.empty());
    // Setup refusals come back as they are, with an empty result.
    EXPECT_EQ(Page(doc, u"", Case, 10).status, 0x80070057u);
    EXPECT_EQ(Page(doc, u"a(", RegExp | Ruby, 10).status, 0x80070057u);
    EXPECT_EQ(Page(doc, u"[2,1]", Range, 10).status, 0xA0000039u);
}

TEST(FindMatchesPageTest, LineCountTextsAndGroups)
{
    CFindDoc doc;
    std::unique_ptr<CTempTestFile> file;
    Fill(doc, u"0\n1\n2\nab ab\n4\nab\r\ncd \U0001F600\U0001F600xyz", file);
    CPage p = Page(doc, u"ab", Case, 100);
    EXPECT_EQ(p.r.m_nMatches, 3);
    EXPECT_EQ(p.r.m_nLines, 2) << "two matches on line 3, one on line 5";
    // A match over two lines: the first line's part with its line end, then the second's.
    p = Page(doc, u"ab\r\ncd", Case | Crlf, 100);
    ASSERT_EQ(p.r.m_items.size(), 1u);
    EXPECT_EQ(p.r.m_items[0].m_strText, u"ab\r\ncd");
    // Without the separate CR LF flag the find text's CR LF is searched as one LF.
    p = Page(doc, u"ab\r\ncd", Case, 100);
    ASSERT_EQ(p.r.m_items.size(), 1u);
    EXPECT_TRUE(p.r.m_items[0].m_ptStart == (CPointU{0, 5}));
    // Cut at 5 units, one earlier when the cut would split a pair.
    p = Page(doc, u"cd \U0001F600\U0001F600xyz", Case, 100, nullptr, nullptr, 5);
    ASSERT_EQ(p.r.m_items.size(), 1u);
    EXPECT_EQ(p.r.m_items[0].m_strText, u"cd \U0001F600");
    p = Page(doc, u"cd \U0001F600\U0001F600xyz", Case, 100, nullptr, nullptr, 6);
    EXPECT_EQ(p.r.m_items[0].m_strText, u"cd \U0001F600");
    EXPECT_EQ(Page(doc, u"cd", Case, 100, nullptr, nullptr, 0).r.m_items[0].m_strText, u"");
    // Groups of an expression, split from the expanded template.
    p = Page(doc, u"(a)(b)", RegExp | Ruby | Case, 100);
    ASSERT_EQ(p.r.m_items.size(), 3u);
    EXPECT_EQ(p.r.m_items[0].m_groups, (std::vector<std::u16string>{u"a", u"b"}));
    // Ten groups give nine strings; the groups that took part in nothing are empty.
    p = Page(doc, u"(a)(b)(c)?(d)?(e)?(f)?(g)?(h)?(i)?(j)?", RegExp | Ruby | Case, 1);
    ASSERT_EQ(p.r.m_items.size(), 1u);
    EXPECT_EQ(p.r.m_items[0].m_groups,
              (std::vector<std::u16string>{u"a", u"b", u"", u"", u"", u"", u"", u"", u""}));
    // Empty matches move on by one character, or to the next line.
    p = Page(doc, u"x*", RegExp | Ruby | Case, 4);
    ASSERT_EQ(p.r.m_items.size(), 4u);
    EXPECT_TRUE(p.r.m_items[1].m_ptStart == (CPointU{1, 0}));
    EXPECT_TRUE(p.r.m_items[2].m_ptStart == (CPointU{0, 1}));
}

// The text of a match inside one line, cut at every limit, as the line's whole text cut by the
// rule (at the limit, one earlier when the cut would split a pair; a lone surrogate is a unit
// like any other), on every storage: the text is read once for the match and no further than
// the cut looks.
TEST(FindMatchesPageTest, AMatchInsideALineIsCutAsItsWholeTextWouldBe)
{
    const std::u16string units = std::u16string(u"ab\U0001F600c") + char16_t(0xD800) + char16_t(0xD800) + u'd' +
                                 char16_t(0xDC00) + u"e\U0001F600\U0001F600";
    for (const EDocStorage storage : AllDocStorages) {
        SCOPED_TRACE(DocStorageName(storage));
        CFindDoc doc;
        std::unique_ptr<CTempTestFile> file;
        Fill(doc, u"zz " + units + u" zz\nnext", file, storage);
        // The line as the document holds it (a storage may write the lone units otherwise).
        const int64_t len = doc.GetLineLength(0, true);
        std::u16string line(size_t(len), u'\0');
        line.resize(size_t(std::max<int64_t>(doc.GetLineTextSegment(0, 0, line.data(), len).m_cch, 0)));
        ASSERT_GT(line.size(), 6u);
        const std::u16string find = line.substr(3, line.size() - 6);
        for (int64_t limit = 1; limit <= int64_t(find.size()) + 1; ++limit) {
            const CPage p = Page(doc, find, Case, 10, nullptr, nullptr, limit);
            ASSERT_EQ(p.status, 0u) << limit;
            ASSERT_EQ(p.r.m_items.size(), 1u) << limit;
            std::u16string expected = find;
            if (int64_t(expected.size()) > limit) {
                size_t cut = size_t(limit);
                if (expected[cut - 1] >= 0xD800 && expected[cut - 1] <= 0xDBFF && expected[cut] >= 0xDC00 &&
                    expected[cut] <= 0xDFFF)
                    --cut;
                expected.resize(cut);
            }
            EXPECT_EQ(p.r.m_items[0].m_strText, expected) << "limit " << limit;
        }
    }
}

TEST(FindMatchesPageTest, Ranges)
{
    CFindDoc doc;
    std::unique_ptr<CTempTestFile> file;
    Fill(doc, u"ab ab ab\nab ab", file);
    const std::vector<CFindMatchesRange> none;
    EXPECT_EQ(Page(doc, u"ab", Case, 10, &none).r.m_items.size(), 0u);
    // The first range ends inside the third match of line 0: that match is not its.
    const std::vector<CFindMatchesRange> ranges{{CPointU{2, 0}, CPointU{7, 0}, 0}, {CPointU{0, 1}, CPointU{2, 1}, 0}};
    CPage p = Page(doc, u"ab", Case, 10, &ranges);
    ASSERT_EQ(p.r.m_items.size(), 2u);
    EXPECT_TRUE(p.r.m_items[0].m_ptStart == (CPointU{3, 0}));
    EXPECT_TRUE(p.r.m_items[1].m_ptStart == (CPointU{0, 1}));
    // A start before a range moves to its start; one after its end skips it.
    const CPointU early{0, 0};
    p = Page(doc, u"ab", Case, 10, &ranges, &early);
    ASSERT_EQ(p.r.m_items.size(), 2u);
    EXPECT_TRUE(p.r.m_items[0].m_ptStart == (CPointU{3, 0}));
    const CPointU late{0, 1};
    p = Page(doc, u"ab", Case, 10, &ranges, &late);
    ASSERT_EQ(p.r.m_items.size(), 1u);
    EXPECT_TRUE(p.r.m_items[0].m_ptStart == (CPointU{0, 1}));
    // A page that fills in the first range looks ahead into the next.
    p = Page(doc, u"ab", Case, 1, &ranges);
    EXPECT_EQ(p.r.m_items.size(), 1u);
    EXPECT_TRUE(p.r.m_bMore);
    EXPECT_TRUE(p.r.m_ptNext == (CPointU{5, 0}));
}

TEST(FindMatchesPageTest, FuzzyPagesOverEveryStorage)
{
    CFuzzyGuard guard;
    g_HostFuzzy.m_nFlags = 0x4000;
    g_HostFuzzy.m_nPercent = 75;
    g_HostFuzzy.m_nMaxEditDist = 2;
    for (EDocStorage storage : AllDocStorages) {
        SCOPED_TRACE(DocStorageName(storage));
        CFindDoc doc;
        std::unique_ptr<CTempTestFile> file;
        Fill(doc, u"xx abcdf\nnothing\nabcdef yy", file, storage);
        const CPage p = Page(doc, u"abcdef", Case | Fuzzy, 10);
        ASSERT_EQ(p.status, 0u);
        ASSERT_EQ(p.r.m_items.size(), 2u);
        EXPECT_EQ(p.r.m_items[0].m_strText, u"abcdf");
        EXPECT_EQ(p.r.m_items[1].m_strText, u"abcdef");
    }
}


// Empty matches: the whole-document rule of the collection, kept by the pages on every
// storage and for every page size. Every position may hold one empty match, a line's end
// too; after a non-empty match ending at p no empty match at p is reported; the empty last
// line after the final line end holds none.
struct CEmptyCase {
    const char* name;
    std::u16string find;
    uint64_t flags;
    long long want;
};

class FindMatchesPageEmpty : public ::testing::TestWithParam<CEmptyCase> {};

class CCountDoc : public CBasicDoc {
public:
    CCountDoc() : CBasicDoc(nullptr, nullptr) {}
};

long long CountByPages(CDocCore& doc, const std::u16string& find, uint64_t flags, int64_t size, uint32_t& status)
{
    long long total = 0;
    CPointU next{0, 0};
    const CPointU* start = nullptr;
    for (int guard = 0; guard < 10000; ++guard) {
        CPage p;
        p.status = uint32_t(doc.FindMatchesPage(find.c_str(), flags, nullptr, start, size, 0, p.r, nullptr));
        status = p.status;
        if (status != 0 && status != 1)
            return -1;
        total += p.r.m_nMatches;
        if (!p.r.m_bMore)
            return total;
        next = p.r.m_ptNext;
        start = &next;
    }
    return -2;
}

// A counting page (no text length: no items kept) gives every count, line count and next
// start the page of items gives, page after page, over the whole document (ranges null) or
// the ranges given.
void ExpectCountingPagesLikeItemPages(CDocCore& doc, const std::u16string& find, uint64_t flags,
                                      const std::vector<CFindMatchesRange>* ranges, int64_t size)
{
    CPointU next{0, 0};
    const CPointU* start = nullptr;
    for (int k = 0; k < 1000; ++k) {
        CPage items, counts;
        items.status = uint32_t(doc.FindMatchesPage(find.c_str(), flags, ranges, start, size, 0, items.r, nullptr));
        counts.status = uint32_t(
            doc.FindMatchesPage(find.c_str(), flags, ranges, start, size, FindMatchesCountOnly, counts.r, nullptr));
        ASSERT_EQ(counts.status, items.status) << "page " << k << " of " << size;
        EXPECT_EQ(counts.r.m_nMatches, items.r.m_nMatches) << "page " << k << " of " << size;
        EXPECT_EQ(counts.r.m_nMatches, int64_t(items.r.m_items.size()));
        EXPECT_EQ(counts.r.m_nLines, items.r.m_nLines);
        EXPECT_TRUE(counts.r.m_items.empty());
        ASSERT_EQ(counts.r.m_bMore, items.r.m_bMore) << "page " << k << " of " << size;
        if (!items.r.m_bMore)
            return;
        EXPECT_TRUE(counts.r.m_ptNext == items.r.m_ptNext) << "page " << k << " of " << size;
        next = items.r.m_ptNext;
        start = &next;
    }
    ADD_FAILURE() << "no last page";
}

TEST_P(FindMatchesPageEmpty, PagesKeepTheRuleOnEveryStorageAndPageSize)
{
    const CEmptyCase& c = GetParam();
    const std::u16string text = u"line x\nxx\n\nneedle e\r\nxe ee\n";
    for (EDocStorage storage : AllDocStorages) {
        SCOPED_TRACE(DocStorageName(storage));
        CCountDoc doc;
        std::unique_ptr<CTempTestFile> file;
        ASSERT_TRUE(FillDocument(doc, storage, text, file));
        for (int64_t size : {int64_t(65536), int64_t(3), int64_t(1)}) {
            uint32_t status = 0;
            EXPECT_EQ(CountByPages(doc, c.find, c.flags | Next, size, status), c.want)
                << "pages of " << size << " status " << status;
            ExpectCountingPagesLikeItemPages(doc, c.find, c.flags | Next, nullptr, size);
        }
    }
}

// Counting pages against pages of items in the ranges of a selection (several ranges, and
// one per line of a box), with the pages' one walk over the document on and off, for
// expressions with capture groups too (a counting page builds no group texts).
TEST(FindMatchesPageTest, CountingPagesGiveTheCountsOfItemPagesInRangesAndWithoutTheOneWalk)
{
    const std::u16string text = u"ab ab ab\nxab abx\n\nab\r\naab bab ab\n";
    const std::vector<CFindMatchesRange> several{
        {CPointU{2, 0}, CPointU{7, 0}, 0}, {CPointU{1, 1}, CPointU{3, 3}, 0}, {CPointU{4, 4}, CPointU{0, 5}, 0}};
    const std::vector<CFindMatchesRange> box{{CPointU{1, 0}, CPointU{6, 0}, 1}, {CPointU{1, 1}, CPointU{6, 1}, 1},
                                             {CPointU{0, 2}, CPointU{0, 2}, 1}, {CPointU{1, 3}, CPointU{2, 3}, 1},
                                             {CPointU{1, 4}, CPointU{6, 4}, 1}};
    const struct {
        const char* name;
        const std::vector<CFindMatchesRange>* ranges;
    } rangeSets[] = {{"whole", nullptr}, {"several", &several}, {"box", &box}};
    const std::pair<std::u16string, uint64_t> finds[] = {
        {u"ab", Case}, {u"(a)(b)", RegExp | Ruby | Case}, {u"(a)?(b)|(x)", RegExp | Ruby}, {u"(b)*", RegExp | Ruby},
        {u"b\\n", RegExp | Ruby}};
    for (EDocStorage storage : AllDocStorages) {
        SCOPED_TRACE(DocStorageName(storage));
        CCountDoc doc;
        std::unique_ptr<CTempTestFile> file;
        ASSERT_TRUE(FillDocument(doc, storage, text, file));
        for (const bool oneWalk : {true, false}) {
            doc.m_findTuning.m_bPageOneWalk = oneWalk;
            for (const auto& set : rangeSets)
                for (const auto& [find, flags] : finds)
                    for (int64_t size : {int64_t(65536), int64_t(2), int64_t(1)}) {
                        SCOPED_TRACE(std::string(set.name) + (oneWalk ? ", one walk, " : ", no one walk, ") +
                                     std::string(find.begin(), find.end()));
                        ExpectCountingPagesLikeItemPages(doc, find, flags | Next, set.ranges, size);
                    }
        }
        doc.m_findTuning.m_bPageOneWalk = true;
    }
}

// Lines: "line x", "xx", "", "needle e" (CR LF), "xe ee", and the empty last line.
const CEmptyCase g_emptyCases[] = {
    {"LineEnd", u"$", RegExp, 5},
    {"LineStart", u"^", RegExp, 5},
    {"StarAtLineEnd", u"x*$", RegExp, 5},
    // 5 empty + "x" on line 0; "xx"; one empty; 9 empty; "x", then 4 empty.
    {"Star", u"x*", RegExp, 6 + 1 + 1 + 9 + 5},
    {"WordEnd", u"e\\b", RegExp | Case, 5},
    {"LookBehindAtLineEnd", u"(?<=x)$", RegExp, 2},
    {"LookAhead", u"e(?= )", RegExp, 3},
    {"EmptyLookAhead", u"(?=e)", RegExp, 8},
    {"Plain", u"ee", Case, 2},
    {"OverALineEnd", u"x\\n", RegExp, 2},
};

INSTANTIATE_TEST_SUITE_P(Table, FindMatchesPageEmpty, ::testing::ValuesIn(g_emptyCases),
                         [](const ::testing::TestParamInfo<CEmptyCase>& info) { return std::string(info.param.name); });

}  // namespace
