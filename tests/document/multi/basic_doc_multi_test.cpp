// The several-strings find and replace of the document object: the lists a batch becomes
// (edge cases as a table, invariants on seeded batches against a stable reference, the
// survivor of a repeated find text on 1 and 15 threads), FindMulti with and without
// wrapping round in memory and file-backed, ReplaceMulti on real documents in memory and
// file-backed against a model of the deduplicated pairs with one Undo and Redo, its status
// (the engine's, a read-only document among the rows), the caret and selections its caller
// recorded given back by Undo, and the faults: running out of memory while the lists are
// built, a cancel.
#include "core/document/basic_doc.h"

#include "core/document/find/find_multi.h"
#include "core/document/replace_multi/replace_multi_driver.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/locale/number_locale.h"
#include "core/runtime/host/regex/regex.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/runtime/platform/status.h"
#include "core/runtime/psort/team.h"
#include "core/search/find_flags.h"
#include "tests/runtime/psort/team_scope.h"
#include "tests/support/document/doc_storage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using CItem = CBasicDoc::CMultiItem;
using CArrays = CBasicDoc::CMultiArrays;

constexpr uint64_t Case = ovFindReplaceCase;
constexpr uint64_t Word = ovFindReplaceOnlyWord;
constexpr uint64_t Regex = ovFindReplaceRegExp;
constexpr uint64_t Range = ovExFindNumberRange;
// The statuses expected for a number range that does not parse and for an expression that does not
// compile.
constexpr ov::HRESULT BadRange = static_cast<ov::HRESULT>(0xA0000039u);
constexpr ov::HRESULT BadRegex = static_cast<ov::HRESULT>(0xA0000040u);

// Makes texts comparable and printable as plain strings: printable ASCII stays, any other unit
// becomes its hex value, so a line break reads <A> and 0x00E9 reads <E9>. A literal < is not
// escaped, so keep it out of texts compared this way.
std::string Narrow(const std::u16string& s)
{
    std::string out;
    for (char16_t c : s) {
        if (c >= 0x20 && c < 0x7F) {
            out += char(c);
        } else {
            // The longest form is <FFFF>, six characters and the terminator, so 12 bytes are
            // enough.
            char buf[12];
            std::snprintf(buf, sizeof buf, "<%X>", unsigned(c));
            out += buf;
        }
    }
    return out;
}

// Copies by count and does not look for a terminator. A negative n would turn into a huge size in
// the cast.
std::u16string Text(const char16_t* p, int32_t n)
{
    return std::u16string(p, size_t(n));
}

/// The lists as a line: each non-empty class, then the expressions and ranges in order,
/// with the replace texts of a replace.
std::string Describe(const CArrays& a)
{
    std::string out;
    auto add = [&](const std::string& part) { out += (out.empty() ? "" : " ") + part; };
    // The class number is 0 for exact case and 1 for lowered text, plus 2 for whole words. Empty
    // classes are left out of the line.
    for (int c = 0; c < 4; ++c) {
        std::string part;
        for (const CFindSimple& f : a.m_aFind[c])
            part += (part.empty() ? "" : " ") + Narrow(Text(f.m_pszFind, f.m_nFind));
        for (const CReplaceSimple& r : a.m_aReplace[c])
            part += (part.empty() ? "" : " ") + Narrow(Text(r.m_pszFind, r.m_nFind)) + ">" +
                    Narrow(Text(r.m_pszReplace, r.m_nReplace));
        if (!part.empty())
            add(std::to_string(c) + "[" + part + "]");
    }
    auto items = [&](const char* name, const std::vector<CReplaceItem>& list, size_t compiled) {
        if (list.empty())
            return;
        std::string part;
        for (const CReplaceItem& r : list)
            part += (part.empty() ? "" : " ") + Narrow(Text(r.m_pszFind, r.m_nFind));
        // The exclamation mark shows that the number of compiled objects differs from the number
        // of items, which makes the comparison with the expected line fail.
        add(std::string(name) + "[" + part + "]" + (compiled == list.size() ? "" : "!"));
    };
    items("re", a.m_aRegexItems, a.m_apRegex.size());
    items("nr", a.m_aNumRangeItems, a.m_apNumRange.size());
    return out;
}

// Fixed separators, so that the parsing of ranges does not hang on the settings of the machine
// that runs the tests.
CNumberLocale DotLocale()
{
    CNumberLocale locale;
    locale.m_wchDec = u'.';
    locale.m_wchThousand = 0;
    return locale;
}

// ---- The edge cases ---------------------------------------------------------------------

