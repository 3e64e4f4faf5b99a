// Link detection: URL and mail-address runs, the separated-values end of a URL, Markdown
// documents, and the three scanner sets against each other and against a plain reference
// recogniser written from the rules.

#include "core/document/colour/links.h"
#include "core/runtime/host/core_globals.h"
#include "core/search/char_width.h"
#include "tests/document/colour/special_text_support.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using colourtest::CCall;
using colourtest::CColourDoc;
using colourtest::Colour;
using colourtest::Mask;

// Forces a scanner set for one scope.
struct CForceSet {
    explicit CForceSet(int set) { g_nForceLinkScannerSet = set; }
    ~CForceSet() { g_nForceLinkScannerSet = -1; }
};

// 'u' URL, 'm' mail, 'U' and 'M' visited, '.' nothing.
// The host's start fills the schemes; this test binary does not run it.
void EnsureSchemes()
{
    if (g_UriArray.empty())
        g_UriArray = {u"file:", u"http://", u"https://", u"mailto:", u"www."};
}

std::string LinkMask(CColourDoc& d, const std::u16string& line, CCall call = {})
{
    EnsureSchemes();
    const colourtest::CRuns r = Colour(d.doc, line, call);
    std::string s;
    for (uint32_t w : r.words) {
        const unsigned slot = w & 0xFF;
        s += slot == 5 ? 'u' : slot == 6 ? 'm' : slot == 75 ? 'U' : slot == 76 ? 'M' : '.';
    }
    return s;
}

struct CLinkCase {
    const char* name;
    std::u16string line;
    std::string mask;
};

std::string CaseName(const testing::TestParamInfo<CLinkCase>& info)
{
    return info.param.name;
}

class LinkRuns : public testing::TestWithParam<CLinkCase> {};
TEST_P(LinkRuns, Mask)
{
    CColourDoc d(colourtest::SpecialConfig(3));
    EXPECT_EQ(LinkMask(d, GetParam().line), GetParam().mask);
}
INSTANTIATE_TEST_SUITE_P(
    Table, LinkRuns,
    testing::Values(CLinkCase{"trailing_full_stop", u"see http://a.b/c.", "....uuuuuuuuuuuu."},
                    CLinkCase{"trailing_class_two_run", u"http://x.y/?!).", "uuuuuuuuuuu...."},
                    CLinkCase{"after_letter", u"xhttp://a.b", "..........."},
                    CLinkCase{"after_underscore", u"_www.a.b", "........"},
                    CLinkCase{"after_parenthesis", u"(http://a.b)", ".uuuuuuuuuu."},
                    CLinkCase{"capital_scheme", u"HTTPS://A.B", "uuuuuuuuuuu"},
                    CLinkCase{"www", u"go www.x.org now", "...uuuuuuuuu...."},
                    CLinkCase{"scheme_alone", u"http:// x", "........."},
                    CLinkCase{"shortest_mail", u"a@b.cc", "mmmmmm"},
                    CLinkCase{"mail_in_text", u"to: joe@mail.example.org!", "....mmmmmmmmmmmmmmmmmmmm."},
                    CLinkCase{"one_char_after_dot", u"a@b.c", "....."},
                    CLinkCase{"no_dot", u"ab@cdef", "......."},
                    CLinkCase{"five_chars", u"a@b.c", "....."},
                    CLinkCase{"local_starts_at_letter", u"..a@b.cc", "..mmmmmm"},
                    CLinkCase{"mailto_is_url", u"mailto:a@b.cc", "uuuuuuuuuuuuu"},
                    CLinkCase{"url_then_mail", u"http://h.i a@b.cc", "uuuuuuuuuu.mmmmmm"}),
    CaseName);

TEST(CalcUrl, VisitedLinksUseTheirSlots)
{
    CColourDoc d(colourtest::SpecialConfig(3));
    d.doc.m_aVisitedLinks.insert(u"http://a.b");
    d.doc.m_aVisitedLinks.insert(u"x@y.zz");
    EXPECT_EQ(LinkMask(d, u"HTTP://A.B X@Y.ZZ http://c.d"), "UUUUUUUUUU.MMMMMM.uuuuuuuuuu");
}

