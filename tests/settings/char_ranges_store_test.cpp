/*
 * Checks that character ranges pass through the settings store as three parallel arrays of
 * minimums, maximums and property names, and that a load replaces the caller's list only when all
 * three are present with equal lengths. Tests compare ranges by their stored values through
 * ValuesOf, and call Match to see that the matching, which is not stored, was computed again from
 * those values. The last tests cover MakeStrCharRange, which builds a range from UTF-16 names and,
 * unlike the loader, limits their length.
 */
#include "core/settings/char_ranges_store.h"

#include "core/settings/settings_store.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace {

// Holds just the three stored values of a range, giving the tests plain equality and readable
// failure output.
struct CRangeValues {
    int32_t nMin;
    int32_t nMax;
    std::string props;

    bool operator==(const CRangeValues&) const = default;
};

// GoogleTest finds this overload by argument-dependent lookup and uses it in failure messages.
void PrintTo(const CRangeValues& v, std::ostream* os)
{
    *os << "{" << v.nMin << ", " << v.nMax << ", \"" << v.props << "\"}";
}

std::vector<CRangeValues> ValuesOf(const std::vector<CCharRange>& ranges)
{
    std::vector<CRangeValues> values;
    for (const CCharRange& r : ranges)
        values.push_back({r.m_nMin, r.m_nMax, r.m_sProps});
    return values;
}

// Compares each kind of value separately, so a key stored under another kind counts as a
// difference.
bool SameContents(const ov::CMemorySettings& a, const ov::CMemorySettings& b)
{
    return a.Ints() == b.Ints() && a.Strings() == b.Strings() && a.IntArrays() == b.IntArrays()
        && a.StringArrays() == b.StringArrays();
}

// The same single range in two forms: PreviousList is put in before a load, Previous is what a
// refused load must leave. Change both together.
const std::vector<CCharRange> PreviousList = {CCharRange(0x30, 0x39, "Nd")};
const std::vector<CRangeValues> Previous = {{0x30, 0x39, "Nd"}};

// "fill" is a plain function pointer, so the lambdas in the table cannot capture anything.
// "ranges" is the list expected after the call, whether it loaded or not.
struct CLoadCase {
    const char* name;
    void (*fill)(ov::CMemorySettings& store);
    bool bLoaded;
    std::vector<CRangeValues> ranges;
};

void PrintTo(const CLoadCase& c, std::ostream* os)
{
    *os << c.name;
}

void SetArrays(ov::CMemorySettings& store, std::vector<int64_t> mins, std::vector<int64_t> maxes,
               std::vector<std::u16string> props)
{
    store.SetIntArray("charCheck.min", mins);
    store.SetIntArray("charCheck.max", maxes);
    store.SetStringArray("charCheck.props", props);
}

class CharCheckLoadTest : public testing::TestWithParam<CLoadCase> {};

TEST_P(CharCheckLoadTest, ReplacesTheListOnlyWithThreeArraysOfOneLength)
{
    const CLoadCase& c = GetParam();
    ov::CMemorySettings store;
    c.fill(store);
    // Starting from a filled list exposes both a refused load that clears it and a successful load
    // that appends to it.
    std::vector<CCharRange> ranges = PreviousList;
    EXPECT_EQ(ov::LoadCharCheckRanges(store, ranges), c.bLoaded);
    EXPECT_EQ(ValuesOf(ranges), c.ranges);
}