TEST(MultiArraysMake, EdgeCases)
{
    struct CCase {
        const char* name;
        std::vector<CItem> items;
        bool replace;
        ov::HRESULT status;
        std::string lists;  // compared only on success
    };
    // Repeats are dropped only within a class: Key with case and key without stay side by side.
    // Expressions and ranges keep every item, and an item with both flags, such as b+, is listed
    // as an expression. One bad item fails the whole batch, wherever it stands.
    const CCase cases[] = {
        {"shortest first, then units, the repeat gone",
         {{u"abc", u"", Case}, {u"ab", u"", Case}, {u"abd", u"", Case}, {u"ab", u"", Case}}, false, 0,
         "0[ab abc abd]"},
        {"two spellings lowered to one", {{u"Key", u"", 0}, {u"KEY", u"", 0}}, false, 0, "1[key]"},
        {"with and without case in two classes", {{u"Key", u"", Case}, {u"key", u"", 0}}, false, 0,
         "0[Key] 1[key]"},
        {"whole words in classes 2 and 3", {{u"Ab", u"", Case | Word}, {u"Ab", u"", Word}}, false, 0, "2[Ab] 3[ab]"},
        {"two replace items with one find text", {{u"key", u"one", Case}, {u"key", u"two", Case}}, true, 0,
         "0[key>one]"},
        {"a replace fills only the replace lists", {{u"a", u"b", Case}}, true, 0, "0[a>b]"},
        {"a list of one", {{u"q", u"", Case}}, false, 0, "0[q]"},
        {"an empty list", {}, false, 0, ""},
        {"an empty third item", {{u"a", u"", Case}, {u"b", u"", Case}, {u"", u"", Case}}, false, ov::E_INVALIDARG,
         ""},
        {"expressions and ranges keep their order and repeats",
         {{u"a+", u"1", Regex}, {u"[1,5]", u"2", Range}, {u"x", u"3", Case}, {u"a+", u"4", Regex},
          {u"[1,5]", u"5", Range}, {u"b+", u"6", Regex | Range}},
         true, 0, "0[x>3] re[a+ a+ b+] nr[[1,5] [1,5]]"},
        {"an expression that does not compile", {{u"a", u"", Case}, {u"(", u"", Regex}}, false, BadRegex, ""},
        {"a number range that does not parse", {{u"[1,", u"", Range}}, true, BadRange, ""},
    };
    for (const CCase& k : cases) {
        SCOPED_TRACE(k.name);
        // The inner block ends before the second count, so the lists are destroyed by then. The
        // failing rows check in the same way that expressions compiled before the failure are
        // freed.
        const int64_t liveBefore = LiveRegexCount();
        {
            CArrays arrays;
            EXPECT_EQ(arrays.Make(k.items, k.replace, DotLocale()), k.status);
            if (k.status == 0) {
                EXPECT_EQ(Describe(arrays), k.lists);
            }
        }
        EXPECT_EQ(LiveRegexCount(), liveBefore) << "the destructor frees every compiled expression";
    }
}

// ---- Invariants against a reference -----------------------------------------------------

struct CRefEntry {
    std::u16string find, replace;
};

// Length decides first and the units only break ties, so b comes before ab, and abc before abd.
// The replace text takes no part: two entries with one find text are equivalent, which the stable
// sort and the removal of repeats depend on.
bool RefLess(const CRefEntry& a, const CRefEntry& b)
{
    return a.find.size() != b.find.size() ? a.find.size() < b.find.size() : a.find < b.find;
}

/// The lists a batch must give: per class the (lowered) texts in item order, stably sorted
/// by length then units, the first of each repeated text kept.
std::vector<CRefEntry> Reference(const std::vector<CItem>& items, int cls)
{
    std::vector<CRefEntry> out;
    for (const CItem& item : items) {
        if (item.nFlags & (Regex | Range))
            continue;
        // For example, a whole-word item without the case flag gives 2 + 1 = 3, and a plain item
        // with the case flag gives 0.
        const int c = ((item.nFlags & Word) ? 2 : 0) + ((item.nFlags & Case) ? 0 : 1);
        if (c != cls)
            continue;
        std::u16string find = item.strFind;
        // Lowered before the sort, so that Key and KEY become neighbours and count as one text.
        if (!(item.nFlags & Case))
            MakeLowerFast(find.data(), find.data(), long(find.size()));
        out.push_back({find, item.strReplace});
    }
    // The stable sort keeps items of one find text in batch order, and unique then drops all but
    // the first of each run. So key>one followed by key>two leaves key>one. Without the sort,
    // unique would miss repeats that are not neighbours.
    std::stable_sort(out.begin(), out.end(), RefLess);
    out.erase(std::unique(out.begin(), out.end(),
                          [](const CRefEntry& a, const CRefEntry& b) { return a.find == b.find; }),
              out.end());
    return out;
}

/// Every list against the reference (for a replace also each survivor's replace text).
void ExpectReference(const CArrays& arrays, const std::vector<CItem>& items, bool replace)
{
    for (int c = 0; c < 4; ++c) {
        const std::vector<CRefEntry> ref = Reference(items, c);
        std::vector<CRefEntry> got;
        if (replace) {
            EXPECT_TRUE(arrays.m_aFind[c].empty());
            for (const CReplaceSimple& r : arrays.m_aReplace[c])
                got.push_back({Text(r.m_pszFind, r.m_nFind), Text(r.m_pszReplace, r.m_nReplace)});
        } else {
            EXPECT_TRUE(arrays.m_aReplace[c].empty());
            for (const CFindSimple& f : arrays.m_aFind[c])
                got.push_back({Text(f.m_pszFind, f.m_nFind), u""});
        }
        // This has to be an ASSERT, since the loop below indexes ref with positions of got.
        ASSERT_EQ(got.size(), ref.size()) << "class " << c;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_FALSE(got[i].find.empty());
            EXPECT_EQ(Narrow(got[i].find), Narrow(ref[i].find)) << "class " << c << " entry " << i;
            if (replace) {
                EXPECT_EQ(Narrow(got[i].replace), Narrow(ref[i].replace)) << "class " << c << " entry " << i;
            }
            if (i > 0) {
                // RefLess is strict, so two equal neighbours fail here as well as two in the wrong
                // order.
                EXPECT_TRUE(RefLess(got[i - 1], got[i])) << "ascending without repeats, class " << c;
            }
        }
    }
}

