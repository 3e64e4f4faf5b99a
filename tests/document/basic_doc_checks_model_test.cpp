// Seeded model checks of the emoji sequences and of the character checks before saving,
// against references written out plainly: the emoji bases are the code points Unicode's
// emoji data (ICU's Emoji property) gives, the sequence rules (presentation selectors and
// the keycap, skin tones, tag runs closed by the cancel tag, flags of two regional
// indicators, chains joined by U+200D) are written from their rules, and the checks
// (invisible characters outside emoji sequences, control characters, units outside the
// Basic Multilingual Plane, user ranges) walk each line in their order.
#include "core/document/basic_doc.h"

#include "core/document/layout/char_cluster.h"
#include "core/runtime/config/config_core.h"
#include "tests/support/document/basic_doc_doubles.h"

#include <unicode/uchar.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

// ---- the reference -------------------------------------------------------------------------

/// Whether Unicode's emoji data gives the code point the Emoji property. The editor's
/// tables are those of Unicode 15.0, so code points a later version assigned count as none
/// (the machine's ICU may be newer).
bool UnicodeEmoji(uint32_t cp)
{
    UVersionInfo age;
    u_charAge(UChar32(cp), age);
    if (age[0] > 15 || (age[0] == 15 && age[1] > 0))
        return false;
    return u_hasBinaryProperty(UChar32(cp), UCHAR_EMOJI) != 0;
}

/// The code point at i of s[0, n) and its units (a lone surrogate is one unit), 0 past n.
uint32_t PointAt(const std::u16string& s, size_t i, size_t n, size_t& units)
{
    units = 1;
    if (i >= n)
        return 0;
    const char16_t c = s[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
        units = 2;
        return 0x10000 + ((uint32_t(c) - 0xD800) << 10) + (uint32_t(s[i + 1]) - 0xDC00);
    }
    return c;
}

/// Whether an emoji sequence may start with this code point (units: how it is written).
bool RefBase(uint32_t cp, size_t units)
{
    if (units == 2)
        return cp >= 0x1F004 && UnicodeEmoji(cp);
    if (cp >= 0xD800 && cp <= 0xDFFF)
        return false;  // a lone surrogate starts nothing
    if ((cp >= u'0' && cp <= u'9') || cp == u'#' || cp == u'*' || cp == 0xA9 || cp == 0xAE)
        return true;
    return cp >= 0x203C && cp <= 0x3299 && UnicodeEmoji(cp);
}

/// End of one emoji (base and its modifiers) at i, or -1. withEnd: the text's end is
/// known (tags may join); otherwise its NUL bounds it and tags never join.
long RefSequenceEnd(const std::u16string& s, size_t i, size_t n, bool withEnd)
{
    size_t units;
    const uint32_t base = PointAt(s, i, n, units);
    if (i >= n || !RefBase(base, units))
        return -1;
    size_t q = i + units;
    if (q < n && (s[q] == 0xFE0E || s[q] == 0xFE0F)) {
        ++q;
        if (q < n && s[q] == 0x20E3)
            ++q;
        return long(q);
    }
    const uint32_t next = PointAt(s, q, n, units);
    if (next >= 0x1F3FB && next <= 0x1F3FF)
        return long(q + units);
    if (withEnd && next >= 0xE0020 && next <= 0xE007E) {
        size_t r = q;
        for (;;) {
            const uint32_t t = PointAt(s, r, n, units);
            if (r < n && units == 2 && t >= 0xE0020 && t <= 0xE007E)
                r += 2;
            else
                break;
        }
        if (PointAt(s, r, n, units) == 0xE007F && r < n)
            return long(r + units);
    }
    return long(q);
}

bool RefIndicator(const std::u16string& s, size_t i, size_t n)
{
    size_t units;
    const uint32_t cp = PointAt(s, i, n, units);
    return units == 2 && cp >= 0x1F1E6 && cp <= 0x1F1FF;
}

/// End of the emoji cluster at i (a flag, or sequences joined by U+200D; a joiner with no
/// emoji after it belongs to the cluster), or -1.
long RefClusterEnd(const std::u16string& s, size_t i, size_t n, bool withEnd)
{
    if (RefIndicator(s, i, n) && RefIndicator(s, i + 2, n))
        return long(i + 4);
    long e = RefSequenceEnd(s, i, n, withEnd);
    if (e < 0)
        return -1;
    while (size_t(e) < n && s[size_t(e)] == 0x200D) {
        const long next = RefSequenceEnd(s, size_t(e) + 1, n, withEnd);
        if (next < 0)
            return e + 1;
        e = next;
    }
    return e;
}

// ---- random text ---------------------------------------------------------------------------

