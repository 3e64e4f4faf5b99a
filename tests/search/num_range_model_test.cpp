// The number-range matcher against the plain reference of num_range_model.h: seeded
// lines mixing numbers, separators, signs, exponents, addresses and dates; from every
// position, the first match forward and the last match backward agree.

#include "core/search/num_range_match.h"
#include "tests/search/num_range_model.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>

namespace {

// The test parameter steers three choices: which pieces Line writes, which flags Range sets and
// which reference functions give the expected answer. Real has no flag of its own; Range only
// leaves m_bInteger and both address flags false for it.
enum class EKind { Integer, Real, IPv4, IPv6, Date };

std::string KindName(EKind k)
{
    // Indexed by the enum value, so the order must follow EKind. The names become part of the test
    // names, where gtest accepts only letters, digits and underscores.
    static const char* const Names[] = {"Integer", "Real", "IPv4", "IPv6", "Date"};
    return Names[int(k)];
}

// Line and Range draw from one generator, so a seed fixes both only while the order of draws stays
// the same: an added or moved draw changes what follows it. Another standard library may also map
// the same seed to other numbers, because uniform_int_distribution is not specified exactly.
class CLineMaker {
public:
    explicit CLineMaker(uint32_t seed) : m_rng(seed) {}
    // Both ends are included, so Int(0, 99) has 100 outcomes and Chance(30) holds for 0 to 29.
    int Int(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(m_rng); }
    bool Chance(int percent) { return Int(0, 99) < percent; }

    std::u16string Digits(int n)
    {
        std::u16string out;
        for (int i = 0; i < n; ++i)
            out.push_back(char16_t(u'0' + Int(0, 9)));
        return out;
    }

    // Joins 0 to 10 pieces with nothing forced between them, so neighbours can merge: "12"
    // followed by "-3" gives "12-3". The line can be empty.
    std::u16string Line(EKind kind)
    {
        static const char16_t* const Pieces[] = {u" ", u".", u",", u"-", u"+", u"e", u":", u"::", u"x",
                                                 u"a", u"f", u"E", u"$", u"kg", u"0", u"\u00e9", u"\uff11", u"\u4e9c-"};
        std::u16string s;
        for (int k = Int(0, 10); k > 0; --k) {
            // For dates, half of the draws are forced to case 5 and the other half still reach it
            // one time in seven, so about 57% of the pieces are dates.
            const int piece = kind == EKind::Date && Chance(50) ? 5 : Int(0, 6);
            switch (piece) {
            case 0:
            case 1:
                // INT64_MAX has 19 digits, so runs of up to 22 digits also give numbers that do
                // not fit in 64 bits.
                s += Digits(Int(1, Chance(10) ? 22 : 4));
                break;
            case 2:
                s += Pieces[Int(0, int(std::size(Pieces)) - 1)];
                break;
            case 3:
                if (Chance(60))
                    s += u' ';
                if (kind == EKind::IPv4) {
                    // Mostly well-formed parts, some with a leading zero or too large.
                    for (int part = 0; part < 4; ++part) {
                        // All four parts are at most 255 and free of an added zero with a chance
                        // of (0.9 * 0.95)^4, about 53%, so good and bad addresses are both
                        // frequent.
                        const int v = Chance(90) ? Int(0, 255) : Int(256, 999);
                        const std::string t = (Chance(5) ? "0" : "") + std::to_string(v);
                        s += std::u16string(t.begin(), t.end()) + (part < 3 ? u"." : u"");
                    }
                    s += Chance(60) ? u" " : u"";
                } else
                    s += Digits(Int(1, 3)) + u"." + Digits(Int(1, 3));
                break;
            case 4:
                if (Chance(60))
                    s += u' ';
                if (kind == EKind::IPv6) {
                    // Compressed, full and broken forms: "12:34" and "a:b:c" have too few groups,
                    // and "1::2::3" uses "::" twice, which the IPv6 notation does not allow.
                    static const char16_t* const Six[] = {u"2001:db8::1", u"::1", u"1:2:3:4:5:6:7:8", u"fe80::",
                                                          u"12:34", u"1::2::3", u"a:b:c", u"0:0:0:1::2"};
                    s += Six[Int(0, int(std::size(Six)) - 1)];
                    s += Chance(60) ? u" " : u"";
                } else {
                    s += Digits(Int(1, 2)) + u"e" + (Chance(50) ? u"-" : u"") + Digits(1);
                }
                break;
            case 5:
                if (kind == EKind::Date) {
                    // Dates (some impossible), with or without time and milliseconds.
                    static const char16_t* const Dates[] = {u"2026-03-05",          u"2026-02-29",
                                                            u"2024-02-29 23:59:59", u"2026-3-5",
                                                            u"2026-03-31 12:00:00.250", u"2026-13-01",
                                                            u"5/3/26",              u"31/12/99 ",
                                                            u"2026-03-05 24:00:00", u"12026-03-05"};
                    // 2026 is no leap year but 2024 is, so only one of the two 29 February entries
                    // exists. In "12026-03-05" a well-formed date directly follows a digit.
                    s += Dates[Int(0, int(std::size(Dates)) - 1)];
                } else {
                    // Two to four digits after the comma give both a proper group of three,
                    // "1,234", and wrong sizes such as "1,23", for ranges with and without
                    // m_chGroup.
                    s += Digits(1) + u"," + Digits(Int(2, 4));
                }
                break;
            default:
                s += u"-" + Digits(Int(1, 3));
                break;
            }
        }
        return s;
    }