/// A random batch: short texts from a small alphabet (cases, an accented pair, the halves
/// of a surrogate pair) so that repeats are common; some expressions.
std::vector<CItem> RandomItems(std::mt19937& rng, size_t n)
{
    static const char16_t Units[] = {u'a', u'b', u'A', u'B', 0x00E9, 0x00C9, 0xD83D, 0xDE00};
    std::vector<CItem> items;
    for (size_t i = 0; i < n; ++i) {
        CItem item;
        if (rng() % 20 == 0) {
            // Both expressions compile, so a random batch has no reason to fail and its test can
            // demand status 0.
            item.strFind = rng() % 2 ? u"a+" : u"b?a";
            item.nFlags = Regex;
        } else {
            const int len = 1 + int(rng() % 4);
            // Some texts begin with a whole surrogate pair and go on with plain letters. The other
            // branch draws units one by one and can also give a lone half of a pair, which the
            // lists have to sort and compare like any other unit.
            if (rng() % 3 == 0 && len >= 2) {
                item.strFind = u"\xD83D\xDE00";
                for (int k = 2; k < len; ++k)
                    item.strFind += Units[rng() % 4];
            } else {
                for (int k = 0; k < len; ++k)
                    item.strFind += Units[rng() % std::size(Units)];
            }
            item.nFlags = (rng() % 2 ? Case : 0) | (rng() % 3 == 0 ? Word : 0);
        }
        // The replace text tells which item survived: item 23 gets r3xx. The texts repeat after 50
        // items, so item 50 gets r0 like item 0.
        item.strReplace = u"r" + std::u16string(1, char16_t(u'0' + i % 10)) + std::u16string(i / 10 % 5, u'x');
        items.push_back(item);
    }
    return items;
}

TEST(MultiArraysMake, SeededBatchesKeepTheListInvariants)
{
    std::mt19937 rng(20261230);
    for (int round = 0; round < 2000; ++round) {
        // The size is 0 to 59, so the empty batch is among the rounds and must give empty lists
        // with status 0.
        const std::vector<CItem> items = RandomItems(rng, rng() % 60);
        const bool replace = rng() % 2 == 0;
        SCOPED_TRACE(testing::Message() << "round " << round << ", " << items.size() << " items");
        CArrays arrays;
        ASSERT_EQ(arrays.Make(items, replace, DotLocale()), 0);
        ExpectReference(arrays, items, replace);
        size_t regexes = 0;
        // Counted from the items themselves, repeats included, since expressions are neither
        // merged nor dropped.
        for (const CItem& item : items)
            regexes += (item.nFlags & Regex) != 0;
        EXPECT_EQ(arrays.m_aRegexItems.size(), regexes);
        EXPECT_EQ(arrays.m_apRegex.size(), regexes);
    }
}

/// Sets the process-wide thread limit for its lifetime.
class CMaxThreadScope {
public:
    // The old limit comes back in the destructor, so it is restored also when a failed ASSERT
    // leaves the test early.
    explicit CMaxThreadScope(int n) : m_nOld(g_nMaxThread) { g_nMaxThread = n; }
    ~CMaxThreadScope() { g_nMaxThread = m_nOld; }

private:
    int m_nOld;
};

TEST(MultiArraysMake, TheFirstOfItemsWithOneFindTextSurvivesOnAnyThreadCount)
{
    // Enough items for the sorts' teams, few distinct texts: long runs in every group.
    std::mt19937 rng(7);
    // Words of 3 to 6 letters out of three make 27 + 81 + 243 + 729 = 1080 possible texts for
    // 30000 items, so a text repeats many times within a class.
    std::vector<CItem> items;
    for (int i = 0; i < 30000; ++i) {
        std::u16string word;
        const int len = 3 + int(rng() % 4);
        for (int k = 0; k < len; ++k)
            word += char16_t(u'a' + rng() % 3);
        // Letter and digit run in cycles of 26 and 7, so a replace text comes again only after 182
        // items: item 0 has rA0 and item 26 has rA5. A wrong survivor therefore nearly always
        // shows. About a quarter of the items go to the lowered class.
        items.push_back({word, u"r" + std::u16string(1, char16_t(u'A' + i % 26)) + char16_t(u'0' + i % 7),
                         rng() % 4 ? Case : 0});
    }
    std::string first;
    for (int threads : {1, 15}) {
        for (ParallelSortDetail::PFN_MemoryLoad load :
             {ParallelSortDetail::PFN_MemoryLoad(psort_test::LowLoad), ParallelSortDetail::PFN_MemoryLoad(psort_test::HighLoad)}) {
            SCOPED_TRACE(testing::Message() << threads << " threads, load " << load());
            // The scope sets the team and the memory load the sorts see, while the next line sets
            // the process-wide limit. Both are undone at the end of each turn, so no turn inherits
            // the settings of the one before.
            psort_test::CTeamScope scope(threads, nullptr, load);
            CMaxThreadScope limit(threads);
            CArrays arrays;
            ASSERT_EQ(arrays.Make(items, true, DotLocale()), 0);
            ExpectReference(arrays, items, true);
            const std::string lists = Describe(arrays);
            // The run on one thread with the low load comes first and gives the lists the other
            // three runs must equal.
            if (first.empty())
                first = lists;
            EXPECT_EQ(lists, first) << "the same lists whatever the threads";
        }
    }
}