TEST(CalcUrl, FlagsChooseTheKinds)
{
    CColourDoc urls(colourtest::SpecialConfig(1));
    EXPECT_EQ(LinkMask(urls, u"www.a.b c@d.ee"), "uuuuuuu.......");
    CColourDoc mail(colourtest::SpecialConfig(2));
    EXPECT_EQ(LinkMask(mail, u"www.a.b c@d.ee"), "........mmmmmm");
}

TEST(CalcUrl, CommaSeparatedUrlEndsAtTheComma)
{
    CColourDoc d(colourtest::SpecialConfig(3));
    d.doc.m_nCsvMode = 1;  // CSV
    EXPECT_EQ(LinkMask(d, u"http://a.b/x,y,www.c.d"), "uuuuuuuuuuuu...uuuuuuu");
    d.doc.m_nCsvMode = 0;
    EXPECT_EQ(LinkMask(d, u"http://a.b/x,y,www.c.d"), "uuuuuuuuuuuuuuuuuuuuuu");
}

TEST(CalcUrl, MarkdownDocumentGetsNoLinks)
{
    CColourDoc d(colourtest::SpecialConfig(3));
    CMarkdownData markdown;
    d.doc.m_pMarkdown = &markdown;
    EXPECT_EQ(LinkMask(d, u"http://a.b a@b.cc"), ".................");
    d.doc.m_pMarkdown = nullptr;
}

// A URL that starts before the range and runs into it is drawn; one that starts past the
// visible end is not looked for.
TEST(CalcUrl, WindowEdges)
{
    CColourDoc d(colourtest::SpecialConfig(3));
    const std::u16string line = u"xx http://abc.de/fg yy";
    CCall call;
    call.first = 10;
    call.end = 14;
    EXPECT_EQ(LinkMask(d, line, call), "uuuu");
    call.first = 0;
    call.end = 3;
    EXPECT_EQ(LinkMask(d, line, call), "...");
}

TEST(CalcUrl, NonAsciiOptions)
{
    auto config = colourtest::SpecialConfig(3);
    CColourDoc off(colourtest::SpecialConfig(3));
    EXPECT_EQ(LinkMask(off, u"http://a.b/\u6f22x"), "uuuuuuuuuuu..");
    config->m_CustomizeInfo.m_bDBCharUrl = true;
    CColourDoc wide(std::move(config));
    EXPECT_EQ(LinkMask(wide, u"http://a.b/\u6f22x"), "uuuuuuuuuuuuu");
    // The ideographic space never belongs to a link.
    EXPECT_EQ(LinkMask(wide, u"http://a.b/\u3000x"), "uuuuuuuuuuu..");
}

TEST(IsUrlChar, Table)
{
    auto config = colourtest::SpecialConfig(3);
    CColourDoc d(std::move(config));
    for (char16_t c : std::u16string(u"aZ09!#$%&*+-./=?^_`{}~"))
        EXPECT_TRUE(IsUrlChar(&d.doc, &c)) << char(c);
    for (char16_t c : std::u16string(u" @(),;:<>\"\\|[]'"))
        EXPECT_FALSE(IsUrlChar(&d.doc, &c)) << char(c);
    const char16_t kanji = 0x6F22, eAcute = 0xE9, ideographicSpace = 0x3000;
    EXPECT_FALSE(IsUrlChar(&d.doc, &kanji));
    d.config->m_CustomizeInfo.m_bDBCharUrl = true;
    EXPECT_TRUE(IsUrlChar(&d.doc, &kanji));
    EXPECT_FALSE(IsUrlChar(&d.doc, &eAcute));
    EXPECT_FALSE(IsUrlChar(&d.doc, &ideographicSpace));
    d.config->m_CustomizeInfo.m_bKanaUrl = true;
    EXPECT_TRUE(IsUrlChar(&d.doc, &eAcute));
}

// ---- differential: the scanner sets and a reference recogniser -------------------------------

// The rules written out unit by unit over a whole line (range = line), for lines whose
// non-ASCII characters are single units or pairs; admitted decides non-ASCII membership.
struct CReference {
    const uint8_t* urlChar;
    bool wide, narrow;