const CLoadCase LoadCases[] = {
    {"EmptyArrays", [](ov::CMemorySettings& s) { SetArrays(s, {}, {}, {}); }, true, {}},
    {"EmptyListAsSaved", [](ov::CMemorySettings& s) { ov::SaveCharCheckRanges(s, {}); }, true, {}},
    {"LengthsTwoTwoOne", [](ov::CMemorySettings& s) { SetArrays(s, {1, 2}, {3, 4}, {u"Latn"}); }, false, Previous},
    {"LengthsOneTwoTwo", [](ov::CMemorySettings& s) { SetArrays(s, {1}, {3, 4}, {u"", u""}); }, false, Previous},
    {"NoMin",
     [](ov::CMemorySettings& s) {
         // The two arrays that are present have equal lengths, so the absent one alone causes the
         // refusal.
         s.SetIntArray("charCheck.max", {1});
         s.SetStringArray("charCheck.props", {u""});
     },
     false, Previous},
    {"NoMax",
     [](ov::CMemorySettings& s) {
         s.SetIntArray("charCheck.min", {1});
         s.SetStringArray("charCheck.props", {u""});
     },
     false, Previous},
    {"NoProps",
     [](ov::CMemorySettings& s) {
         s.SetIntArray("charCheck.min", {1});
         s.SetIntArray("charCheck.max", {1});
     },
     false, Previous},
    {"PropsAsIntegers",  // the right name in the wrong kind is missing
     [](ov::CMemorySettings& s) {
         s.SetIntArray("charCheck.min", {1});
         s.SetIntArray("charCheck.max", {1});
         s.SetIntArray("charCheck.props", {1});
     },
     false, Previous},
    {"NonAsciiProperty",
     [](ov::CMemorySettings& s) { SetArrays(s, {-1, -1}, {-1, -1}, {u"Latn,\u00C9t", u"\U0001F600"}); }, true,
     {{-1, -1, "Latn,?t"}, {-1, -1, "??"}}},
    {"MinimumLow32Bits",
     [](ov::CMemorySettings& s) {
         SetArrays(s, {(int64_t{1} << 32) + 65, int64_t{1} << 31}, {(int64_t{1} << 33) + 90, -2}, {u"", u"Lu"});
     },
     true, {{65, 90, ""}, {INT32_MIN, -2, "Lu"}}},
    {"LongPropertyTextKeptWhole",  // only fuzzy ranges cut their names (MakeStrCharRange below)
     [](ov::CMemorySettings& s) { SetArrays(s, {-1}, {-1}, {std::u16string(2000, u'L')}); }, true,
     {{-1, -1, std::string(2000, 'L')}}},
};

// The case names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, CharCheckLoadTest, testing::ValuesIn(LoadCases),
                         [](const testing::TestParamInfo<CLoadCase>& info) { return std::string(info.param.name); });

TEST(CharCheckRangesTest, SaveWritesThreeParallelArraysAndLoadComputesTheMatching)
{
    // A null property pointer is saved as an empty string, which keeps the three arrays equally
    // long.
    const std::vector<CCharRange> ranges = {CCharRange(-1, -1, "Grek"), CCharRange(0x41, 0x5A, nullptr),
                                            CCharRange(INT32_MIN, INT32_MAX, "Latn,Lu")};
    ov::CMemorySettings store;
    ov::SaveCharCheckRanges(store, ranges);
    std::vector<int64_t> mins, maxes;
    std::vector<std::u16string> props;
    ASSERT_TRUE(store.GetIntArray("charCheck.min", mins));
    ASSERT_TRUE(store.GetIntArray("charCheck.max", maxes));
    ASSERT_TRUE(store.GetStringArray("charCheck.props", props));
    // The bounds are widened with their sign: -1 is stored as -1, not as 4294967295.
    EXPECT_EQ(mins, (std::vector<int64_t>{-1, 0x41, INT32_MIN}));
    EXPECT_EQ(maxes, (std::vector<int64_t>{-1, 0x5A, INT32_MAX}));
    EXPECT_EQ(props, (std::vector<std::u16string>{u"Grek", u"", u"Latn,Lu"}));

    std::vector<CCharRange> loaded;
    ASSERT_TRUE(ov::LoadCharCheckRanges(store, loaded));
    ASSERT_EQ(loaded.size(), 3u);
    // The first range has bounds of -1 and is decided by its script alone. The third spans all of
    // int32_t, so 'q' fails there because of "Lu", not because of the bounds.
    EXPECT_TRUE(loaded[0].Match(0x03B1));   // Greek alpha
    EXPECT_FALSE(loaded[0].Match(u'a'));
    EXPECT_TRUE(loaded[1].Match(u'Q'));
    EXPECT_FALSE(loaded[1].Match(u'q'));
    EXPECT_TRUE(loaded[2].Match(u'Q'));     // Latin and upper case
    EXPECT_FALSE(loaded[2].Match(u'q'));
}