// ---- The documents ----------------------------------------------------------------------

class CMultiDoc : public CBasicDoc {
public:
    CMultiDoc() : CBasicDoc(nullptr, nullptr) {}
};

// Holds the document together with the file that may back it, so that a file-backed document can
// still read its lines while a test uses it.
struct CLoaded {
    std::unique_ptr<CMultiDoc> doc = std::make_unique<CMultiDoc>();
    std::unique_ptr<CTempTestFile> file;
};

// An ASSERT cannot be used in a function that returns a value, so a failed fill is reported and
// the test goes on with the document as it is.
CLoaded Load(const std::u16string& text, EDocStorage storage = EDocStorage::Memory)
{
    CLoaded d;
    EXPECT_TRUE(FillDocument(*d.doc, storage, text, d.file));
    return d;
}

// Runs one step back, or forward when redo is true, and keeps only whether there was one. UndoRedo
// hands over the selections as a vector the caller must delete; the pointer starts as null, and
// deleting null does nothing.
bool Undo(CBasicDoc& doc, bool redo)
{
    CPointU c{0, 0}, s{0, 0}, e{0, 0};
    bool f20 = false, f28 = false, f29 = false, refresh = false, f30 = false, f31 = false, cell = false;
    std::vector<CSel>* sels = nullptr;
    const bool done = doc.UndoRedo(c, redo, s, e, f20, f28, sels, false, f29, false, refresh, f30, f31, cell);
    delete sels;
    return done;
}

// The column comes first, then the line, both counted from 0.
std::string Pos(CPointU p)
{
    return "(" + std::to_string(p.x) + "," + std::to_string(p.y) + ")";
}

/// The cases of the next match on one document of the given storage.
void FindMultiCases(EDocStorage storage)
{
    CLoaded d = Load(u"one needle\nx KEY y\nplain", storage);
    CBasicDoc& doc = *d.doc;
    // The text holds no digits, so the range takes part in each search without ever giving a
    // match.
    const std::vector<CItem> items = {{u"needle", u"", Case}, {u"key", u"", 0}, {u"[5,9]", u"", Range}};
    struct CCase {
        const char* name;
        CPointU start;
        uint64_t flags;
        ov::HRESULT status;
        std::string match;
    };
    const CCase cases[] = {
        {"from the start", {0, 0}, ovFindNext, 0, "(4,0)-(10,0)"},
        {"the next line, lowered", {5, 0}, ovFindNext, 0, "(2,1)-(5,1)"},
        {"nothing after, one pass", {0, 2}, ovFindNext, 1, ""},
        {"nothing after, the second pass from the top", {0, 2}, ovFindNext | ovFindAround, 0, "(4,0)-(10,0)"},
        {"backward", {0, 2}, 0, 0, "(2,1)-(5,1)"},
        {"nothing before, one pass", {0, 0}, 0, 1, ""},
        {"nothing before, the second pass from the end", {0, 0}, ovFindAround, 0, "(2,1)-(5,1)"},
    };
    for (const CCase& k : cases) {
        SCOPED_TRACE(k.name);
        // No match can lie at -1, so these values show whether a search without a result wrote to
        // its outputs.
        CPointU s{-1, -1}, e{-1, -1};
        EXPECT_EQ(doc.FindMulti(items, k.flags, k.start, s, e), k.status);
        if (k.status == 0) {
            EXPECT_EQ(Pos(s) + "-" + Pos(e), k.match);
        } else {
            EXPECT_EQ(Pos(s) + Pos(e), "(-1,-1)(-1,-1)") << "outputs untouched";
        }
    }
    CPointU s{}, e{};
    const std::vector<CItem> numbers = {{u"[5,9]", u"", Range}};
    // The 12 at column 2 lies outside 5 to 9 and must be passed over as a whole number, which
    // leaves the 7 at column 7.
    CLoaded n = Load(u"a 12 b 7 c", storage);
    EXPECT_EQ(n.doc->FindMulti(numbers, ovFindNext, {0, 0}, s, e), 0);
    EXPECT_EQ(Pos(s) + "-" + Pos(e), "(7,0)-(8,0)");
    // The errors of building the lists come back as the status of the search itself.
    EXPECT_EQ(n.doc->FindMulti({{u"", u"", 0}}, ovFindNext, {0, 0}, s, e), ov::E_INVALIDARG);
    EXPECT_EQ(n.doc->FindMulti({{u"(", u"", Regex}}, ovFindNext, {0, 0}, s, e), BadRegex);
}

TEST(FindMulti, FindsTheNextMatchAndWrapsRoundOnlyWhenAsked)
{
    for (EDocStorage storage : {EDocStorage::Memory, EDocStorage::Utf16File, EDocStorage::Utf8File}) {
        SCOPED_TRACE(DocStorageName(storage));
        FindMultiCases(storage);
    }
}

// ---- ReplaceMulti against a model -------------------------------------------------------

bool IsWordUnit(char16_t c)
{
    // In this table a zero entry marks a unit that belongs to a word.
    return g_abBasicWordType[c] == 0;
}

struct CModelEntry {
    std::u16string find, replace;
};