    int Units(const std::u16string& s, size_t i) const
    {
        return i + 1 < s.size() && s[i] >= 0xD800 && s[i] <= 0xDBFF && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF ? 2
                                                                                                                  : 1;
    }
    bool Admitted(const std::u16string& s, size_t i) const
    {
        if (s[i] < 0x80 || s[i] == 0x3000)
            return false;
        const int w = GetUnicodeCharWidth(s.data() + i);
        return (w == 2 && wide) || (w == 1 && narrow);
    }
    int Class(const std::u16string& s, size_t i) const { return s[i] < 0x80 ? urlChar[s[i]] : Admitted(s, i); }
    static bool Alnum(char16_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }
    bool MailChar(const std::u16string& s, size_t i) const
    {
        if (s[i] >= 0x80)
            return Admitted(s, i);
        return Alnum(s[i]) || std::u16string_view(u"!#$%&*+-./=?^_`{}~").find(s[i]) != std::u16string_view::npos;
    }
    bool MailLetter(const std::u16string& s, size_t i) const { return s[i] < 0x80 ? Alnum(s[i]) : Admitted(s, i); }
    size_t Prev(const std::u16string& s, size_t i) const
    {
        return i >= 2 && s[i - 1] >= 0xDC00 && s[i - 1] <= 0xDFFF && s[i - 2] >= 0xD800 && s[i - 2] <= 0xDBFF ? i - 2
                                                                                                              : i - 1;
    }

    std::string Run(const std::u16string& s) const
    {
        std::u16string lower = s;
        for (char16_t& c : lower)
            if (c >= 'A' && c <= 'Z')
                c = char16_t(c + 32);
        std::string mask(s.size(), '.');
        int mail = 0;
        size_t mailStart = std::string::npos, lastDot = std::string::npos;
        auto endMail = [&](size_t end) {
            if (mail == 2 && lastDot != std::string::npos && end - lastDot - 1 >= 2 && end - mailStart >= 6)
                std::fill(mask.begin() + long(mailStart), mask.begin() + long(end), 'm');
            mail = 0;
            mailStart = lastDot = std::string::npos;
        };
        for (size_t i = 0; i < s.size();) {
            const size_t next = i + size_t(Units(s, i));
            bool blocked = false;
            if (i > 0) {
                const size_t p = Prev(s, i);
                blocked = s[p] < 0x80 ? (Alnum(s[p]) || s[p] == '_') : Admitted(s, p);
            }
            size_t schemeLen = 0;
            if (!blocked) {
                for (const std::u16string& scheme : g_UriArray) {
                    if (lower.compare(i, scheme.size(), scheme) != 0)
                        continue;
                    if (i + scheme.size() < s.size() && Class(s, i + scheme.size()) == 0)
                        continue;
                    schemeLen = scheme.size();
                    break;
                }
            }
            if (schemeLen) {
                mail = 0;
                mailStart = lastDot = std::string::npos;
                size_t j = i, lastEnd = i;
                while (j < s.size() && Class(s, j) != 0) {
                    const size_t step = j < i + schemeLen ? 1 : size_t(Units(s, j));
                    if (Class(s, j) == 1)
                        lastEnd = j + step;
                    j += step;
                }
                std::fill(mask.begin() + long(i), mask.begin() + long(lastEnd), 'u');
                i = std::max(j, i + schemeLen);
                continue;
            }
            const char16_t c = lower[i];
            if (mail == 2) {
                if (s[i] < 0x80 ? (Alnum(c) || c == '-' || c == '.') : Admitted(s, i)) {
                    if (c == '.')
                        lastDot = i;
                    i = next;
                    continue;
                }
                endMail(i);
            } else if (mail == 1) {
                if (c == '@' && mailStart != std::string::npos) {
                    mail = 2;
                    i = next;
                    continue;
                }
                if (c != '@' && MailChar(s, i)) {
                    if (mailStart == std::string::npos && MailLetter(s, i))
                        mailStart = i;
                    i = next;
                    continue;
                }
                mail = 0;
                mailStart = std::string::npos;
            }
            if (mail == 0 && MailChar(s, i) && (i == 0 || (s[Prev(s, i)] != '@' && !MailChar(s, Prev(s, i))))) {
                mail = 1;
                mailStart = MailLetter(s, i) ? i : std::string::npos;
            }
            i = next;
        }
        endMail(s.size());
        return mask;
    }
};