/// Pieces the sequences are made of: bases of both planes, keycap bases, selectors, the
/// keycap mark, skin tones, tags and the cancel tag, regional indicators, joiners, lone
/// surrogate halves, letters, marks, invisible and control characters.
std::u16string Piece(std::mt19937& rng)
{
    const auto pick = [&](uint32_t lo, uint32_t hi) { return lo + rng() % (hi - lo + 1); };
    const auto pair = [](uint32_t cp) {
        cp -= 0x10000;
        return std::u16string{char16_t(0xD800 + (cp >> 10)), char16_t(0xDC00 + (cp & 0x3FF))};
    };
    switch (rng() % 22) {
    case 0:
    case 1:
        return std::u16string(1, char16_t(pick(0x2000, 0x33FF)));  // around the BMP table
    case 2:
    case 3:
        return pair(pick(0x1F000, 0x1FAFF));  // around the supplementary table
    case 4:
        return std::u16string(1, u"0123456789#*\u00A9\u00AEa"[rng() % 15]);
    case 5:
    case 6:
        return std::u16string(1, rng() % 2 ? char16_t(0xFE0F) : char16_t(0xFE0E));
    case 7:
        return u"\u20E3";
    case 8:
        return pair(pick(0x1F3FB, 0x1F3FF));
    case 9:
    case 10:
        return pair(pick(0xE001F, 0xE007F));  // tags, the cancel tag, one below
    case 11:
        return pair(0xE007F);
    case 12:
    case 13:
        return pair(pick(0x1F1E5, 0x1F1FF));  // regional indicators and one below
    case 14:
    case 15:
        return u"\u200D";
    case 16:
        return std::u16string(1, char16_t(rng() % 2 ? 0xD83D : 0xDE00));  // a lone half
    case 17:
        return std::u16string(1, u"\u0301\u0308\u20DD\uFE00\u180B"[rng() % 5]);
    case 18:
        return std::u16string(1, u"\u200B\u00AD\u2060\uFEFF\u0085\u202E\u061C"[rng() % 7]);
    case 19:
        return std::u16string(1, u"\x01\t\x1F\x7F\x9F"[rng() % 5]);
    case 20:
        return pair(pick(0x10000, 0x10FFFF));
    default:
        return std::u16string(1, char16_t(u'a' + rng() % 3));
    }
}

std::u16string RandomText(std::mt19937& rng, size_t pieces)
{
    std::u16string s;
    for (size_t i = 0; i < pieces; ++i)
        s += Piece(rng);
    return s;
}

std::string Hex(const std::u16string& s)
{
    std::ostringstream out;
    out << std::hex;
    for (char16_t c : s)
        out << uint32_t(c) << ' ';
    return out.str();
}

long Offset(const char16_t* e, const char16_t* start)
{
    return e ? long(e - start) : -1;
}

constexpr int Seeds = 24;

}  // namespace

// Every code point of the two tables' spans is an emoji base exactly when Unicode's emoji
// data gives it the Emoji property; supplementary code points below the table start none.
TEST(EmojiSequencesModel, BasesAreTheEmojiOfUnicode)
{
    std::vector<std::string> wrong;
    for (uint32_t cp = 0x20; cp <= 0x33FF; ++cp) {
        if (cp >= 0xD800 && cp <= 0xDFFF)
            continue;
        const std::u16string s(1, char16_t(cp));
        const bool base = EmojiSequenceEnd(s.data(), s.data() + 1) != nullptr;
        if (base != RefBase(cp, 1))
            wrong.push_back(std::to_string(cp));
    }
    for (uint32_t cp = 0x10000; cp <= 0x1FFFF; ++cp) {
        const uint32_t v = cp - 0x10000;
        const std::u16string s{char16_t(0xD800 + (v >> 10)), char16_t(0xDC00 + (v & 0x3FF))};
        const bool base = EmojiSequenceEnd(s.data(), s.data() + 2) != nullptr;
        if (base != RefBase(cp, 2))
            wrong.push_back(std::to_string(cp));
    }
    EXPECT_TRUE(wrong.empty()) << wrong.size() << " code points differ, first " << wrong.front();
}

// At every position of random texts, with the text's end given and with only its NUL to
// bound it, the sequence end and the cluster end are those of the reference.
TEST(EmojiSequencesModel, SequenceAndClusterEndsMatchTheReference)
{
    for (int seed = 1; seed <= Seeds; ++seed) {
        std::mt19937 rng(uint32_t(seed) * 7919u);
        for (int round = 0; round < 60; ++round) {
            const std::u16string text = RandomText(rng, 1 + rng() % 12);
            const char16_t* p = text.c_str();
            const size_t n = text.size();
            for (size_t i = 0; i < n; ++i) {
                SCOPED_TRACE("seed " + std::to_string(seed) + ", text " + Hex(text) + ", at " + std::to_string(i));
                EXPECT_EQ(Offset(EmojiSequenceEnd(p + i, p + n), p), RefSequenceEnd(text, i, n, true));
                EXPECT_EQ(Offset(NextEmojiClusterEnd(p + i, p + n), p), RefClusterEnd(text, i, n, true));
                if (text.find(char16_t(0)) == std::u16string::npos) {
                    EXPECT_EQ(Offset(EmojiSequenceEnd(p + i, nullptr), p), RefSequenceEnd(text, i, n, false));
                    EXPECT_EQ(Offset(NextEmojiCluster(p + i, nullptr), p), RefClusterEnd(text, i, n, false));
                }
            }
        }
    }
}