/// The deduplicated pairs of a batch of plain items per class, shortest first.
struct CModel {
    std::vector<CModelEntry> lists[4];

    // The lists come from the reference and not from Make, so a mistake in Make cannot hide by
    // being in the model too. Their order, shortest first, is what makes the shortest text win in
    // Apply.
    explicit CModel(const std::vector<CItem>& items)
    {
        for (int c = 0; c < 4; ++c)
            for (const CRefEntry& e : Reference(items, c))
                lists[c].push_back({e.find, e.replace});
    }

    /// One line rewritten left to right: at each position the first class that matches
    /// (whole-word classes only at a word start, their match ending at a word end), within
    /// a class the shortest text; the text after a replacement is searched on.
    std::u16string Apply(const std::u16string& line, int64_t& count) const
    {
        // Lowering keeps the length, so a position in the lowered copy is the same position in the
        // line.
        std::u16string lower = line;
        MakeLowerFast(lower.data(), lower.data(), long(lower.size()));
        const size_t n = line.size();
        std::u16string out;
        size_t p = 0;
        while (p < n) {
            const CModelEntry* hit = nullptr;
            for (int c = 0; c < 4 && !hit; ++c) {
                // A word may start at the start of the line or where at least one of the two units
                // around p is not a word unit. In xab, position 1 stands between two word units,
                // so classes 2 and 3 are skipped there.
                if (c >= 2 && !(p == 0 || !IsWordUnit(line[p - 1]) || !IsWordUnit(line[p])))
                    continue;
                // Classes 1 and 3 hold lowered texts and so are compared with the lowered line.
                const std::u16string& src = (c & 1) ? lower : line;
                for (const CModelEntry& e : lists[c]) {
                    const size_t len = e.find.size();
                    if (p + len > n || src.compare(p, len, e.find) != 0)
                        continue;
                    const size_t end = p + len;
                    // A text that does not end at a word end is passed over and the longer ones
                    // are still tried: in the line abb the whole word ab fails, but abb can match.
                    if (c >= 2 && !(end == n || !IsWordUnit(src[end]) || !IsWordUnit(src[end - 1])))
                        continue;
                    hit = &e;
                    break;
                }
            }
            // The position moves past the match in the source line, so the replacement is never
            // searched: replacing a by a counts once and ends. Find texts are not empty, so each
            // hit moves on. Units without a match are copied from the line itself and not from the
            // lowered copy, which keeps their case.
            if (hit) {
                out += hit->replace;
                p += hit->find.size();
                ++count;
            } else {
                out += line[p++];
            }
        }
        return out;
    }
};

// There is one line more than there are line breaks: an empty text gives one empty line, and a
// break at the end gives an empty last line. JoinLines turns the result back into the same text.
std::vector<std::u16string> SplitLines(const std::u16string& text)
{
    std::vector<std::u16string> lines(1);
    for (char16_t c : text) {
        if (c == u'\n')
            lines.emplace_back();
        else
            lines.back() += c;
    }
    return lines;
}

std::u16string JoinLines(const std::vector<std::u16string>& lines)
{
    std::u16string out;
    for (size_t i = 0; i < lines.size(); ++i)
        out += (i ? u"\n" : u"") + lines[i];
    return out;
}

TEST(ReplaceMulti, EqualsTheModelOfTheDeduplicatedPairsAndOneUndoRestores)
{
    // Find texts are drawn from the first four units only. The blank, the point and the accented
    // letter occur only in the document, where the first two make word boundaries.
    static const char16_t Units[] = {u'a', u'b', u'A', u'B', u' ', u'.', 0x00E9};
    std::mt19937 rng(11);
    for (EDocStorage storage : {EDocStorage::Memory, EDocStorage::Utf16File, EDocStorage::Utf8File}) {
        for (int round = 0; round < 40; ++round) {
            SCOPED_TRACE(testing::Message() << DocStorageName(storage) << ", round " << round);
            std::u16string text;
            const int lines = 1 + int(rng() % 12);
            for (int l = 0; l < lines; ++l) {
                if (l)
                    text += u'\n';
                const int len = int(rng() % 24);
                for (int k = 0; k < len; ++k)
                    text += Units[rng() % std::size(Units)];
            }
            std::vector<CItem> items;
            const int count = 1 + int(rng() % 8);
            for (int i = 0; i < count; ++i) {
                CItem item;
                const int len = 1 + int(rng() % 3);
                for (int k = 0; k < len; ++k)
                    item.strFind += Units[rng() % 4];
                // The empty text deletes the match. The a can itself be a find text, which would
                // show a replacement being searched again.
                static const char16_t* const Replacements[] = {u"", u"Z", u"QQ", u"a", u"\x00C9"};
                item.strReplace = Replacements[rng() % std::size(Replacements)];
                item.nFlags = (rng() % 2 ? Case : 0) | (rng() % 3 == 0 ? Word : 0);
                items.push_back(item);
            }
            const CModel model(items);
            int64_t expectedCount = 0;
            // Find texts hold no line break, so no match crosses lines and each line can be
            // rewritten alone. The count adds up over all of them.
            std::vector<std::u16string> expected = SplitLines(text);
            for (std::u16string& line : expected)
                line = model.Apply(line, expectedCount);
            const std::u16string after = JoinLines(expected);

            CLoaded d = Load(text, storage);
            CBasicDoc& doc = *d.doc;
            // Starts at -1, so the call has to write the count even when it is 0.
            int64_t replaced = -1;
            ASSERT_EQ(doc.ReplaceMulti(items, 0, &replaced), 0) << "the engine's status, also for no match";
            EXPECT_EQ(replaced, expectedCount);
            ASSERT_EQ(Narrow(doc.GetText()), Narrow(after));
            // Without a match there must be no undo step and no change mark. What decides is the
            // count and not the text: a replaced by a leaves the text as it was, yet still has to
            // be undoable.
            if (expectedCount == 0) {
                EXPECT_TRUE(doc.IsUndoEmpty());
                EXPECT_FALSE(doc.m_bModified);
                continue;
            }
            EXPECT_TRUE(doc.m_bModified);
            ASSERT_TRUE(Undo(doc, false));
            EXPECT_EQ(Narrow(doc.GetText()), Narrow(text)) << "one Undo gives the text back";
            EXPECT_TRUE(doc.IsUndoEmpty());
            ASSERT_TRUE(Undo(doc, true));
            EXPECT_EQ(Narrow(doc.GetText()), Narrow(after));
        }
    }
}