enum class Alphabet { Ascii, Latin1, Cjk, Emoji };

std::u16string RandomLine(std::mt19937& rng, Alphabet alphabet)
{
    static const std::vector<std::u16string> ascii = {u"http://", u"www.", u"HTTPS://", u"mailto:", u"@", u".",
                                                      u"a",       u"Bc",   u"x1",       u"-",       u"_", u" ",
                                                      u"(",       u")",    u",",        u"/",       u"?", u"!",
                                                      u"ab.cd",   u"e@f.gh", u"~",      u"'",       u":"};
    std::vector<std::u16string> parts = ascii;
    if (alphabet == Alphabet::Latin1)
        parts.insert(parts.end(), {u"\u00e9", u"\u00df", u"\u00a0", u"\u00d7"});
    if (alphabet == Alphabet::Cjk)
        parts.insert(parts.end(), {u"\u6f22", u"\u5b57", u"\u3000", u"\uff21", u"\u00e9"});
    if (alphabet == Alphabet::Emoji)
        parts.insert(parts.end(), {u"\xD83D\xDE00", u"\xD83D\xDC4D", u"\u2764", u"\u6f22"});
    std::uniform_int_distribution<size_t> pick(0, parts.size() - 1);
    std::uniform_int_distribution<int> count(1, 30);
    std::u16string line;
    for (int n = count(rng); n > 0; --n)
        line += parts[pick(rng)];
    return line;
}

struct CDiffCase {
    const char* name;
    Alphabet alphabet;
    bool wide, narrow;
    std::vector<int> sets;  // the scanner sets that may take such lines
};

class LinkScannerSets : public testing::TestWithParam<CDiffCase> {};