namespace {

// ---- the character checks ------------------------------------------------------------------

bool RefInvisible(char16_t c)
{
    static const std::u16string Table =
        u"\u0085\u00AD\u061C\u180E\u200B\u200C\u200D\u200E\u200F\u2028\u2029\u202A\u202B\u202C\u202D\u202E"
        u"\u2060\u2061\u2062\u2063\u2064\u2066\u2067\u2068\u2069\u206A\u206B\u206C\u206D\u206E\u206F"
        u"\uFEFF\uFFF9\uFFFA\uFFFB\uFFFC";
    return Table.find(c) != std::u16string::npos;
}

bool RefControl(char16_t c)
{
    return (c >= 1 && c <= 0x1F && c != 9 && c != 10 && c != 13) || (c >= 0x7F && c <= 0x9F);
}

struct CRange {
    uint32_t lo, hi;
};

/// The reference of one line: "x kind" of the first character reported, or "".
std::string RefCheckLine(const std::u16string& s, uint8_t flags, const std::vector<CRange>& ranges)
{
    const size_t n = s.size();
    if (flags & 0x02) {
        // The units inside emoji clusters met walking the line cluster by cluster.
        std::vector<bool> inEmoji(n, false);
        for (size_t i = 0; i < n;) {
            const long e = RefClusterEnd(s, i, n, true);
            if (e > long(i)) {
                std::fill(inEmoji.begin() + long(i), inEmoji.begin() + e, true);
                i = size_t(e);
            } else {
                size_t units;
                PointAt(s, i, n, units);
                i += units;
            }
        }
        for (size_t i = 0; i < n; ++i)
            if (RefInvisible(s[i]) && !inEmoji[i])
                return std::to_string(i) + " 2";
    }
    if (flags & 0x04)
        for (size_t i = 0; i < n; ++i)
            if (RefControl(s[i]))
                return std::to_string(i) + " 4";
    if (flags & 0x08)
        for (size_t i = 0; i < n; ++i)
            if (s[i] >= 0xD800 && s[i] <= 0xDFFF)
                return std::to_string(i) + " 8";
    const bool inside = flags & 0x10;
    if (!inside && (!(flags & 0x20) || ranges.empty()))
        return "";
    const bool wide = std::any_of(ranges.begin(), ranges.end(), [](const CRange& r) { return r.hi > 0xFFFF; });
    for (size_t i = 0; i < n;) {
        size_t units = 1;
        const uint32_t cp = wide ? PointAt(s, i, n, units) : s[i];
        const bool matched =
            std::any_of(ranges.begin(), ranges.end(), [cp](const CRange& r) { return cp >= r.lo && cp <= r.hi; });
        if (matched == inside)
            return std::to_string(i) + (inside ? " 16" : " 32");
        i += units;
    }
    return "";
}

}  // namespace

// Random documents, random check flags, ranges and first lines: the first character reported,
// its line, index and kind are those of the reference, which runs the checks of each line in
// their order and spares the invisible characters inside emoji clusters.
TEST(FindCheckedCharModel, FirstReportedCharacterMatchesTheReference)
{
    for (int seed = 1; seed <= Seeds; ++seed) {
        std::mt19937 rng(uint32_t(seed) * 104729u);
        for (int round = 0; round < 40; ++round) {
            std::vector<std::u16string> lines;
            const int count = 1 + int(rng() % 5);
            for (int y = 0; y < count; ++y)
                lines.push_back(rng() % 5 == 0 ? std::u16string() : RandomText(rng, rng() % 10));
            const uint8_t flags = uint8_t((rng() % 64) & 0x3E) | (rng() % 2 ? 0x40 : 0);
            std::vector<CRange> ranges;
            for (int r = int(rng() % 3); r > 0; --r) {
                const uint32_t lo = rng() % 2 ? 0x20 + rng() % 0x2000 : 0x1F000 + rng() % 0xB00;
                ranges.push_back({lo, lo + uint32_t(rng() % 0x400)});
            }
            const int64_t first = int64_t(rng() % (count + 2)) - 1;
            std::string expected = "none";
            for (int64_t y = std::max<int64_t>(first, 0); y < count; ++y) {
                const std::string hit = RefCheckLine(lines[size_t(y)], flags, ranges);
                if (!hit.empty()) {
                    const size_t blank = hit.find(' ');
                    expected = hit.substr(0, blank) + "," + std::to_string(y) + hit.substr(blank);
                    break;
                }
            }
            CConfigCore config;
            config.m_CustomizeInfo.m_byteCharCheck = flags;
            for (const CRange& r : ranges)
                config.m_aCharRanges.emplace_back(r.lo, r.hi, nullptr);
            CEditDoubleDoc doc;
            doc.m_pConfig = &config;
            std::vector<CDoubleLine> doubles;
            std::string shown;
            for (const auto& text : lines) {
                doubles.push_back({text, 2});
                shown += "[" + Hex(text) + "] ";
            }
            doc.SetLines(doubles);
            CPointU pos{-7, -7};
            uint8_t kind = 0;
            std::string got = "none";
            if (doc.FindCheckedChar(pos, kind, first) == 1)
                got = std::to_string(pos.x) + "," + std::to_string(pos.y) + " " + std::to_string(kind);
            EXPECT_EQ(got, expected) << "seed " << seed << ", flags " << int(flags) << ", first " << first
                                     << ", lines " << shown;
        }
    }
}