TEST(ReplaceMulti, ExpressionsAndRangesWithPlainItemsInOnePass)
{
    CLoaded d = Load(u"cat 7 dog 12\nCAT aaa 3");
    CBasicDoc& doc = *d.doc;
    int64_t replaced = 0;
    // The five replacements are cat, 7, CAT, aaa and 3. The 12 is outside the range, and the
    // second cat item is dropped, so lion never appears. The a inside cat is not taken by a+,
    // because the plain match starts one column earlier.
    const std::vector<CItem> items = {
        {u"cat", u"feline", 0}, {u"a+", u"(a)", Regex | Case}, {u"[1,9]", u"#", Range}, {u"cat", u"lion", 0}};
    ASSERT_EQ(doc.ReplaceMulti(items, 0, &replaced), 0);
    EXPECT_EQ(Narrow(doc.GetText()), Narrow(u"feline # dog 12\nfeline (a) #"));
    EXPECT_EQ(replaced, 5);
    ASSERT_TRUE(Undo(doc, false));
    EXPECT_EQ(Narrow(doc.GetText()), Narrow(u"cat 7 dog 12\nCAT aaa 3"));
    // The empty second item rejects the batch: the count goes from 5 back to 0 and the text stays.
    EXPECT_EQ(doc.ReplaceMulti({{u"x", u"y", 0}, {u"", u"z", 0}}, 0, &replaced), ov::E_INVALIDARG);
    EXPECT_EQ(replaced, 0);
    EXPECT_EQ(Narrow(doc.GetText()), Narrow(u"cat 7 dog 12\nCAT aaa 3"));
}

TEST(ReplaceMulti, ReturnsTheEngineStatusAndChangesNothingItShouldNot)
{
    const std::u16string text = u"cat 7\ndog";
    struct CCase {
        const char* name;
        std::vector<CItem> items;
        bool readOnly;
        ov::HRESULT status;
        int64_t count;
        const char16_t* after;
    };
    // A read-only document gives status 0 and a count of 0, just like a batch without a match. An
    // expression that does not compile is still reported there, so the items are checked for such
    // a document too.
    const CCase cases[] = {
        {"something replaced", {{u"cat", u"lion", 0}}, false, 0, 1, u"lion 7\ndog"},
        {"no match", {{u"bird", u"x", 0}}, false, 0, 0, u"cat 7\ndog"},
        {"read-only", {{u"cat", u"lion", 0}}, true, 0, 0, u"cat 7\ndog"},
        {"read-only, a bad item", {{u"(", u"x", Regex}}, true, BadRegex, 0, u"cat 7\ndog"},
    };
    for (const CCase& k : cases) {
        SCOPED_TRACE(k.name);
        CLoaded d = Load(text);
        CBasicDoc& doc = *d.doc;
        doc.m_bReadOnly = k.readOnly ? 1 : 0;
        int64_t replaced = -1;
        EXPECT_EQ(doc.ReplaceMulti(k.items, 0, &replaced), k.status);
        EXPECT_EQ(replaced, k.count);
        EXPECT_EQ(Narrow(doc.GetText()), Narrow(k.after));
        EXPECT_EQ(doc.IsUndoEmpty(), k.count == 0);
        EXPECT_EQ(bool(doc.m_bModified), k.count > 0);
    }
}

// CSel takes the lines first and then the columns, each as start, end and caret. The caret is put
// at the end b, so b is given twice.
CSel MakeSel(CPointU a, CPointU b)
{
    return CSel{a.y, b.y, b.y, int32_t(a.x), int32_t(b.x), int32_t(b.x), 0};
}

// Writes each selection as start-end^caret, for example (1,0)-(4,1)^(4,1), so that a difference
// can be read in the failure message.
std::string SelsText(const std::vector<CSel>& sels)
{
    std::string out;
    for (const CSel& s : sels)
        out += (out.empty() ? "" : " ") + Pos({s.m_nStartPos, s.m_nStartLine}) + "-" +
               Pos({s.m_nEndPos, s.m_nEndLine}) + "^" + Pos({s.m_nCaretPos, s.m_nCaretLine});
    return out;
}

