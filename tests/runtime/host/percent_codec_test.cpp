// Percent-encoding and decoding: the edge cases of both rule sets in UTF-8, code page 1252
// and code page 932 (the rows where an undecodable run used to vanish marked), seeded
// round trips in every code page, output bounds of the code pages whose characters give
// the most bytes, and agreement with Python's urllib on seeded texts.

#include "core/runtime/host/codepage/code_page.h"
#include "core/runtime/host/codepage/code_page_names.h"
#include "core/runtime/host/percent_codec.h"
#include "core/runtime/kernels/kernel_table.h"
#include "tests/runtime/kernels/kernel_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

using ov::UrlPercentDecode;
using ov::UrlPercentEncodeCodePage;
using ov::UrlPercentEncodeUtf8;

/// The routine's result: the text when it answered 1, nothing when it answered 0.
using PFN_PERCENT = int32_t (*)(const char16_t*, const char16_t*, uint32_t, char16_t*, int64_t, int32_t*);

std::optional<std::u16string> RunRoutine(PFN_PERCENT routine, const std::u16string& text, uint32_t codePage)
{
    std::vector<char16_t> out(size_t(ov::PercentEncodedBound(codePage, int64_t(text.size())) + 16), u'#');
    int32_t length = -7;
    const int32_t r = routine(text.data(), text.data() + text.size(), codePage, out.data(), int64_t(out.size()), &length);
    EXPECT_TRUE(r == 0 || r == 1) << r;
    if (r != 1) {
        EXPECT_EQ(length, -7);  // the length is not written
        return std::nullopt;
    }
    return std::u16string(out.data(), size_t(length));
}

int32_t Decode(const char16_t* a, const char16_t* b, uint32_t cp, char16_t* out, int64_t cap, int32_t* n)
{
    return UrlPercentDecode(a, b, cp, out, cap, n);
}

std::u16string Lone(char16_t unit)
{
    return std::u16string(1, unit);
}

struct CCase {
    const char* name;
    PFN_PERCENT routine;
    uint32_t codePage;
    std::u16string text;
    std::optional<std::u16string> result;  // nothing: unchanged, answered 0
};

void RunCases(const std::vector<CCase>& cases)
{
    for (const CCase& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " in " + std::to_string(c.codePage));
        EXPECT_EQ(RunRoutine(c.routine, c.text, c.codePage), c.result);
    }
}

const std::nullopt_t Same = std::nullopt;

/// ISO-2022-JP's switch to JIS X 0208 and ten kanji after it, as escapes.
std::u16string KanjiRun()
{
    std::u16string run = u"%1B%24%42";
    for (int i = 0; i < 10; ++i)
        run += u"%30%6C";
    return run;
}

// The cases of the conversion workers' rules.
TEST(PercentCodec, EdgeCasesOfTheWorkersRules)
{
    RunCases({
        {"space", &Decode, 65001, u"a%20b", u"a b"},
        {"lower_digits", &Decode, 65001, u"%4a", u"J"},
        {"upper_digits", &Decode, 65001, u"%4A", u"J"},
        {"two_byte_run", &Decode, 65001, u"caf%C3%A9", u"caf\u00e9"},
        {"one_run_of_three", &Decode, 65001, u"%C3%A9%21", u"\u00e9!"},
        {"plus_stays", &Decode, 65001, u"a+b", Same},
        {"no_digits", &Decode, 65001, u"%zz", Same},
        {"cut_at_the_end", &Decode, 65001, u"a%4", Same},
        {"lone_percent", &Decode, 65001, u"%", Same},
        {"zero_byte", &Decode, 65001, u"a%00b", Same},
        // Mended: an undecodable run keeps its escapes (it used to vanish: "xy").
        {"MENDED_invalid_run_after_text", &Decode, 65001, u"x%E9y", Same},
        {"invalid_run_first", &Decode, 65001, u"%E9y", Same},
        {"MENDED_valid_part_of_a_run", &Decode, 65001, u"%C3%A9%E9!", u"\u00e9%E9!"},
        {"ascii_through_1252", &Decode, 1252, u"%41", u"A"},
        {"latin_through_1252", &Decode, 1252, u"%E9", u"\u00e9"},
        {"MENDED_lead_byte_cut_in_932", &Decode, 932, u"a%82%A0%82b", u"a\u3042%82b"},
        {"hiragana_through_932", &Decode, 932, u"%82%A0", u"\u3042"},
        {"MENDED_lead_byte_alone_in_932", &Decode, 932, u"x%82", Same},
        // A code page with shift sequences: a run that is not valid keeps all its escapes;
        // its bytes, read without the shift the run set, would read as other text.
        {"iso2022jp_run", &Decode, 50220, u"%1B%24%42%30%6C%1B%28%42", u"\u4E00"},
        {"MENDED_iso2022jp_failing_run_kept_whole", &Decode, 50220, KanjiRun() + u"%ff", Same},
        {"MENDED_iso2022jp_failing_run_after_a_valid_one", &Decode, 50220,
         u"%1B%24%42%30%6C%1B%28%42x" + KanjiRun() + u"%ff", u"\u4E00x" + KanjiRun() + u"%ff"},
        // HZ refuses an empty segment ("~}~{"), so a run of characters encoded one by one
        // decodes piece by piece, each after a return to ASCII.
        {"hz_pieces_after_each_return", &Decode, 52936, u"%7E%7B%52%3B%7E%7D%7E%7B%52%3B%7E%7D", u"\u4E00\u4E00"},
        {"MENDED_iso2022jp_valid_piece_then_failing_piece", &Decode, 50220,
         u"%1B%24%42%30%6C%1B%28%42" + KanjiRun() + u"%ff", u"\u4E00" + KanjiRun() + u"%ff"},
        {"encode_space", &UrlPercentEncodeUtf8, 65001, u"a b", u"a%20b"},
        {"encode_percent", &UrlPercentEncodeUtf8, 65001, u"100%", u"100%25"},
        {"encode_latin", &UrlPercentEncodeUtf8, 65001, u"\u00e9", u"%c3%a9"},
        {"encode_pair", &UrlPercentEncodeUtf8, 65001, u"\U0001F600", u"%f0%9f%98%80"},
        {"encode_lone_high", &UrlPercentEncodeUtf8, 65001, Lone(0xD800), u"%ef%bf%bd"},
        {"encode_unreserved", &UrlPercentEncodeUtf8, 65001, u"A-z_0.9~", Same},
        {"encode_1252_latin", &UrlPercentEncodeCodePage, 1252, u"\u00e9", u"%e9"},
        {"encode_1252_unrepresentable", &UrlPercentEncodeCodePage, 1252, u"\u3042", u"%3f"},
        {"encode_932_hiragana", &UrlPercentEncodeCodePage, 932, u"a\u3042", u"a%82%a0"},
        {"encode_empty", &UrlPercentEncodeUtf8, 65001, u"", Same},
    });
}