// The backward cluster step, which the invisible check uses to find the cluster around a
// character, lands on the cluster starts the forward step makes: walking random texts
// forward cluster by cluster, the cluster that ends at each end starts where the forward
// step began it (runs of skin-tone modifiers after a base, after a selector or alone, and
// regional indicators after a joiner chain that took the first of their run).
TEST(EmojiSequencesModel, BackwardClusterStepLandsOnTheForwardStarts)
{
    for (int seed = 1; seed <= Seeds; ++seed) {
        std::mt19937 rng(uint32_t(seed) * 31337u);
        for (int round = 0; round < 80; ++round) {
            const std::u16string text = RandomText(rng, 1 + rng() % 12);
            const char16_t* p = text.c_str();
            const char16_t* end = p + text.size();
            for (const char16_t* start = p; start < end;) {
                const char16_t* next = std::min(NextCharCluster(start, end), end);
                ASSERT_GT(next, start);
                EXPECT_EQ(PrevCharCluster(p, next) - p, start - p)
                    << "seed " << seed << ", text " << Hex(text) << ", cluster end " << (next - p);
                start = next;
            }
        }
    }
}

// Runs of skin-tone modifiers: a base takes the first, the others pair from there; with no
// base before them they pair from the first; a selector after a taken modifier and a cancel
// tag with no tags stand alone; each cluster is found again from its end.
TEST(EmojiSequencesModel, SkinToneRunsClusterTheSameBothWays)
{
    const std::u16string thumb = u"\U0001F44D", tone = u"\U0001F3FD", heart = u"\u2764\uFE0F",
                         ri = u"\U0001F1E6";
    struct CCase {
        const char* name;
        std::u16string text;
        std::vector<long> ends;  // the cluster ends the forward step makes
    };
    const CCase cases[] = {
        {"base_and_two_tones", thumb + tone + tone, {4, 6}},
        {"base_and_three_tones", thumb + tone + tone + tone, {4, 8}},
        {"selector_then_tone", heart + tone, {2, 4}},
        {"letter_then_tone", u"x" + tone, {1, 3}},
        {"two_tones_alone", tone + tone, {4}},
        {"three_tones_alone", tone + tone + tone, {4, 6}},
        // A cancel tag with no tag before it closes nothing: the digit stands alone.
        {"cancel_tag_without_tags", u"8\U000E007F\u0308", {1, 4}},
        {"selector_after_a_taken_tone", u"\U0001F1EA" + tone + u"\uFE0F", {4, 5}},
        // A joiner chain takes the first indicator after it; the rest pair from there.
        {"indicator_joiner_two_indicators", ri + u"\u200D" + ri + ri, {5, 7}},
        {"indicator_joiner_three_indicators", ri + u"\u200D" + ri + ri + ri, {5, 9}},
        {"indicator_joiner_four_indicators", ri + u"\u200D" + ri + ri + ri + ri, {5, 9, 11}},
        {"flag_joiner_two_indicators", ri + ri + u"\u200D" + ri + ri, {4, 5, 9}},
        {"two_joined_runs", ri + u"\u200D" + ri + ri + u"\u200D" + ri + ri, {5, 10, 12}},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        const char16_t* p = c.text.c_str();
        const char16_t* end = p + c.text.size();
        std::vector<long> ends;
        for (const char16_t* s = p; s < end; s = NextCharCluster(s, end))
            ends.push_back(long(NextCharCluster(s, end) - p));
        EXPECT_EQ(ends, c.ends);
        long start = 0;
        for (long e : c.ends) {
            EXPECT_EQ(PrevCharCluster(p, p + e) - p, start) << "cluster ending at " << e;
            start = e;
        }
    }
}