TEST(ReplaceMulti, UndoGivesBackTheCaretAndSelectionsTheCallerRecorded)
{
    const std::u16string text = u"ab cat\ncat dog\nend";
    const std::vector<CItem> items = {{u"cat", u"lion", 0}, {u"dog", u"", 0}};
    for (EDocStorage storage : {EDocStorage::Memory, EDocStorage::Utf16File, EDocStorage::Utf8File}) {
        SCOPED_TRACE(DocStorageName(storage));
        CLoaded d = Load(text, storage);
        CBasicDoc& doc = *d.doc;
        const std::vector<CSel> sels{MakeSel({1, 0}, {4, 1}), MakeSel({0, 2}, {2, 2})};
        const CPointU caret{4, 1}, selStart{1, 0}, selEnd{4, 1};
        // The caller's command: one undo step that begins with the caret and selections.
        CEditState& state = doc.GetEditState();
        // Both fields are set before the caret record is saved, so that this record opens the
        // group and the replacements join it. Set later, the record would not belong to the same
        // step.
        state.m_nCombineUndo = 2;
        state.m_bNewUndoGroup = true;
        doc.SaveHistoryCaretPos(0, caret, selStart, selEnd, 0, &sels);
        int64_t replaced = 0;
        ASSERT_EQ(doc.ReplaceMulti(items, 0, &replaced), 0);
        // The caller ends its combining once the replace is done and before the Undo.
        state.m_nCombineUndo = 0;
        EXPECT_EQ(replaced, 3);
        ASSERT_EQ(Narrow(doc.GetText()), Narrow(u"ab lion\nlion \nend"));

        CPointU c{-1, -1}, s{-1, -1}, e{-1, -1};
        bool f20 = false, f28 = false, f29 = false, refresh = false, f30 = false, f31 = false, cell = false;
        std::vector<CSel>* back = nullptr;
        ASSERT_TRUE(doc.UndoRedo(c, false, s, e, f20, f28, back, false, f29, false, refresh, f30, f31, cell));
        // Copied before the vector is deleted. A null pointer becomes an empty list, which then
        // fails the comparison below.
        const std::vector<CSel> selsBack = back ? *back : std::vector<CSel>{};
        delete back;
        EXPECT_EQ(Narrow(doc.GetText()), Narrow(text));
        EXPECT_EQ(Pos(c), Pos(caret));
        EXPECT_EQ(Pos(s), Pos(selStart));
        EXPECT_EQ(Pos(e), Pos(selEnd));
        EXPECT_EQ(SelsText(selsBack), SelsText(sels));
        EXPECT_TRUE(doc.IsUndoEmpty()) << "one step: the caret record and the replacements";
    }
}

// ---- Faults -----------------------------------------------------------------------------

/// A host progress object that tells whether it was started, and refuses every report when
/// asked to cancel, or every report after its gate was closed.
class CWatchProgress : public CDocProgress {
public:
    // Reports and the waiting worker run on different threads, so the counter and the gate are
    // touched only under the mutex. A refused report is counted and passed to the base class like
    // any other; only the result differs. m_bRefuse is read outside the lock, so set it before the
    // search starts.
    bool ReportPos(int64_t pos, int64_t total, bool usePart) override
    {
        bool refuse = m_bRefuse;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            ++m_nReports;
            refuse = refuse || m_bGateClosed;
        }
        m_cv.notify_all();
        CDocProgress::ReportPos(pos, total, usePart);
        return !refuse;
    }
    /// Closes the gate and waits for the next report, which is refused.
    void CloseGateAndWaitForARefusal()
    {
        // The gate is closed and the count read under one lock, so any report counted after that
        // has seen the closed gate and was refused. The wait gives the lock back, and its
        // condition guards against waking without a report. Call this only while another thread
        // still reports, or it waits forever.
        std::unique_lock<std::mutex> lock(m_mutex);
        m_bGateClosed = true;
        const int seen = m_nReports;
        m_cv.wait(lock, [&] { return m_nReports > seen; });
    }
    // Tells a start from the changed interval, so the test must first set m_nInterval to
    // Untouched.
    bool Started() const { return m_nInterval != Untouched; }
    static constexpr int32_t Untouched = -77;
    bool m_bRefuse = false;

private:
    bool m_bGateClosed = false;
    int m_nReports = 0;
    std::mutex m_mutex;
    std::condition_variable m_cv;
};