// The cases of the per-text routines' rules.
TEST(PercentCodec, EdgeCasesOfThePerTextRules)
{
    std::vector<CCase> cases;
    for (uint32_t cp : {65001u, 1252u}) {
        PFN_PERCENT encode = cp == 65001 ? &UrlPercentEncodeUtf8 : &UrlPercentEncodeCodePage;
        cases.push_back({"space", encode, cp, u"a b", u"a%20b"});
        cases.push_back({"unreserved", encode, cp, u"A-Z_a.z~09", Same});
        cases.push_back({"marks", encode, cp, u"/?%+", u"%2f%3f%25%2b"});
    }
    const std::vector<CCase> more = {
        {"hiragana_utf8", &UrlPercentEncodeUtf8, 65001, u"\u3042", u"%e3%81%82"},
        {"pair_utf8", &UrlPercentEncodeUtf8, 65001, u"\U0001F600", u"%f0%9f%98%80"},
        {"lone_utf8", &UrlPercentEncodeUtf8, 65001, Lone(0xD800), u"%ef%bf%bd"},
        {"latin_1252", &UrlPercentEncodeCodePage, 1252, u"\u00e9", u"%e9"},
        {"hiragana_932", &UrlPercentEncodeCodePage, 932, u"\u3042", u"%82%a0"},
        {"unrepresentable_1252", &UrlPercentEncodeCodePage, 1252, u"\u4e00", u"%3f"},
        {"ascii_any_code_page", &Decode, 932, u"%41", u"A"},
        {"hiragana_lower", &Decode, 65001, u"%e3%81%82", u"\u3042"},
        {"hiragana_upper", &Decode, 65001, u"%E3%81%82", u"\u3042"},
        {"plus", &Decode, 65001, u"a+b", Same},
        {"percent_at_end", &Decode, 65001, u"100%", Same},
        {"cut", &Decode, 65001, u"%4", Same},
        {"no_digits", &Decode, 65001, u"%zz", Same},
        {"zero", &Decode, 65001, u"%00", Same},
        {"double_percent", &Decode, 65001, u"%%41", u"%A"},
        {"ff_alone", &Decode, 65001, u"%ff", Same},
        // Mended: the undecodable byte stays (it used to vanish: "a").
        {"MENDED_ff_after_text", &Decode, 65001, u"a%ff", Same},
        {"MENDED_ff_between_decoded", &Decode, 65001, u"%41%ff%42", u"A%ffB"},
        {"ascii_then_run", &Decode, 65001, u"%41%c3%a9", u"A\u00e9"},
        {"latin_1252", &Decode, 1252, u"%e9", u"\u00e9"},
    };
    cases.insert(cases.end(), more.begin(), more.end());
    RunCases(cases);
}

