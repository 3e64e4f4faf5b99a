// Number-range find from the range text on: `SetupFind` parses the expression and
// `FindStringLogical` steps through the document with it, in every line storage, over
// seeded lines of integers, IPv4 addresses, dates and words; the matches are those a
// reference computes from the values it wrote. Also the sort's date format read from
// "host.sortDateFormat" and a sort by date of seeded lines.

#include "core/document/find/find_setup.h"

#include "core/runtime/host/host_settings.h"
#include "core/runtime/psort/sort_list.h"
#include "core/search/num_range.h"
#include "tests/document/find/find_model.h"
#include "tests/support/document/doc_storage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace {

using find_model::CFindDoc;

// Checks range search and date sorting against answers worked out from generated values, without
// parsing any text on the reference side. Each item carries its text and its value, so the wanted
// hits are recorded while the lines are being built. The find test then fills a document and steps
// from match to match until the search reports no more. The sort test changes a global host
// setting under a guard, orders its own date keys and compares the two orders.
std::u16string Wide(const std::string& s)
{
    return std::u16string(s.begin(), s.end());
}

// Each non-ASCII unit becomes one '?', which is enough for the trace label this feeds.
std::string Narrow(const std::u16string& s)
{
    std::string out;
    for (char16_t c : s)
        out += c < 0x80 ? char(c) : '?';
    return out;
}

/// One match: line, first and end column in UTF-16 units.
using CHit = std::tuple<int64_t, int64_t, int64_t>;

// The value means something different for each kind, so a predicate has to test the kind first: an
// address starting with 150 would otherwise pass for an integer in [100,200].
struct CItem {
    enum EKind { Integer, Address, Date, Word } kind;
    int value;  // the integer, the first octet, or yyyymmdd
    std::u16string text;
};

CItem MakeItem(std::mt19937& rng)
{
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    switch (pick(0, 3)) {
    case 0: {
        // About a quarter of the integers come from 90 to 210, on both sides of the bounds 100 and
        // 200. Drawn from 0 to 999999 alone, only about one in 10,000 would match.
        const int v = pick(0, 3) == 0 ? pick(90, 210) : pick(0, 999999);
        return {CItem::Integer, v, Wide(std::to_string(v))};
    }
    case 1: {
        const int first = pick(0, 1) ? 10 : pick(1, 250);
        // C++ leaves the order of these three draws open, so the later octets can differ between
        // compilers. The reference looks only at the first octet, which is already fixed.
        return {CItem::Address, first,
                Wide(std::to_string(first) + "." + std::to_string(pick(0, 255)) + "." + std::to_string(pick(0, 255)) +
                     "." + std::to_string(pick(0, 255)))};
    }
    case 2: {
        // Days stop at 28 so that every month and year gives a valid date.
        const int y = pick(2019, 2022), m = pick(1, 12), d = pick(1, 28);
        char text[16];
        std::snprintf(text, sizeof text, "%04d/%02d/%02d", y, m, d);
        // Packing year, month and day makes integer order equal date order: 2020/03/01 becomes
        // 20200301.
        return {CItem::Date, y * 10000 + m * 100 + d, Wide(text)};
    }
    default: {
        static const char16_t* const Words[] = {u"alpha", u"\u00E9t\u00E9", u"x-ray", u"\u4E2D\u6587", u"id"};
        return {CItem::Word, 0, Words[pick(0, 4)]};
    }
    }
}

struct CExpression {
    const char16_t* text;
    bool (*wanted)(const CItem&);
};

// Both ends of a range count as inside. For the /8 network the first octet alone decides.
const CExpression Expressions[] = {
    {u"[100,200]", [](const CItem& i) { return i.kind == CItem::Integer && i.value >= 100 && i.value <= 200; }},
    {u"10.0.0.0/8", [](const CItem& i) { return i.kind == CItem::Address && i.value == 10; }},
    {u"[2020/03/01,2021/06/30 \"yyyy/MM/dd\"]",
     [](const CItem& i) { return i.kind == CItem::Date && i.value >= 20200301 && i.value <= 20210630; }},
};

class FindNumRangeSetupTest : public testing::TestWithParam<EDocStorage> {};

