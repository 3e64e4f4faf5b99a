// Pages of matches taken inside one call of the find against pages made of one call per
// match (the road before it): seeded documents and patterns, every page of a walk compared
// whole.

#include "core/document/find/find_setup.h"

#include "tests/document/find/find_model.h"
#include "tests/support/document/doc_storage.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using find_model::CFindDoc;

constexpr uint64_t Next = ovFindNext, Case = ovFindReplaceCase, RegExp = ovFindReplaceRegExp,
                   Word = ovFindReplaceOnlyWord, Crlf = ovExFindSeparateCRLF;

// Lines of short pieces (letters in both cases, spaces, é, a surrogate pair), now and then
// a long one, joined by CR LF, LF or CR.
std::u16string RandomText(std::mt19937& random)
{
    static const char16_t* const Pieces[] = {u"a", u"b", u"ab", u"aa", u"A", u"AB", u" ", u"x", u"\u00e9",
                                             u"\U0001F600", u"ERROR", u"error"};
    static const char16_t* const Ends[] = {u"\r\n", u"\n", u"\r"};
    std::u16string text;
    const int lines = 1 + int(random() % 30);
    for (int line = 0; line < lines; ++line) {
        const int pieces = random() % 12 == 0 ? 300 : int(random() % 9);
        for (int k = 0; k < pieces; ++k)
            text += Pieces[random() % std::size(Pieces)];
        if (line + 1 < lines || random() % 2)
            text += Ends[random() % std::size(Ends)];
    }
    return text;
}

struct CWalkPattern {
    std::u16string find;
    uint64_t flags;
};

// Plain texts that overlap themselves or span line ends, whole words, expressions with
// groups, empty matches and anchors, each matching case and not.
const CWalkPattern Patterns[] = {
    {u"a", 0},         {u"a", Case},           {u"aa", Case},          {u"ab", 0},
    {u"b\na", Case},   {u"a\r\nA", Crlf},      {u"error", 0},          {u"ab", Word},
    {u"\U0001F600", 0}, {u"(a)(b)?", RegExp},  {u"(a)(b)?", RegExp | Case}, {u"a*", RegExp},
    {u"^", RegExp},    {u"$", RegExp},         {u"b$", RegExp},        {u"(?=a)", RegExp},
    {u"a\\nb", RegExp}, {u"[ab]+", RegExp | Case}, {u"x|", RegExp},    {u"E(R+)O", RegExp},
};

struct CWalkedPage {
    uint32_t status;
    CFindMatchesResult r;
};

// Every page from the document's start until one has no more.
std::vector<CWalkedPage> Walk(CDocCore& doc, const CWalkPattern& pattern, int64_t size, bool oneWalk)
{
    doc.m_findTuning.m_bPageOneWalk = oneWalk;
    std::vector<CWalkedPage> pages;
    CPointU next;
    const CPointU* start = nullptr;
    for (int guard = 0; guard < 100000; ++guard) {
        CWalkedPage page;
        page.status = uint32_t(
            doc.FindMatchesPage(pattern.find.c_str(), pattern.flags | Next, nullptr, start, size, 7, page.r, nullptr));
        pages.push_back(page);
        if (page.status != 0 || !page.r.m_bMore)
            break;
        next = page.r.m_ptNext;
        start = &next;
    }
    doc.m_findTuning.m_bPageOneWalk = true;
    return pages;
}

void ExpectSamePages(const std::vector<CWalkedPage>& got, const std::vector<CWalkedPage>& want)
{
    ASSERT_EQ(got.size(), want.size());
    for (size_t p = 0; p < got.size(); ++p) {
        SCOPED_TRACE(testing::Message() << "page " << p);
        const CFindMatchesResult& a = got[p].r;
        const CFindMatchesResult& b = want[p].r;
        EXPECT_EQ(got[p].status, want[p].status);
        EXPECT_EQ(a.m_nMatches, b.m_nMatches);
        EXPECT_EQ(a.m_nLines, b.m_nLines);
        EXPECT_EQ(a.m_bMore, b.m_bMore);
        if (a.m_bMore && b.m_bMore) {
            EXPECT_EQ(a.m_ptNext.x, b.m_ptNext.x);
            EXPECT_EQ(a.m_ptNext.y, b.m_ptNext.y);
        }
        ASSERT_EQ(a.m_items.size(), b.m_items.size());
        for (size_t k = 0; k < a.m_items.size(); ++k) {
            SCOPED_TRACE(testing::Message() << "match " << k);
            const CFindMatchesItem& x = a.m_items[k];
            const CFindMatchesItem& y = b.m_items[k];
            EXPECT_EQ(x.m_ptStart.x, y.m_ptStart.x);
            EXPECT_EQ(x.m_ptStart.y, y.m_ptStart.y);
            EXPECT_EQ(x.m_ptEnd.x, y.m_ptEnd.x);
            EXPECT_EQ(x.m_ptEnd.y, y.m_ptEnd.y);
            EXPECT_EQ(x.m_strText, y.m_strText);
            EXPECT_EQ(x.m_groups, y.m_groups);
        }
    }
}

TEST(FindPageWalk, PagesTakenInOneCallEqualPagesOfOneCallPerMatch)
{
    size_t matches = 0;
    for (uint32_t seed = 1; seed <= 24; ++seed) {
        std::mt19937 random(seed);
        const std::u16string text = RandomText(random);
        // The storages in turn: lines in memory and lines read from their files.
        const EDocStorage storage = AllDocStorages[seed % std::size(AllDocStorages)];
        CFindDoc doc;
        std::unique_ptr<CTempTestFile> file;
        ASSERT_TRUE(FillDocument(doc, storage, text, file));
        for (const CWalkPattern& pattern : Patterns) {
            for (const int64_t size : {int64_t(1), int64_t(2), int64_t(3), int64_t(7), int64_t(1000)}) {
                SCOPED_TRACE(testing::Message() << "seed " << seed << " storage " << DocStorageName(storage)
                                                << " pattern " << std::string(pattern.find.begin(), pattern.find.end())
                                                << " flags " << pattern.flags << " pages of " << size);
                const std::vector<CWalkedPage> oneWalk = Walk(doc, pattern, size, true);
                const std::vector<CWalkedPage> perMatch = Walk(doc, pattern, size, false);
                ExpectSamePages(oneWalk, perMatch);
                if (size == 1000)
                    for (const CWalkedPage& page : perMatch)
                        matches += page.r.m_items.size();
                if (HasFailure())
                    return;
            }
        }
    }
    // The documents hold matches of every kind, so the pages are not trivially empty.
    EXPECT_GT(matches, 3000u);
}

}  // namespace