/// The characters of a seeded pool that the code page represents (bytes that give them
/// back), U+0000 left out.
std::vector<std::u16string> Representable(uint32_t codePage)
{
    std::vector<std::u16string> pool;
    const char16_t candidates[] = u" !\"#$%&'()*+,-./09:;<=>?@AZ[\\]^_`az{|}~\u00a0\u00e9\u00fc\u00df\u00c0\u20ac\u3042"
                                  u"\u30a2\u4e00\u6f22\uff21\uff76\u0416\u03b1\u00b7\u2019";
    std::vector<std::u16string> all;
    for (const char16_t* p = candidates; *p; ++p)
        all.push_back(std::u16string(1, *p));
    all.push_back(u"\U00020000");
    all.push_back(u"\U0001F600");
    for (const std::u16string& c : all) {
        char bytes[16];
        const int64_t n = WideToMultiByteHost(codePage, c.data(), int64_t(c.size()), bytes, sizeof bytes);
        char16_t back[8];
        const int64_t m = n > 0 ? BytesToWideHost(codePage, bytes, n, back, 8) : 0;
        if (m == int64_t(c.size()) && std::u16string(back, size_t(m)) == c)
            pool.push_back(c);
    }
    return pool;
}

std::u16string SeededText(std::mt19937& rng, const std::vector<std::u16string>& pool, size_t pieces)
{
    std::u16string text;
    for (size_t i = 0; i < pieces; ++i)
        text += pool[rng() % pool.size()];
    return text;
}