TEST(MultiFaults, RunningOutOfMemoryWhileTheListsAreBuiltSearchesAndReplacesNothing)
{
    const std::u16string text = u"a needle 4\nnn";
    const std::vector<CItem> items = {{u"n+e", u"1", Regex}, {u"needle", u"2", 0}, {u"[1,5]", u"3", Range}};
    // Six texts are kept for a replace, five for a find (no replace text of a plain item).
    for (int64_t failAt = 1; failAt <= 7; ++failAt) {
        for (bool replace : {false, true}) {
            SCOPED_TRACE(testing::Message() << (replace ? "replace" : "find") << ", keep " << failAt << " fails");
            const int64_t liveBefore = LiveRegexCount();
            CLoaded d = Load(text);
            CBasicDoc& doc = *d.doc;
            CWatchProgress progress;
            progress.m_nInterval = CWatchProgress::Untouched;
            doc.m_pProgress = &progress;
            doc.m_nMultiKeepFailAtForTest = failAt;
            // At 6 a replace still fails while a find already succeeds; at 7 both get through,
            // which shows that the failure comes from the chosen keep alone.
            const bool fails = failAt <= (replace ? 6 : 5);
            if (replace) {
                int64_t replaced = -1;
                const ov::HRESULT status = doc.ReplaceMulti(items, 0, &replaced);
                EXPECT_EQ(status, fails ? ov::E_OUTOFMEMORY : 0);
                // The two are the match at column 2 and the 4, which lies in 1 to 5. The second
                // line has no e after its nn, so the expression finds nothing there.
                EXPECT_EQ(replaced, fails ? 0 : 2);
            } else {
                CPointU s{-1, -1}, e{-1, -1};
                EXPECT_EQ(doc.FindMulti(items, ovFindNext, {0, 0}, s, e), fails ? ov::E_OUTOFMEMORY : 0);
                EXPECT_EQ(Pos(s), fails ? "(-1,-1)" : "(2,0)");
            }
            EXPECT_EQ(progress.Started(), !fails) << "no search runs after the failure";
            if (fails) {
                EXPECT_EQ(Narrow(doc.GetText()), Narrow(text));
                EXPECT_TRUE(doc.IsUndoEmpty());
                EXPECT_FALSE(doc.m_bModified);
            }
            // The progress object is declared after d and so is destroyed first; the document must
            // let go of it before that. The document itself is then destroyed early, so that the
            // count below is taken without it.
            doc.m_pProgress = nullptr;
            d.doc.reset();
            EXPECT_EQ(LiveRegexCount(), liveBefore);
        }
    }
}

TEST(MultiFaults, ACancelEndsAFindWithTheCancelStatus)
{
    std::u16string text;
    // The text must be long enough for the search to report at least once before it runs out of
    // lines, since only a refused report can cancel it.
    for (int i = 0; i < 70000; ++i)
        text += u"plain line\n";
    CLoaded d = Load(text);
    CBasicDoc& doc = *d.doc;
    CWatchProgress progress;
    progress.m_bRefuse = true;
    doc.m_pProgress = &progress;
    const CFindMultiWorkerRule saved = g_FindMultiWorkerRule;
    g_FindMultiWorkerRule.m_nWorkers = 1;
    CPointU s{}, e{};
    // Neither text occurs in the document, so a search that ignored the cancel would end with
    // status 1 instead.
    EXPECT_EQ(doc.FindMulti({{u"needle", u"", 0}, {u"x+y", u"", Regex}}, ovFindNext, {0, 0}, s, e), ov::E_ABORT);
    EXPECT_EQ(doc.FindMulti({{u"needle", u"", 0}}, ovFindNext | ovFindAround, {0, 0}, s, e), ov::E_ABORT)
        << "a cancel in the first pass makes no second";
    // Only EXPECT checks stand above, which do not leave the test, so the rule is put back in any
    // case.
    g_FindMultiWorkerRule = saved;
    doc.m_pProgress = nullptr;
}

// The hook below is a lambda without captures, so it reaches the progress object through this
// pointer, which must be set before the replace starts.
CWatchProgress* g_pCancel = nullptr;

TEST(MultiFaults, ACancelEndsAReplaceAndOneUndoRestoresWhatWasReplaced)
{
    // Both settings are global and shared with other tests, so they are copied here and put back
    // right after the replace.
    const CFindMultiWorkerRule savedRule = g_FindMultiWorkerRule;
    const CReplaceMultiSeams savedSeams = g_ReplaceMultiSeams;
    g_FindMultiWorkerRule.m_nWorkers = 3;
    g_FindMultiWorkerRule.m_nMinLinesPerWorker = 2;
    g_ReplaceMultiSeams.m_nWaitStepMs = 1;
    CWatchProgress cancel;
    g_pCancel = &cancel;
    // The user cancels once worker 0 has done its line 12; the worker waits there until the
    // refused report told the workers to stop.
    g_ReplaceMultiSeams.m_pfnRangeDone = [](const CFindMultiData& data, int32_t worker, int64_t line) {
        if (worker == 0 && line == 12) {
            g_pCancel->CloseGateAndWaitForARefusal();
            while (!data.m_bStop.load())
                std::this_thread::yield();
        }
    };
    std::u16string text;
    for (int i = 0; i < 60; ++i)
        text += i ? u"\naa" : u"aa";
    CLoaded d = Load(text);
    CBasicDoc& doc = *d.doc;
    doc.m_pProgress = &cancel;
    int64_t replaced = 0;
    EXPECT_EQ(doc.ReplaceMulti({{u"a", u"b", Case}}, 0, &replaced), ov::E_ABORT);
    // Put back before the checks, since the ASSERT further down could leave the test early.
    g_ReplaceMultiSeams = savedSeams;
    g_FindMultiWorkerRule = savedRule;
    doc.m_pProgress = nullptr;
    // A cancelled replace still reports what it did and keeps it in the text. How much the other
    // two workers had done may differ from run to run, so only a count above 0 is asked for.
    EXPECT_GT(replaced, 0);
    EXPECT_EQ(Narrow(doc.GetLineText(12)), "bb");
    EXPECT_EQ(Narrow(doc.GetLineText(57)), "aa") << "worker 0 stopped after line 12";
    // The lines rewritten before the cancel, by whichever worker, must form one undo step.
    ASSERT_TRUE(Undo(doc, false));
    EXPECT_EQ(Narrow(doc.GetText()), Narrow(text));
}

}  // namespace