TEST(CharCheckRangesTest, RandomListsSaveLoadSaveGiveTheSameStore)
{
    static const char* const Props[] = {"", "L", "Latn", "Latn,Grek,Lu", "Hira,Kana", "Nd,Zs", "Zzzz,Cc", "Bogus"};
    // A fixed seed lets a failing round be repeated; the trace below names the round.
    std::mt19937 random(1218);
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        std::vector<CCharRange> ranges;
        // Gives 0 to 5 ranges, so empty lists occur too. The bounds are arbitrary, and a minimum
        // above its maximum must survive unchanged.
        for (uint32_t n = random() % 6; n > 0; --n) {
            ranges.emplace_back(static_cast<int32_t>(random()), static_cast<int32_t>(random()),
                                Props[random() % std::size(Props)]);
        }
        ov::CMemorySettings first;
        ov::SaveCharCheckRanges(first, ranges);
        std::vector<CCharRange> loaded = PreviousList;
        ASSERT_TRUE(ov::LoadCharCheckRanges(first, loaded));
        EXPECT_EQ(ValuesOf(loaded), ValuesOf(ranges));
        // Comparing whole stores also catches a key written in one save and not in the other.
        ov::CMemorySettings second;
        ov::SaveCharCheckRanges(second, loaded);
        EXPECT_TRUE(SameContents(first, second));
    }
}

// ---- MakeStrCharRange ----

TEST(MakeStrCharRangeTest, NarrowsTheNamesAndSetsTheRest)
{
    struct CCase {
        const char* name;
        std::u16string props;  // "\x01" stands for none (a null pointer)
        std::string nExpected;
    };
    // The names keep at most 1185 units. In the last case the U+00E9 is unit 1186, so it is
    // dropped and leaves no "?".
    const CCase cases[] = {
        {"none", u"\x01", ""},
        {"empty", u"", ""},
        {"ascii", u"Latn,Lu", "Latn,Lu"},
        {"non-ASCII", u"Latn,\u00E9,\U0001F600", "Latn,?,??"},
        {"2000 characters", std::u16string(2000, u'L'), std::string(1185, 'L')},
        {"1185 characters", std::u16string(1185, u'x'), std::string(1185, 'x')},
        {"non-ASCII past the limit", std::u16string(1185, u'L') + u"\u00E9", std::string(1185, 'L')},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CStrCharRange range;
        // The two flags differ so that swapping them would show. The null treat-as text must
        // become an empty string.
        MakeStrCharRange(range, 65, 90, c.props == u"\x01" ? nullptr : c.props.c_str(), u"find", nullptr, true,
                         false);
        EXPECT_EQ(range.m_sProps, c.nExpected);
        EXPECT_EQ(range.m_nMin, 65);
        EXPECT_EQ(range.m_nMax, 90);
        EXPECT_EQ(range.m_sFind, u"find");
        EXPECT_EQ(range.m_sTreatAs, u"");
        EXPECT_TRUE(range.m_bCharRange);
        EXPECT_FALSE(range.m_bEnabled);
    }
}

TEST(MakeStrCharRangeTest, TheNamesDecideTheMatching)
{
    CStrCharRange greek;
    MakeStrCharRange(greek, -1, -1, u"Grek", nullptr, u"g", true, true);
    EXPECT_TRUE(greek.m_bScriptExist);
    EXPECT_TRUE(greek.Match(0x03B1));
    EXPECT_FALSE(greek.Match(u'a'));

    // With bounds of -1 and no names nothing restricts the range, so it matches 'a', which the
    // Greek range refused.
    CStrCharRange any;
    MakeStrCharRange(any, -1, -1, u"", nullptr, nullptr, true, true);
    EXPECT_FALSE(any.m_bScriptExist);
    EXPECT_FALSE(any.m_bGCExist);
    EXPECT_TRUE(any.Match(u'a'));
}

}  // namespace