// Encoding and then decoding in one code page gives back every text of characters it
// represents.
TEST(PercentCodec, RoundTripsInEveryCodePage)
{
    std::mt19937 rng(11);
    for (uint32_t cp : {65001u, 1252u, 932u, 936u, 949u, 950u, 54936u, 50220u, 51932u, 28595u, 10000u}) {
        const std::vector<std::u16string> pool = Representable(cp);
        ASSERT_GT(pool.size(), 20u) << cp;
        for (int round = 0; round < 60; ++round) {
            const std::u16string text = SeededText(rng, pool, 1 + rng() % 24);
            SCOPED_TRACE(std::to_string(cp) + " round " + std::to_string(round));
            const std::optional<std::u16string> encoded =
                RunRoutine(cp == 65001 ? &UrlPercentEncodeUtf8 : &UrlPercentEncodeCodePage, text, cp);
            if (!encoded) {
                EXPECT_EQ(text.find_first_not_of(u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~"),
                          std::u16string::npos);
                continue;
            }
            EXPECT_EQ(RunRoutine(&Decode, *encoded, cp).value_or(*encoded), text);
        }
    }
}

// A buffer of exactly the code page's bound takes the longest characters of GB18030 and
// the shift sequences of ISO-2022-JP, and nothing is written past it; a buffer one unit
// smaller is refused, with nothing written past its end.
TEST(PercentCodec, OutputStaysWithinTheCodePagesBound)
{
    struct CBoundCase {
        uint32_t codePage;
        std::u16string text;
    };
    // Long runs of the widest characters: a bound of one byte a unit fails them at once.
    const auto run = [](const std::u16string& piece, int times) {
        std::u16string text;
        for (int i = 0; i < times; ++i)
            text += piece;
        return text;
    };
    const CBoundCase cases[] = {
        {54936, u"\U00020000\U00020001\u0080\u0080"},  // four bytes each
        {50220, u"\u3042\u3044\u3046\u3048"},           // a character between shift sequences
        {65001, u"\U0001F600\u3042"},
        {1252, u"\u00e9\u00e9"},
        {51932, run(u"\u4E00\u30A2", 200)},
        {51932, run(u"\uFF71", 400)},  // half-width katakana after 8E
        {949, run(u"\uAC00", 400)},
        {936, run(u"\u4E00", 400)},
        {54936, run(u"\u0080", 400)},
        {50220, run(u"\u4E00a", 200)},
        {50221, run(u"\uFF71a", 200)},
        {52936, run(u"\u4E00a", 200)},
        {65000, run(u"\u4E00a", 200)},
        {65001, run(u"\u4E00", 400)},
    };
    for (const CBoundCase& c : cases) {
        SCOPED_TRACE(c.codePage);
        const int64_t bound = ov::PercentEncodedBound(c.codePage, int64_t(c.text.size()));
        const int64_t exact = ov::UrlPercentEncodedLength(c.text.data(), c.text.data() + c.text.size(), c.codePage,
                                                          false);
        ASSERT_GT(exact, 0);
        EXPECT_LE(exact + ov::PercentReserve, bound);
        for (const int64_t capacity : {bound, exact + ov::PercentReserve, exact + ov::PercentReserve - 1}) {
            // Guard units after the capacity catch a write past it (and so does a sanitizer).
            std::vector<char16_t> out(size_t(capacity + 32), u'#');
            int32_t length = 0;
            const int32_t r = UrlPercentEncodeCodePage(c.text.data(), c.text.data() + c.text.size(), c.codePage,
                                                       out.data(), capacity, &length);
            const bool fits = capacity >= exact + ov::PercentReserve;
            EXPECT_EQ(r, fits ? 1 : ov::PercentNoRoom);
            if (fits) {
                EXPECT_EQ(length, exact);
            }
            for (int64_t i = capacity - ov::PercentReserve; i < int64_t(out.size()); ++i)
                ASSERT_EQ(out[size_t(i)], u'#') << "written at " << i;
        }
    }
    // The bound of a code page follows the most bytes a unit gives: nine units a unit in
    // UTF-8 (a pair gives four bytes for two units).
    EXPECT_EQ(ov::PercentUnitBytes(65001), 3);
    EXPECT_EQ(ov::PercentUnitBytes(54936), 4);
    EXPECT_EQ(ov::PercentUnitBytes(50220), 8);
    EXPECT_EQ(ov::PercentUnitBytes(51932), 3);
    EXPECT_EQ(ov::PercentUnitBytes(1252), 1);
    EXPECT_EQ(ov::PercentUnitBytes(932), 2);
    EXPECT_EQ(ov::PercentEncodedBound(65001, 10), 90 + ov::PercentReserve);
}

// The decoder keeps no state: the caller's byte buffer serves one call after another.
TEST(PercentCodec, TheCallersByteBufferIsReused)
{
    ov::CPercentBytes bytes;
    char16_t out[200];
    int32_t length = 0;
    const std::u16string a = u"%C3%A9%C3%A9%C3%A9", b = u"%41%E9";
    ASSERT_EQ(UrlPercentDecode(a.data(), a.data() + a.size(), 65001, out, 200, &length, bytes), 1);
    EXPECT_EQ(std::u16string(out, size_t(length)), u"\u00e9\u00e9\u00e9");
    ASSERT_EQ(UrlPercentDecode(b.data(), b.data() + b.size(), 1252, out, 200, &length, bytes), 1);
    EXPECT_EQ(std::u16string(out, size_t(length)), u"A\u00e9");
    // Too little room is told, not overrun.
    EXPECT_EQ(UrlPercentDecode(a.data(), a.data() + a.size(), 65001, out, int64_t(a.size()), &length, bytes),
              ov::PercentNoRoom);
}

std::string Hex16(const std::u16string& text)
{
    std::string out;
    char buf[8];
    for (char16_t c : text) {
        std::snprintf(buf, sizeof buf, "%04x", unsigned(c));
        out += buf;
    }
    return out;
}

std::string Narrow(const std::u16string& ascii)
{
    return std::string(ascii.begin(), ascii.end());
}

// Python's urllib quotes and unquotes seeded texts as the routines do, in UTF-8, cp1252,
// cp932 and GB18030.
TEST(PercentCodec, PythonUrllibAgrees)
{
    if (std::system("python3 -c 'import urllib.parse' >/dev/null 2>&1") != 0) {
        const char* ci = std::getenv("CI");
        if (ci && std::string(ci) == "true")
            FAIL() << "python3 is needed under CI";
        GTEST_SKIP() << "python3 is not installed";
    }
    struct CPage {
        uint32_t codePage;
        const char* python;
    };
    const CPage pages[] = {{65001, "utf-8"}, {1252, "cp1252"}, {932, "cp932"}, {54936, "gb18030"}};
    std::mt19937 rng(5);
    for (const CPage& page : pages) {
        SCOPED_TRACE(page.python);
        const std::vector<std::u16string> pool = Representable(page.codePage);
        // Each line: the text in hexadecimal units and our encoding of it.
        std::string input, want;
        for (int i = 0; i < 80; ++i) {
            const std::u16string text = SeededText(rng, pool, 1 + rng() % 16);
            const std::optional<std::u16string> ours =
                RunRoutine(page.codePage == 65001 ? &UrlPercentEncodeUtf8 : &UrlPercentEncodeCodePage, text, page.codePage);
            const std::string encoded = Narrow(ours.value_or(text));
            input += Hex16(text) + " " + encoded + "\n";
            want += "ok\n";
        }
        // The lines go to Python on its standard input: only hexadecimal digits, unreserved
        // units and escapes, safe inside the shell's single quotes. Nothing is written to disk.
        // Python quotes the text with the same unreserved set (its digits in lower case,
        // and the unreserved bytes inside a character, which it leaves as they are, taken
        // as their escapes to compare), and unquotes our text to the text's bytes.
        const std::string cmd =
            "printf '%s' '" + input +
            "' | python3 -c 'import re, sys, urllib.parse as u\n"
            "for line in sys.stdin:\n"
            "    h, e = line.split()\n"
            "    s = bytes.fromhex(h).decode(\"utf-16-be\", \"surrogatepass\")\n"
            "    q = u.quote(s, safe=\"-_.~\", encoding=sys.argv[1])\n"
            "    q = re.sub(\"%[0-9A-F]{2}\", lambda m: m.group(0).lower(), q)\n"
            "    b = u.unquote_to_bytes(e) == s.encode(sys.argv[1])\n"
            "    n = lambda t: re.sub(\"%([0-9a-f]{2})\", lambda m: chr(int(m.group(1), 16)) if re.match(\"[-A-Za-z0-9._~]\", chr(int(m.group(1), 16))) else m.group(0), t)\n"
            "    print(\"ok\" if b and n(q) == n(e) else \"differ \" + q)' " +
            page.python;
        ASSERT_EQ(input.find('\''), std::string::npos);
        FILE* pipe = popen(cmd.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string got;
        char chunk[4096];
        for (size_t n; (n = fread(chunk, 1, sizeof chunk, pipe)) > 0;)
            got.append(chunk, n);
        EXPECT_EQ(pclose(pipe), 0);
        EXPECT_EQ(got, want);
    }
}

}  // namespace

namespace {

/// A seeded text for the walks: unreserved and reserved ASCII, "%" with and without hex
/// digits after it, escapes of ASCII and of UTF-8 bytes (valid runs, cut runs, stray
/// bytes), units above 0x7F (from 0x8000 on too), surrogate pairs and lone surrogates, the
/// units beside the ranges that stay, and runs longer than a vector.
std::u16string WalkText(std::mt19937& rng, size_t length)
{
    static const char16_t* const Pieces[] = {
        u"a",      u"Z",      u"7",   u"-",      u"~",       u" ",         u"/",         u"%",
        u"%2",     u"%41",    u"%2f", u"%00",    u"%c3%a9",  u"%E2%82%AC", u"%f0%9f%98%80", u"%c3",
        u"%ff",    u"%e9x",   u"%80", u"%ed%a0%80", u"%ef%bb%bf", u"%c0%80", u"\u00e9",    u"\u20ac",
        u"\U0001F600", u"\xD800", u"\xDC00", u"%zz", u"%%41",   u"%7f",       u"%e0%a0%80", u"%f4%90%80%80",
        u"@[`{",   u"/09:",   u"._",  u"\x7f",   u"\xFF41",   u"\x0141",    u"abcdefghij", u"Tx0-y.z_~",
        u"%C3%A9", u"%c2%80", u"%df%bf", u"%c1%bf", u"%c3%c3", u"%c3%a",
        u"\u00e9\u00fc\u00a9\u07ff\u0080\u00e9\u00fc\u00a9\u07ff\u0080\u00e9",
        u"\u20ac\u0800\uffff\ud7ff\ue000\u20ac\u0800\uffff\ud7ff\ue000\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac",
        u"\U0010FFFF\U00010000", u"\xDBFF\xDFFF\xDFFF\xD800" u"a",
        u"%e0%9f%bf", u"%ed%9f%bf", u"%EF%BF%BF", u"%e2%82", u"%e2%82%c3", u"%e2%82%ac%e2%82%ac", u"%eF%Bb%bF",
        u"%e1%80%7f", u"%ee%80%80"};
    std::u16string text;
    while (text.size() < length)
        text += Pieces[rng() % (sizeof Pieces / sizeof Pieces[0])];
    text.resize(length);
    return text;
}

/// The SSE2 and 512-bit decoding walks over the n units at s (which end against an
/// unreadable page, so a walk that reads one unit past them faults) give what the unit walk
/// gives: the same answer and units, a result no longer than the text, nothing written past
/// the result by the 512-bit walk's masked stores and nothing at the text's length.
void ExpectDecodeWalksAgree(const char16_t* s, size_t n)
{
    using ov::percent_detail::EDecodeWalk;
    std::vector<char16_t> dv(n + 8, u'#'), du(n + 8, u'#');
    const int64_t y = ov::percent_detail::DecodeUtf8Walk(EDecodeWalk::Unit, s, s + n, du.data());
    for (const auto walk : {EDecodeWalk::Vector, EDecodeWalk::Wide}) {
        std::fill(dv.begin(), dv.end(), u'#');
        const int64_t x = ov::percent_detail::DecodeUtf8Walk(walk, s, s + n, dv.data());
        ASSERT_EQ(x, y) << "walk " << int(walk);
        ASSERT_LE(x, int64_t(n));
        if (x >= 0) {
            ASSERT_TRUE(std::equal(dv.begin(), dv.begin() + x, du.begin())) << "walk " << int(walk);
        }
        // The wide walk's masked stores write nothing past the result.
        const auto written = dv.begin() + (x >= 0 ? x : int64_t(n));
        if (walk == EDecodeWalk::Wide && ov::percent_detail::WideWalkOnThisProcessor()) {
            ASSERT_TRUE(std::all_of(written, dv.end(), [](char16_t c) { return c == u'#'; })) << "walk " << int(walk);
        }
        ASSERT_EQ(dv[n], u'#') << "walk " << int(walk);
    }
}

}  // namespace

// The UTF-8 encoder's fast walk gives what its careful walk gives and the decoder's fast
// walks (SSE2 runs, two-byte characters without a run; 512-bit steps with one compressing
// store, where the processor has them) what its unit-by-unit walk gives,
// on seeded texts of every length to 257 at every start offset to 31 (tails and
// alignment), no write goes past the room the routines keep, and no decoder reads a unit
// past the text (each decoded text ends against an unreadable page).
TEST(PercentCodec, FastWalksEqualCarefulWalksOnSeededTexts)
{
    std::mt19937 rng(50923);
    for (size_t n = 0; n <= 257; ++n) {
        for (size_t offset = 0; offset < 32; ++offset) {
            const std::u16string text = WalkText(rng, n);
            std::vector<char16_t> in(offset + n + 8, u'#');
            std::copy(text.begin(), text.end(), in.begin() + ptrdiff_t(offset));
            const char16_t* first = in.data() + offset;
            const size_t room = size_t(ov::PercentEncodedBound(65001, int64_t(n)) + 8);
            std::vector<char16_t> vector(room, u'#'), unit(room, u'#');
            SCOPED_TRACE("length " + std::to_string(n) + " offset " + std::to_string(offset));
            // The fast walk against the careful one, which a capacity of the exact length
            // and the reserve forces (when nothing needs an escape the routine answers 0;
            // the careful walk then has written nothing, the fast walk may have written
            // units, which the caller drops).
            const int64_t a = ov::percent_detail::EncodeUtf8Walk(first, first + n, vector.data());
            const int64_t exact = ov::UrlPercentEncodedLength(first, first + n, 65001, true);
            int32_t b = int32_t(n);
            if (exact >= 0) {
                unit.assign(size_t(exact + ov::PercentReserve), u'#');
                ASSERT_EQ(ov::UrlPercentEncodeUtf8(first, first + n, 65001, unit.data(), int64_t(unit.size()), &b), 1);
                ASSERT_EQ(b, exact);
            } else {
                unit.assign(first, first + n);
            }
            ASSERT_EQ(a, b);
            // The table's stores reach at most three units past the result.
            ASSERT_LE(a, 9 * int64_t(n));
            ASSERT_TRUE(std::all_of(vector.begin() + a + 3, vector.end(), [](char16_t c) { return c == u'#'; }));
            ASSERT_TRUE(std::equal(vector.begin(), vector.begin() + a, unit.begin()));
            {
                // The 512-bit walk over the text ending against an unreadable page: the
                // same units, none written past them.
                ov::test::CGuardedBuffer<char16_t> guarded(text.data(), text.size());
                std::vector<char16_t> wide(room, u'#');
                const int64_t w = ov::percent_detail::EncodeUtf8WalkWide(guarded.begin(), guarded.end(), wide.data());
                ASSERT_EQ(w, a);
                ASSERT_TRUE(std::equal(wide.begin(), wide.begin() + w, vector.begin()));
                if (ov::percent_detail::WideEncodeOnThisProcessor()) {
                    ASSERT_TRUE(std::all_of(wide.begin() + w, wide.end(), [](char16_t c) { return c == u'#'; }));
                }
            }
            // Decoding the text itself and its encoding, each ending against an unreadable
            // page: a walk that reads one unit past the text faults.
            for (const std::u16string& source : {text, std::u16string(vector.data(), size_t(a))}) {
                ov::test::CGuardedBuffer<char16_t> guarded(source.data(), source.size());
                ASSERT_NO_FATAL_FAILURE(ExpectDecodeWalksAgree(guarded.data(), source.size()));
            }
        }
    }
}

// Escapes packed as tightly as each kind can lie (ASCII escapes back to back, lone pairs and
// triples one unit apart, the three kinds in turn, escapes cut by the text's end), every
// prefix of each text from every start of its pattern, each ending against an unreadable
// page: the SSE2 and 512-bit walks give what the unit walk gives.
TEST(PercentCodec, TightlyPackedEscapesDecodeAlikeOnEveryWalk)
{
    struct CDense {
        const char16_t* pattern;
        int repeats;
    };
    static const CDense Table[] = {
        {u"%41", 40},                          // ASCII escapes back to back
        {u"%7e%2F", 20},                       // both cases of digits
        {u"%c3%a9x", 18},                      // lone pairs one unit apart
        {u"%C3%A9%41", 14},                    // a pair then an ASCII escape
        {u"%e2%82%acy", 12},                   // lone triples one unit apart
        {u"%e2%82%ac%41", 11},                 // a triple then an ASCII escape
        {u"%41%c3%a9z%e2%82%acq%2f", 6},       // the three kinds in turn
        {u"%e0%a0%80%ed%9f%bf%ef%bf%bd.", 5},  // triples at the edges of the rules
        {u"%c3%a9%c3%a9", 10},                 // pairs in runs: the run reading
        {u"%41%4", 16},                        // an escape cut before its last digit
        // units beside the digits' ranges, and above 0xFF with a digit's low byte
        {u"%/0%:9%@A%G0%`a%g0%p0%q1%1p%\u0130%\u0141%\uff10%\u0661%\x7f0%0\xa0", 3},
    };
    for (const CDense& row : Table) {
        std::u16string text;
        for (int k = 0; k < row.repeats; ++k)
            text += row.pattern;
        const size_t period = std::char_traits<char16_t>::length(row.pattern);
        for (size_t from = 0; from < period; ++from) {
            for (size_t n = from; n <= text.size(); ++n) {
                const std::u16string source = text.substr(from, n - from);
                SCOPED_TRACE(std::string(source.begin(), source.end()));
                ov::test::CGuardedBuffer<char16_t> guarded(source.data(), source.size());
                ASSERT_NO_FATAL_FAILURE(ExpectDecodeWalksAgree(guarded.data(), source.size()));
            }
        }
    }
}

// Every one of the 65,536 units in each digit place of an ASCII escape, a pair and a triple
// (all twelve places), after plain units that put the escape at several lane offsets and
// before several ends (the text's end, an escape cut after its first digit, plain units
// enough for whole loads), each text ending against an unreadable page: the SSE2 and
// 512-bit walks read a unit as a digit exactly where the unit walk does. Each unit meets one
// offset and end by turn; the units below 0x100 and those above with a digit's or letter's
// low byte meet them all.
TEST(PercentCodec, EveryUnitInEveryDigitPlaceDecodesAlikeOnEveryWalk)
{
    static const char16_t* const Frames[] = {
        u"%?1",       u"%1?",                                                   // ASCII
        u"%?3%a9",    u"%c?%a9",    u"%c3%?9",    u"%c3%a?",                    // pair
        u"%?2%82%ac", u"%e?%82%ac", u"%e2%?2%ac", u"%e2%8?%ac", u"%e2%82%?c", u"%e2%82%a?",  // triple
    };
    static const size_t Offsets[] = {0, 22, 31, 45};
    static const std::u16string Ends[] = {u"", u"%4", std::u16string(40, u'y') + u"%44"};
    static const char16_t Beside[] = {0x0130, 0x0141, 0x0161, 0x0661, 0x1030, 0x1E30, 0x3030, 0x8041,
                                      0xD830, 0xDC41, 0xFF10, 0xFF21, 0xFF41, 0xFF66, 0xFFFF};
    constexpr size_t Combos = std::size(Offsets) * std::size(Ends);
    // One buffer for every text, each copied to its end.
    ov::test::CGuardedBuffer<char16_t> guarded(size_t(256));
    for (const char16_t* frame : Frames) {
        const std::u16string shape(frame);
        for (size_t combo = 0; combo < Combos; ++combo) {
            const size_t offset = Offsets[combo % std::size(Offsets)];
            const std::u16string text = std::u16string(offset, u'x') + shape + Ends[combo / std::size(Offsets)];
            char16_t* const s = guarded.end() - text.size();
            std::copy(text.begin(), text.end(), s);
            char16_t* const place = s + offset + shape.find(u'?');
            const auto check = [&](char16_t unit) {
                *place = unit;
                ExpectDecodeWalksAgree(s, text.size());
                if (::testing::Test::HasFatalFailure())
                    ADD_FAILURE() << "unit 0x" << std::hex << int(unit) << std::dec << " in "
                                  << std::string(shape.begin(), shape.end()) << " after " << offset
                                  << " plain units, " << text.size() << " units in all";
            };
            for (uint32_t unit = 0; unit < 0x10000 && !HasFatalFailure(); ++unit) {
                if (unit < 0x100 || unit % Combos == combo)
                    check(char16_t(unit));
            }
            for (size_t k = 0; k < std::size(Beside) && !HasFatalFailure(); ++k)
                check(Beside[k]);
            if (HasFatalFailure())
                return;
        }
    }
}

// The routine decodes UTF-8 by the 512-bit walk when the kernel table holds AVX2 (where the
// processor has it) and by the SSE2 walk when it is held at SSE2: on seeded texts of every
// length to 257 and their encodings, each ending against an unreadable page, both give the
// same answer, length and units, and read nothing past the text.
TEST(PercentCodec, TheRoutineDecodesAlikeWhateverTheKernelTableHolds)
{
    const ov::EKernelSelection before = ov::KernelSelection();
    std::mt19937 rng(44017);
    std::vector<std::u16string> sources;
    for (size_t n = 0; n <= 257; ++n) {
        const std::u16string text = WalkText(rng, n);
        sources.push_back(text);
        std::vector<char16_t> encoded(size_t(ov::PercentEncodedBound(65001, int64_t(n))));
        int32_t length = 0;
        if (ov::UrlPercentEncodeUtf8(text.data(), text.data() + n, 65001, encoded.data(), int64_t(encoded.size()),
                                     &length) == 1)
            sources.emplace_back(encoded.data(), size_t(length));
    }
    const auto decode = [](const std::u16string& source, ov::EKernelSelection family) {
        ov::SetVectorKernelsUpTo(family);
        std::u16string out(source.size() + size_t(ov::PercentReserve), u'#');
        int32_t length = -1;
        // The source ends against an unreadable page: no unit past it is read.
        ov::test::CGuardedBuffer<char16_t> guarded(source.data(), source.size());
        const int32_t r = ov::UrlPercentDecode(guarded.begin(), guarded.end(), 65001, out.data(),
                                               int64_t(out.size()), &length);
        return std::pair{r, r == 1 ? out.substr(0, size_t(length)) : std::u16string()};
    };
    for (const std::u16string& source : sources) {
        SCOPED_TRACE(std::string(source.begin(), source.end()));
        ASSERT_EQ(decode(source, ov::EKernelSelection::Avx2), decode(source, ov::EKernelSelection::Sse2));
    }
    ov::SetVectorKernelsUpTo(before);
}

// The routine chooses its UTF-8 encoding walk by the room and the kernel table, and every
// walk gives the same answer: on seeded texts of every length to 300, each ending against an
// unreadable page, the result is written against another unreadable page with room for the
// worst case (the bound and four units: the 512-bit walk where the processor has it and the
// table holds AVX2, else the table walk; the table held at SSE2 and at scalar: the table
// walk) and with exactly the bound (the careful walk); all give the same answer, length and
// units, and the routine reports the walk it took.
TEST(PercentCodec, TheRoutineEncodesAlikeWhateverTheKernelTableHolds)
{
    using ov::percent_detail::EEncodeWalk;
    const ov::EKernelSelection before = ov::KernelSelection();
    std::mt19937 rng(63029);
    const auto encode = [](const std::u16string& text, ov::EKernelSelection family, int64_t spare,
                           EEncodeWalk expected) {
        ov::SetVectorKernelsUpTo(family);
        const int64_t capacity = ov::PercentEncodedBound(65001, int64_t(text.size())) + spare;
        if (!text.empty()) {
            EXPECT_EQ(ov::percent_detail::EncodeWalkFor(int64_t(text.size()), capacity), expected);
        }
        ov::test::CGuardedBuffer<char16_t> guarded(text.data(), text.size());
        ov::test::CGuardedBuffer<char16_t> out{size_t(capacity)};
        std::fill(out.begin(), out.end(), u'#');
        int32_t length = -1;
        const int32_t r =
            ov::UrlPercentEncodeUtf8(guarded.begin(), guarded.end(), 65001, out.data(), capacity, &length);
        return std::pair{r, r == 1 ? std::u16string(out.data(), size_t(length)) : std::u16string()};
    };
    const EEncodeWalk fast =
        ov::percent_detail::WideEncodeOnThisProcessor() ? EEncodeWalk::Wide : EEncodeWalk::Table;
    for (size_t n = 0; n <= 300; ++n) {
        const std::u16string text = WalkText(rng, n);
        SCOPED_TRACE("length " + std::to_string(n));
        const auto wide = encode(text, ov::EKernelSelection::Avx2, 4, fast);
        ASSERT_EQ(wide, encode(text, ov::EKernelSelection::Avx2, 0, EEncodeWalk::Careful));
        ASSERT_EQ(wide, encode(text, ov::EKernelSelection::Sse2, 4, EEncodeWalk::Table));
        ASSERT_EQ(wide, encode(text, ov::EKernelSelection::Scalar, 4, EEncodeWalk::Table));
        ASSERT_EQ(wide, encode(text, ov::EKernelSelection::Scalar, 0, EEncodeWalk::Careful));
    }
    ov::SetVectorKernelsUpTo(before);
}

// A run of escapes of well-formed UTF-8 is read without the converter: on seeded runs of
// byte sequences (every length class, the edges of each range, overlong forms, surrogates,
// values past U+10FFFF, the byte order mark, stray bytes), whenever the strict converter
// takes the whole run the routine gives exactly the converter's text.
TEST(PercentCodec, WellFormedRunsDecodeAsTheConverterDecodesThem)
{
    static const std::vector<std::vector<uint8_t>> Sequences = {
        {0xC2, 0x80}, {0xDF, 0xBF}, {0xC3, 0xA9}, {0xE0, 0xA0, 0x80}, {0xEF, 0xBF, 0xBF}, {0xED, 0x9F, 0xBF},
        {0xEE, 0x80, 0x80}, {0xF0, 0x90, 0x80, 0x80}, {0xF4, 0x8F, 0xBF, 0xBF}, {0xF3, 0xA0, 0x81, 0x82},
        {0xEF, 0xBB, 0xBF}, {0xC0, 0x80}, {0xC1, 0xBF}, {0xE0, 0x80, 0x80}, {0xED, 0xA0, 0x80},
        {0xF0, 0x80, 0x80, 0x80}, {0xF4, 0x90, 0x80, 0x80}, {0xF5, 0x80, 0x80, 0x80}, {0x80}, {0xBF}, {0xFF},
        {0x41}, {0x7F}, {0x00}, {0xE2, 0x82}};
    std::mt19937 rng(12967);
    int whole = 0;
    for (int round = 0; round < 4000; ++round) {
        std::vector<uint8_t> bytes{0xC3, 0xA9};  // a run starts with a byte above 0x7F
        if (rng() % 4)
            bytes = Sequences[rng() % Sequences.size()];
        for (int k = int(rng() % 4); k > 0; --k) {
            const std::vector<uint8_t>& next = Sequences[rng() % Sequences.size()];
            bytes.insert(bytes.end(), next.begin(), next.end());
        }
        if (bytes[0] < 0x80)
            continue;
        std::u16string text = u"x";
        for (uint8_t b : bytes) {
            static const char Hex[] = "0123456789ABCDEF";
            text += u'%';
            text += char16_t(Hex[b >> 4]);
            text += char16_t(Hex[b & 15]);
        }
        text += u"y";
        std::vector<char16_t> expected(bytes.size() * 2 + 8);
        const int got = ov::MultiByteToUtf16(65001, ov::MbErrInvalidChars, reinterpret_cast<const char*>(bytes.data()),
                                             int(bytes.size()), expected.data(), int(expected.size()));
        if (got <= 0)
            continue;
        ++whole;
        SCOPED_TRACE(std::string(text.begin(), text.end()));
        EXPECT_EQ(RunRoutine(&Decode, text, 65001),
                  u"x" + std::u16string(expected.data(), size_t(got)) + u"y");
    }
    EXPECT_GT(whole, 500);
}