TEST_P(LinkScannerSets, AgreeWithEachOtherAndTheReference)
{
    const CDiffCase& c = GetParam();
    EnsureSchemes();
    auto config = colourtest::SpecialConfig(3);
    config->m_CustomizeInfo.m_bDBCharUrl = c.wide;
    config->m_CustomizeInfo.m_bKanaUrl = c.narrow;
    CColourDoc d(std::move(config));
    const CReference reference{d.config->m_CustomizeInfo.m_abUrlChar, c.wide, c.narrow};
    std::mt19937 rng(20261218);
    for (int n = 0; n < 400; ++n) {
        const std::u16string line = RandomLine(rng, c.alphabet);
        const std::string expected = reference.Run(line);
        for (int set : c.sets) {
            CForceSet force(set);
            ASSERT_EQ(LinkMask(d, line), expected) << "set " << set << " line " << n;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Random, LinkScannerSets,
    testing::Values(CDiffCase{"ascii", Alphabet::Ascii, false, false, {0, 1, 2}},
                    CDiffCase{"ascii_options_on", Alphabet::Ascii, true, true, {0, 1, 2}},
                    CDiffCase{"latin1_options_off", Alphabet::Latin1, false, false, {0, 1, 2}},
                    CDiffCase{"latin1_narrow", Alphabet::Latin1, false, true, {1, 2}},
                    CDiffCase{"cjk_wide", Alphabet::Cjk, true, false, {1, 2}},
                    CDiffCase{"cjk_both", Alphabet::Cjk, true, true, {1, 2}},
                    CDiffCase{"emoji_wide", Alphabet::Emoji, true, false, {2}},
                    CDiffCase{"emoji_off", Alphabet::Emoji, false, false, {2}}),
    [](const testing::TestParamInfo<CDiffCase>& info) { return std::string(info.param.name); });

// ---- passing over text where no scheme starts -----------------------------------------------

// Units of the scan: one road tries every unit, the other passes over those where no
// scheme can start; the runs must be the same.
struct CEveryUnit {
    explicit CEveryUnit(bool on) { g_bLinkScanEveryUnit = on; }
    ~CEveryUnit() { g_bLinkScanEveryUnit = false; }
};

// A seeded line of schemes whole and cut short, key units alone, words, long letter runs,
// clusters (a combining mark, a prepended mark before a scheme, joined emoji), wide
// characters, NUL and CR, in random order.
std::u16string PassOverLine(std::mt19937& rng)
{
    static const std::u16string Parts[] = {
        u"http://",  u"https://a.b/c ", u"www.x.org ", u"mailto:a@b.cd ", u"file:",    u"news:x ", u"nntp",
        u"x-y:z ",   u"ftp://f/g ",     u"htt",        u"ww",             u"://",      u":",       u"/",
        u".",        u"@",              u"h",          u"w",              u"m",        u"f",       u"n",
        u"a",        u"Bc",             u" ",          u"  ",             u"_",        u"(",       u",",
        u";",        u"\u00e9",        u"e\u0301",   u"\u0600h",       u"\u0600www.", u"\u6f22", u"\u3000",
        u"\xD83D\xDE00", u"\xD83D\xDC4D\u200D\xD83D\xDE00", std::u16string(1, u'\0'), u"\r",
        u"\rhttp://a ", u"HTTP://Q.R ",   u"Www.A.b ",  u"e\u0301http://c.d ",
        // Units outside ASCII that lower-case to ASCII, lone surrogates, and the keys and
        // schemes of the other rows.
        u"\u212A:",  u"\u0130",         u"\xD83D",    u"\xDE00",        u"\u00e9t:x ", u"caf\u00e9x ",
        u"k:y ",     u"h:z ",           u":x",        u".y",             u"/z",       u"ab",      u"kl",
        u"b",        u"d",              u"l",
    };
    std::u16string line;
    for (int n = 1 + int(rng() % 120); n > 0; --n) {
        if (rng() % 8 == 0) {
            for (int k = int(rng() % 400); k > 0; --k)
                line += char16_t(u'a' + rng() % 26);
        } else {
            line += Parts[rng() % std::size(Parts)];
        }
    }
    return line;
}

struct CPassOverCase {
    const char* name;
    std::vector<std::u16string> schemes;
    uint32_t flags;  // the active-string mask: 1 URLs, 2 mail addresses
    uint8_t csvMode;
    bool passesOver;  // whether the scan can pass over units with these schemes
};

void PrintTo(const CPassOverCase& c, std::ostream* os)
{
    *os << c.name;
}

class LinkScanPassingOver : public testing::TestWithParam<CPassOverCase> {};

TEST_P(LinkScanPassingOver, GivesTheRunsOfTheScanOfEveryUnit)
{
    const CPassOverCase& c = GetParam();
    const colourtest::CSchemeList schemes(c.schemes);
    for (const bool wide : {false, true}) {
        auto config = colourtest::SpecialConfig(c.flags);
        config->m_CustomizeInfo.m_bDBCharUrl = wide;
        config->m_CustomizeInfo.m_bKanaUrl = wide;
        CColourDoc d(std::move(config));
        d.doc.m_nCsvMode = c.csvMode;
        std::mt19937 rng(195);
        const uint64_t passedBefore = g_nLinkScanPassedOver;
        for (int n = 0; n < 300; ++n) {
            const std::u16string line = PassOverLine(rng);
            const int32_t length = int32_t(line.size());
            CCall call;
            call.first = int32_t(rng() % uint32_t(length + 1));
            call.end = call.first + int32_t(rng() % uint32_t(length - call.first + 1));
            if (rng() % 3 == 0)
                call = CCall{};
            for (const int set : {-1, 0, 1, 2}) {
                CForceSet force(set);
                colourtest::CRuns every, passing;
                {
                    CEveryUnit on(true);
                    every = Colour(d.doc, line, call);
                }
                passing = Colour(d.doc, line, call);
                ASSERT_EQ(passing.words, every.words) << "line " << n << " set " << set << " wide " << wide;
                ASSERT_EQ(passing.style, every.style) << "line " << n << " set " << set << " wide " << wide;
            }
        }
        EXPECT_EQ(g_nLinkScanPassedOver > passedBefore, c.passesOver) << "wide " << wide;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Schemes, LinkScanPassingOver,
    testing::Values(
        CPassOverCase{"urls", {u"file:", u"http://", u"https://", u"mailto:", u"www."}, 1, 0, true},
        CPassOverCase{"urls_csv", {u"file:", u"http://", u"https://", u"mailto:", u"www."}, 1, 1, true},
        // Windows without an "@" are scanned for URLs alone.
        CPassOverCase{"urls_and_mail", {u"file:", u"http://", u"https://", u"mailto:", u"www."}, 3, 0, true},
        CPassOverCase{"mail_only", {u"file:", u"http://", u"https://", u"mailto:", u"www."}, 2, 0, false},
        // A scheme without a key unit is found by its last unit; two share a first unit.
        CPassOverCase{"keyless_and_shared_first_units", {u"nntp", u"news:", u"x-y:", u"ftp://", u"file:"}, 1, 0, true},
        // Seven key units: still one search.
        CPassOverCase{"seven_keys", {u"ab", u"cd", u"ef", u"gh", u"ij", u"kl", u"http://"}, 1, 0, true},
        // More key units than one search takes: every unit is tried.
        CPassOverCase{"too_many_keys", {u"ab", u"cd", u"ef", u"gh", u"ij", u"kl", u"mn", u"op", u"http://"}, 1, 0,
                      false},
        // A scheme holding a NUL, or a key unit outside ASCII: every unit is tried.
        CPassOverCase{"nul_in_scheme", {std::u16string(u"h\0t:", 4), u"http://"}, 1, 0, false},
        CPassOverCase{"key_outside_ascii", {u"caf\u00e9", u"http://"}, 1, 0, false},
        // A first unit outside ASCII before an ASCII key; an empty and a repeated scheme;
        // keys at offset 0.
        CPassOverCase{"first_unit_outside_ascii", {u"\u00e9t:", u"http://", u"k:"}, 1, 0, true},
        CPassOverCase{"empty_and_repeated", {u"", u"http://", u"http://", u"h:"}, 1, 0, true},
        CPassOverCase{"keys_at_offset_0", {u":x", u".y", u"/z", u"www."}, 1, 0, true}),
    [](const testing::TestParamInfo<CPassOverCase>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// The schemes are read on every line, so a change of the list (its length, or one scheme
// changed in place to another of the same length) shows on the next line coloured.
TEST(LinkSchemes, AChangedSchemeListIsSeenOnTheNextLine)
{
    EnsureSchemes();
    const std::vector<std::u16string> kept = g_UriArray;
    CColourDoc d(colourtest::SpecialConfig(1));
    EXPECT_EQ(LinkMask(d, u"ftp://a.b"), ".........");
    g_UriArray.push_back(u"ftp://");
    EXPECT_EQ(LinkMask(d, u"ftp://a.b"), "uuuuuuuuu");
    g_UriArray = kept;
    EXPECT_EQ(LinkMask(d, u"ftp://a.b"), ".........");
    for (std::u16string& scheme : g_UriArray)
        if (scheme == u"http://")
            scheme[2] = u'x';
    EXPECT_EQ(LinkMask(d, u"htxp://a.b"), "uuuuuuuuuu");
    EXPECT_EQ(LinkMask(d, u"http://a.b"), "..........");
    g_UriArray = kept;
    EXPECT_EQ(LinkMask(d, u"htxp://a.b"), "..........");
    EXPECT_EQ(LinkMask(d, u"http://a.b"), "uuuuuuuuuu");
}

// Ten distinct key units ("s", "p", "t", "r", "o", "c", "n", "a", "k", ":"): the schemes keyed
// after the seventh are found as well as the first ones, by the search of the key units and
// by the scan that tries every unit alike.
TEST(LinkSchemes, SchemesKeyedPastTheSeventhKeyUnitAreFound)
{
    const colourtest::CSchemeList schemes({u"news", u"nntp", u"telnet", u"gopher", u"wais", u"prospero", u"irc",
                                           u"svn", u"data", u"ed2k", u"http://"});
    CColourDoc d(colourtest::SpecialConfig(1));
    for (const char16_t* scheme : {u"news", u"irc", u"svn", u"data", u"ed2k", u"http://"}) {
        const std::u16string link = scheme + std::u16string(u"q.r/s");
        const std::u16string line = u"go " + link + u" end";
        const std::string want = "..." + std::string(link.size(), 'u') + "....";
        EXPECT_EQ(LinkMask(d, line), want) << std::string(link.begin(), link.end());
        const CEveryUnit every(true);
        EXPECT_EQ(LinkMask(d, line), want) << std::string(link.begin(), link.end()) << " every unit";
    }
    EXPECT_EQ(LinkMask(d, u"go ftp://q.r end"), "................");
}

}  // namespace