    // For dates this also fills m_notations, which the test hands to the reference, so it must run
    // before the date comparisons.
    CNumRange Range(EKind kind)
    {
        CNumRange r;
        r.m_bInteger = kind == EKind::Integer;
        r.m_bIPv4 = kind == EKind::IPv4;
        r.m_bIPv6 = kind == EKind::IPv6;
        if (Chance(30))
            r.m_chGroup = u',';
        if (Chance(15))
            r.m_sPrefix = Chance(50) ? u"$" : u"x";
        if (Chance(15))
            r.m_sSuffix = Chance(50) ? u"kg" : u" ";
        r.m_bMatchCase = Chance(50);
        if (Chance(20)) {
            r.m_nStep = Int(2, 5);
            // The lowest base tries the extreme of the distance from the base: 0 - INT64_MIN is
            // already larger than INT64_MAX.
            r.m_nStepBase = Chance(20) ? INT64_MIN : Int(-10, 10);
        }
        const double lo = Chance(20) ? -1e30 : Int(-500, 500) / (Chance(50) ? 1.0 : 10.0);
        // The upper bound is never below the lower one. After a lower bound of -1e30, adding at
        // most 1000 is lost in rounding, so both bounds are then the same double.
        const double hi = Chance(20) ? 1e30 : lo + Int(0, 1000) / (Chance(50) ? 1.0 : 10.0);
        r.SetRealBounds(lo, Chance(70), hi, Chance(70));
        const uint32_t a = uint32_t(Int(0, 255)) << 24;
        r.m_nIPv4Min = Chance(50) ? 0 : a;
        // The unsigned sum can wrap: 0xFF000000 + 0x40000000 gives 0x3F000000, a maximum below a
        // minimum of 0xFF000000.
        r.m_nIPv4Max = Chance(50) ? UINT32_MAX : a + uint32_t(Int(0, 1 << 30));
        r.m_nIPv4Base = Chance(20) ? UINT32_MAX : r.m_nIPv4Min;
        // The constant is the upper half of "2001:db8::1" from Line, so a range narrowed to it on
        // both sides still has something to match.
        r.m_nIPv6MinHi = Chance(50) ? 0 : 0x20010db800000000ull;
        r.m_nIPv6MaxHi = Chance(50) ? UINT64_MAX : 0x20010db800000000ull;
        r.m_nIPv6MaxLo = UINT64_MAX;
        if (kind == EKind::Date) {
            r.m_bInteger = false;
            r.m_bDate = true;
            m_notations = Chance(50) ? std::vector<std::string>{"yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd"}
                                     : std::vector<std::string>{"d/M/yy", "yyyy-M-d"};
            // The formats are added in the order of m_notations, so the matcher and the reference
            // are given the same list in the same order.
            for (const std::string& n : m_notations) {
                CDateFormat format;
                EXPECT_TRUE(format.Init(std::u16string(n.begin(), n.end()))) << n;
                r.m_aDateFormats.push_back(format);
            }
            // Both months used below, March and December, have 31 days, so the days exist. As the
            // upper day is not before the lower one and ends at 12:00, the minimum never comes
            // after the maximum.
            const int lo = Int(1, 28), hi = Int(lo, 31);
            r.m_dateMin = ov_date_time{uint16_t(Chance(80) ? 2026 : 1999), 3, 0, uint16_t(lo), 0, 0, 0,
                                       uint16_t(Chance(50) ? 1000 : 0)};
            r.m_dateMax = ov_date_time{2026, uint16_t(Chance(70) ? 3 : 12), 0, uint16_t(hi), 12, 0, 0,
                                       uint16_t(Chance(50) ? 1000 : 250)};
        }
        return r;
    }