TEST_P(FindNumRangeSetupTest, FindsWhatTheReferenceFinds)
{
    std::mt19937 rng(150);
    std::u16string text;
    std::vector<CHit> want[std::size(Expressions)];
    const int64_t lines = 400;
    for (int64_t y = 0; y < lines; ++y) {
        std::u16string line;
        for (int k = std::uniform_int_distribution<int>(0, 6)(rng); k > 0; --k) {
            if (!line.empty())
                line += u' ';
            const CItem item = MakeItem(rng);
            // Runs before the item is appended, so the line's length is the start column: "150"
            // after "alpha " gives columns 6 to 9.
            for (size_t e = 0; e < std::size(Expressions); ++e)
                if (Expressions[e].wanted(item))
                    want[e].emplace_back(y, int64_t(line.size()), int64_t(line.size() + item.text.size()));
            line += item.text;
        }
        // The last line gets no break, which would otherwise add an empty line to the document.
        text += line + (y + 1 < lines ? u"\r\n" : u"");
    }
    CFindDoc doc;
    std::unique_ptr<CTempTestFile> file;
    ASSERT_TRUE(FillDocument(doc, GetParam(), text, file));
    for (size_t e = 0; e < std::size(Expressions); ++e) {
        const std::u16string expression = Expressions[e].text;
        SCOPED_TRACE(Narrow(expression));
        const uint64_t flags = ovExFindNumberRange | ovFindNext;
        CFindSetup setup;
        ASSERT_EQ(uint32_t(doc.SetupFind(expression.c_str(), flags, setup)), 0u);
        ASSERT_NE(setup.m_pRange, nullptr);
        std::vector<CHit> got;
        CPointU start{0, 0};
        bool skip = false;
        // Allows one round per wanted match plus the one that ends with status 1. A search that
        // keeps returning matches therefore stops with one hit too many and fails the comparison.
        for (size_t guard = 0; guard <= want[e].size(); ++guard) {
            CPointU fs{-1, -1}, fe{-1, -1};
            std::u16string replaced;
            const uint32_t status =
                uint32_t(doc.FindStringLogical(setup.m_strPattern.c_str(), start, fs, fe, skip, flags, replaced, nullptr,
                                               setup.m_pRange, nullptr, setup.m_nLines, false, false, nullptr, nullptr,
                                               0, nullptr));
            if (status == 1)
                break;
            ASSERT_EQ(status, 0u);
            ASSERT_EQ(fs.y, fe.y);
            got.emplace_back(fs.y, fs.x, fe.x);
            // The next search begins at the match just found, so skip has to be set to move past
            // it. It is false at first so that a match at 0,0 counts.
            start = fs;
            skip = true;
        }
        EXPECT_EQ(got, want[e]);
        // Keeps the test from passing on nearly empty lists.
        EXPECT_GT(want[e].size(), 20u);
    }
}

INSTANTIATE_TEST_SUITE_P(Storages, FindNumRangeSetupTest, testing::ValuesIn(AllDocStorages),
                         [](const testing::TestParamInfo<EDocStorage>& info) { return DocStorageId(info.param); });

// Has to be constructed before the setting is changed, since it saves the value at that moment.
// The destructor also runs when an ASSERT returns early.
struct CSortDateGuard {
    std::u16string saved = g_HostSettings.m_sSortDateFormat;
    ~CSortDateGuard() { g_HostSettings.m_sSortDateFormat = saved; }
};

TEST(SortDateFormatSetting, ReadsDatesByTheSettingAndSortsByThem)
{
    CSortDateGuard guard;
    g_HostSettings.m_sSortDateFormat = u"yyyy/MM/dd";
    CNumRange* range = CreateSortDateFormat();
    ASSERT_NE(range, nullptr);
    EXPECT_TRUE(range->m_bDate);
    EXPECT_TRUE(range->m_bMatchCase);
    ASSERT_EQ(range->m_aDateFormats.size(), 1u);
    // Seeded lines with a date somewhere in them; the reference orders them by the date
    // they hold (lines without one first, as a date of no value), keeping equal ones in
    // their order.
    std::mt19937 rng(3);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    std::vector<std::u16string> lines;
    std::vector<std::pair<int, int>> keys;  // date as yyyymmdd (0: none), position
    for (int i = 0; i < 300; ++i) {
        char date[16];
        const int y = pick(1990, 2030), m = pick(1, 12), d = pick(1, 28);
        std::snprintf(date, sizeof date, "%04d/%02d/%02d", y, m, d);
        const bool has = pick(0, 9) != 0;
        lines.push_back(u"row " + Wide(std::to_string(i)) + u" " + (has ? Wide(date) : u"none") + u" end");
        // Key 0 sorts ahead of every real date, the smallest of which is 19900101.
        keys.emplace_back(has ? y * 10000 + m * 100 + d : 0, i);
    }
    std::stable_sort(keys.begin(), keys.end(), [](auto a, auto b) { return a.first < b.first; });
    std::vector<const char16_t*> input, result;
    // These pointers refer to the strings in lines, which must stay unchanged while input and
    // result are in use.
    for (const std::u16string& line : lines)
        input.push_back(line.c_str());
    CSortKeyBuf buffer;
    CSortTextHeap* heap = nullptr;
    constexpr unsigned Ascending = 0x80000000u, Stable = 0x2000000;
    SortSplitStringsHost(result, input, SortListByType | SortTypeDate | Ascending | Stable, u"en-US", buffer, heap,
                         u"en-US", range);
    ASSERT_EQ(result.size(), lines.size());
    for (size_t i = 0; i < keys.size(); ++i) {
        if (keys[i].first == 0)
            continue;  // lines without a date may come in any order among themselves
        // Compares pointers, not text, so the sort has to hand back the same pointers it was
        // given.
        EXPECT_EQ(result[i], input[size_t(keys[i].second)]) << i;
    }
    for (const char16_t* line : input) {
        const char16_t* match[2] = {nullptr, nullptr};
        ov::CLocalTime time{};
        const std::u16string s = line;
        // A date must be found exactly in those lines that lack the word "none".
        EXPECT_EQ(FindNumRangeDateForward(line, line, line + s.size(), *range, match, time) != 0,
                  s.find(u"none") == std::u16string::npos);
    }
    delete heap;
    DeleteNumRange(range);
    g_HostSettings.m_sSortDateFormat = u"not a format";
    EXPECT_EQ(CreateSortDateFormat(), nullptr);
}

}  // namespace