    std::vector<std::string> m_notations;

private:
    std::mt19937 m_rng;
};

// Cuts each unit to one char, so text outside ASCII is garbled. Only failure messages use it.
std::string Dump(const std::u16string& s)
{
    return std::string(s.begin(), s.end());
}

class NumRangeModel : public testing::TestWithParam<EKind> {};

TEST_P(NumRangeModel, FirstForwardAndLastBackwardFromEveryPosition)
{
    const EKind kind = GetParam();
    int hits = 0, backHits = 0;
    for (uint32_t seed = 1; seed <= 1500; ++seed) {
        // The kind is below 7, so no two pairs of seed and kind share a generator seed: seed 1
        // uses 7 to 11 and seed 2 starts at 14.
        CLineMaker maker(seed * 7 + uint32_t(kind));
        const std::u16string line = maker.Line(kind);
        const CNumRange range = maker.Range(kind);
        const size_t n = line.size();
        // An exact block: a read past the line is caught by the address sanitizer.
        std::unique_ptr<char16_t[]> block(new char16_t[n + 1]);
        std::copy(line.begin(), line.end(), block.get());
        const char16_t* p = block.get();
        // The second limit may cut the line inside a number, leaving units behind the end of the
        // searched text. Positions run up to and including the limit, so an empty rest is tried
        // too, and a limit of 0 still gives one round.
        for (size_t limit : {n, size_t(maker.Int(0, int(n)))}) {
            for (size_t from = 0; from <= limit; ++from) {
                const char16_t* m[2] = {nullptr, nullptr};
                const bool got = FindNumRangeInString(p + from, p, p + limit, range, m);
                const auto want = kind == EKind::Date
                                      ? num_range_model::FirstDate(line, from, limit, range, maker.m_notations)
                                      : num_range_model::First(line, from, limit, range);
                // A failed ASSERT leaves the test, so below this line want holds a match whenever
                // got is true.
                ASSERT_EQ(got, want.has_value()) << "forward seed " << seed << " from " << from << " limit " << limit
                                                 << " \"" << Dump(line) << "\"";
                hits += got ? 1 : 0;
                if (got) {
                    ASSERT_EQ(size_t(m[0] - p), want->first) << "forward seed " << seed << " from " << from;
                    ASSERT_EQ(size_t(m[1] - p), want->last) << "forward seed " << seed << " from " << from;
                }
                // m still holds the forward match here; it is read again only after gotBack is
                // true.
                const bool gotBack = FindNumRangeInStringBackward(p + from, p, p + limit, range, m);
                const auto wantBack = kind == EKind::Date
                                          ? num_range_model::LastDate(line, from, limit, range, maker.m_notations)
                                          : num_range_model::Last(line, 0, from, limit, range);
                ASSERT_EQ(gotBack, wantBack.has_value()) << "backward seed " << seed << " from " << from << " limit "
                                                         << limit << " \"" << Dump(line) << "\"";
                backHits += gotBack ? 1 : 0;
                if (gotBack) {
                    ASSERT_EQ(size_t(m[0] - p), wantBack->first) << "backward seed " << seed << " from " << from;
                    ASSERT_EQ(size_t(m[1] - p), wantBack->last) << "backward seed " << seed << " from " << from;
                }
            }
        }
    }
    // The seeds give matches in both directions, not only empty answers.
    EXPECT_GT(hits, 1000) << hits;
    // Each kind runs as its own test with counters starting at 0, so a kind that never matches
    // cannot hide behind the others.
    EXPECT_GT(backHits, 1000) << backHits;
}

INSTANTIATE_TEST_SUITE_P(Kinds, NumRangeModel, testing::Values(EKind::Integer, EKind::Real, EKind::IPv4, EKind::IPv6, EKind::Date),
                         [](const testing::TestParamInfo<EKind>& info) { return KindName(info.param); });

}  // namespace
