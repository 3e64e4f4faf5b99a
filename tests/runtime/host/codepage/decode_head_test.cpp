// The encoding decided from a file's head: the edge cases as one table, the order of the
// tests and a seeded model of it, the Japanese detector against a model of its rules, JIS to
// Shift-JIS against the converters' tables, misbehaving guesses, and decisions on several
// threads at once.

#include "core/runtime/host/codepage/decode_head.h"

#include "core/runtime/host/codepage/charset.h"
#include "core/runtime/host/codepage/code_page.h"
#include "core/runtime/host/host_settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <thread>
#include <string>
#include <vector>

namespace {

// ReferenceDecision tests these flags as plain bits: 3 for the mark tests, 4 for a declaration, 8
// for auto-select, 0x11 for the UTF-8 check. If the enumerators are renumbered, those masks have
// to change with them.
constexpr uint32_t A = DecodeGuessAll, M = DecodeMark, D = DecodeDeclared, S = DecodeAutoSelect,
                   U = DecodeUtf8Check;

// Digits must come in pairs, with spaces between pairs allowed: a lone last digit would move p
// past the terminator and the loop would run on. Unlike a std::string made from a literal, the
// result may hold zero bytes, so "FF FE 00 00" gives four bytes.
std::string FromHex(const char* hex)
{
    std::string bytes;
    for (const char* p = hex; *p;) {
        if (*p == ' ') {
            ++p;
            continue;
        }
        bytes += char(std::stoi(std::string(p, 2), nullptr, 16));
        p += 2;
    }
    return bytes;
}

// Guesses the tests put in place of the detector's.
const char* g_pszGuess = "";
// Ignores the head and copies the current g_pszGuess into the result. The global borrows its
// pointer, so the string behind it has to outlive the CGuessScope that set it.
std::string FixedGuess(const void*, size_t) { return g_pszGuess; }

// A null guess leaves the real detector in place, which is how most table rows run. Scopes do not
// nest: the destructor puts back the real detector, not the guess of an outer scope.
class CGuessScope {
public:
    explicit CGuessScope(const char* guess)
    {
        if (guess) {
            g_pszGuess = guess;
            SetCharsetGuessForTest(&FixedGuess);
        }
    }
    ~CGuessScope() { SetCharsetGuessForTest(nullptr); }
};

// The member initialiser saves the old value before the constructor's body overwrites it. The
// destructor restores it even when a failed ASSERT returns from the test early, so later tests see
// the setting they expect.
class CAsciiSettingScope {
public:
    explicit CAsciiSettingScope(bool on) : m_bWas(g_HostSettings.m_bOpenUsasciiSystem)
    {
        g_HostSettings.m_bOpenUsasciiSystem = on;
    }
    ~CAsciiSettingScope() { g_HostSettings.m_bOpenUsasciiSystem = m_bWas; }

private:
    bool m_bWas;
};

struct CDecoded {
    int32_t status = -1;
    uint32_t cp = 0;
    bool unicode = false, bom = false, bigEndian = false;
    std::u16string name;
};

// One call on a copy of the head in a block of exactly its size, so that AddressSanitizer
// sees a read past it; the name buffer of 80 units is filled with 'z' first.
CDecoded Decode(const std::string& head, uint32_t cpAsked, uint32_t flags, bool noGuess = false,
                int32_t capacity = 80, bool withBuffer = true)
{
    // A vector has no terminating zero after its last byte, as a std::string has, so a read one
    // past the head falls outside the block instead of finding a harmless zero.
    std::vector<char> block(head.begin(), head.end());
    std::u16string name(80, u'z');
    CDecoded d;
    // The 9 makes an output left unwritten visible: it turns into true below and fails a case that
    // expects false.
    uint8_t unicode = 9, bom = 9, bigEndian = 9;
    // An empty head goes in as a null pointer with length 0, whatever data() of an empty vector
    // would return.
    d.status = GrepDecodeFile(block.empty() ? nullptr : block.data(), int64_t(block.size()), cpAsked, flags, d.cp,
                              unicode, bom, bigEndian, noGuess, withBuffer ? name.data() : nullptr, capacity);
    d.unicode = unicode, d.bom = bom, d.bigEndian = bigEndian;
    // If the terminator is missing, find returns npos and the name keeps the 'z' filling, so the
    // comparison fails. Without a usable buffer the name stays empty.
    if (withBuffer && capacity > 0)
        d.name = name.substr(0, name.find(u'\0'));
    return d;
}

// HeadCases copies this string and AsciiText while it is being initialised, so both must stay
// defined above it. The text is pure ASCII and thus valid UTF-8 too: where the declaration is not
// honoured, the UTF-8 check answers 65001 instead of 1251.
const std::string Xml1251 = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<a>x</a>\n";
const std::string AsciiText = "plain ASCII text, one line\n";

// Rows are filled by position, and here bigEndian comes before bom, while GrepDecodeFile takes bom
// first. All three are bool, so a row with two of them swapped still compiles.
struct CHeadCase {
    const char* name;
    std::string head;
    uint32_t cpAsked, flags;
    bool noGuess;
    const char* guess;  // null: the real detector
    bool asciiToSystem;
    uint32_t cp;
    bool unicode, bigEndian, bom;
    int32_t status;
    const char16_t* charset;  // the name given back with the status
};

// For the cut characters, 41 E3 81 loses its last two bytes and the remaining 41 is valid, while
// in E3 81 82 80 80 no lead byte stands within the last three, nothing is trimmed and the stray 80
// keeps the requested page. In guess_non_ascii_bytes the literal is split after \x01 because the c
// of "code" is a hex digit and would become part of the escape; the name comes back with the
// unprintable bytes dropped.
const CHeadCase HeadCases[] = {
    {"empty_utf8_check", "", 932, U, false, nullptr, true, 65001, false, false, false, 0, u""},
    {"empty_no_flags_keeps_request", "", 932, 0, false, nullptr, true, 932, false, false, false, 0, u""},
    {"empty_all_flags", "", 932, A | M | D, false, nullptr, true, 65001, false, false, false, 0, u""},
    {"one_byte_without_mark", "A", 1252, M, false, nullptr, true, 1252, false, false, false, 0, u""},
    {"one_lead_byte_trimmed", FromHex("FF"), 1252, U, false, nullptr, true, 65001, false, false, false, 0, u""},
    {"utf16le_mark", FromHex("FF FE"), 1252, M, false, nullptr, true, 65537, true, false, true, 0, u""},
    {"utf16le_mark_odd_length", FromHex("FF FE 41"), 1252, M, false, nullptr, true, 65537, true, false, true, 0,
     u""},
    {"utf16be_mark", FromHex("FE FF 00 41"), 1252, A, false, nullptr, true, 65538, true, true, true, 0, u""},
    {"utf16be_mark_odd_length", FromHex("FE FF 00"), 1252, M, false, nullptr, true, 65538, true, true, true, 0, u""},
    {"utf32le_mark_read_as_utf16", FromHex("FF FE 00 00"), 1252, M, false, nullptr, true, 65537, true, false, true,
     0, u""},
    {"utf16_mark_without_mark_flags", FromHex("FF FE 41 00"), 1252, D | U, false, nullptr, true, 1252, false, false,
     false, 0, u""},
    {"utf8_mark", FromHex("EF BB BF 41"), 1252, M, false, nullptr, true, 65001, false, false, true, 0, u""},
    {"utf8_mark_cut", FromHex("EF BB"), 1252, M, false, nullptr, true, 1252, false, false, false, 0, u""},
    {"utf8_mark_cut_passes_the_check", FromHex("EF BB"), 1252, U, false, nullptr, true, 65001, false, false, false,
     0, u""},
    {"utf8_mark_check_only_no_signature", FromHex("EF BB BF 41"), 1252, U, false, nullptr, true, 65001, false, false,
     false, 0, u""},
    {"utf8_mark_check_only_requested_utf8", FromHex("EF BB BF 41"), 65001, U, false, nullptr, true, 65001, false,
     false, true, 0, u""},
    {"utf16_requested_without_detection", FromHex("FE FF 00 41"), 65537, 0, false, nullptr, true, 65537, true, false,
     true, 0, u""},
    {"utf16be_requested_either_mark", FromHex("FF FE 41 00"), 65538, 0, false, nullptr, true, 65538, true, true,
     true, 0, u""},
    {"ascii_guess_to_system", AsciiText, 1252, A, false, nullptr, true, ov::AnsiCodePage(), false, false, false, 0,
     u""},
    {"ascii_guess_us_ascii", AsciiText, 1252, A, false, nullptr, false, 20127, false, false, false, 0, u""},
    {"ascii_utf8_check_only", AsciiText, 1252, U, false, nullptr, false, 65001, false, false, false, 0, u""},
    {"nine_bytes", "abcdefgh\n", 1252, A | M | D, false, nullptr, false, 20127, false, false, false, 0, u""},
    {"utf8_cut_three_byte", FromHex("41 E3 81"), 1252, U, false, nullptr, true, 65001, false, false, false, 0, u""},
    {"utf8_cut_four_byte", FromHex("41 F0 9F 98"), 1252, U, false, nullptr, true, 65001, false, false, false, 0,
     u""},
    {"utf8_complete_four_byte_at_end", FromHex("41 F0 9F 98 80"), 1252, U, false, nullptr, true, 65001, false, false,
     false, 0, u""},
    {"utf8_last_lead_byte", FromHex("41 C3"), 1252, U, false, nullptr, true, 65001, false, false, false, 0, u""},
    {"utf8_stray_continuation", FromHex("41 80 42"), 1252, U, false, nullptr, true, 1252, false, false, false, 0,
     u""},
    {"utf8_three_continuations_at_end", FromHex("E3 81 82 80 80"), 1252, U, false, nullptr, true, 1252, false, false,
     false, 0, u""},
    {"utf8_lead_three_back_not_trimmed", FromHex("41 E3 80 80 80"), 1252, U, false, nullptr, true, 1252, false,
     false, false, 0, u""},
    {"declared", Xml1251, 65001, D, false, nullptr, true, 1251, false, false, false, 0, u""},
    {"declared_ignored_without_guess", Xml1251, 932, D | U, true, nullptr, true, 65001, false, false, false, 0, u""},
    {"declared_needs_its_flag", Xml1251, 932, U, false, nullptr, true, 65001, false, false, false, 0, u""},
    {"declared_without_converter", "<?xml version='1.0' encoding='euc-tw'?><a/>", 932, D | U, false, nullptr, true,
     932, false, false, false, DecodeNoCodePage, u"euc-tw"},
    {"mark_kept_without_guess", FromHex("FF FE 41 00"), 1252, M, true, nullptr, true, 65537, true, false, true, 0,
     u""},
    {"guess_koi8", "x", 65001, A, false, "KOI8-R", true, 20866, false, false, false, 0, u""},
    {"guess_unknown_name", "x", 65001, A | M, false, "x-unknown", true, 65001, false, false, false, DecodeNoCodePage,
     u"x-unknown"},
    {"guess_non_ascii_bytes", "x", 65001, A, false, "x-\xFF\x80uni\x01" "code", true, 65001, false, false, false,
     DecodeNoCodePage, u"x-unicode"},
    {"guess_without_converter", "x", 1252, A, false, "EUC-TW", true, 1252, false, false, false, DecodeNoCodePage,
     u"EUC-TW"},
    {"guess_utf16_name_no_converter", "x", 1252, A, false, "UTF-16", true, 1252, false, false, false,
     DecodeNoCodePage, u"UTF-16"},
    {"guess_yields_to_valid_utf8", "caf\xC3\xA9\n", 1252, A, false, "WINDOWS-1250", true, 65001, false, false,
     false, 0, u""},
    {"guess_kept_on_ascii", "abc\n", 65001, A, false, "WINDOWS-1252", true, 1252, false, false, false, 0, u""},
    {"guess_kept_on_invalid_utf8", "caf\xE9\n", 65001, A, false, "WINDOWS-1252", true, 1252, false, false, false, 0,
     u""},
    {"guess_empty_changes_nothing", "x", 1252, A, false, "", true, 65001, false, false, false, 0, u""},
    {"guess_skipped_by_no_guess", "x", 1252, A, true, "KOI8-R", true, 65001, false, false, false, 0, u""},
    {"japanese_designation", FromHex("1B 24 42 30 21 1B 28 42"), 50932, S | U, false, nullptr, true, 50220, false,
     false, false, 0, u""},
    {"japanese_katakana_escape", FromHex("41 1B 28 49 21"), 50932, S, false, nullptr, true, 50221, false, false,
     false, 0, u""},
    {"japanese_katakana_escape_utf8", FromHex("41 1B 28 49 21"), 50932, S | U, false, nullptr, true, 65001, false,
     false, false, 0, u""},
    {"japanese_shift_out", FromHex("41 0E 21 0F"), 50932, S, false, nullptr, true, 50222, false, false, false, 0,
     u""},
    {"japanese_euc_pairs", FromHex("A4 A2 A4 A4 8E B1"), 50932, S, false, nullptr, true, 51932, false, false, false,
     0, u""},
    {"japanese_shift_jis_lead", FromHex("41 82 A0"), 50932, S, false, nullptr, true, 932, false, false, false, 0,
     u""},
    {"japanese_ascii", AsciiText, 50932, S, false, nullptr, true, 932, false, false, false, 0, u""},
    {"japanese_ascii_utf8", AsciiText, 50932, S | U, false, nullptr, true, 65001, false, false, false, 0, u""},
    {"japanese_needs_its_flag", FromHex("A4 A2"), 50932, U, false, nullptr, true, 50932, false, false, false, 0,
     u""},
    {"cyrillic_guess_in_family", "x", 51251, S, false, "KOI8-R", true, 20866, false, false, false, 0, u""},
    {"cyrillic_guess_outside_family", "x", 51251, S, false, "WINDOWS-1252", true, 1251, false, false, false, 0, u""},
    {"cyrillic_empty_guess", "x", 51251, S, false, "", true, 1251, false, false, false, 0, u""},
    {"cyrillic_empty_head", "", 51251, S, false, "KOI8-R", true, 1251, false, false, false, 0, u""},
    {"chinese_traditional_member_without_converter", FromHex("C4 E3"), 50950, S, false, "EUC-TW", true, 950, false,
     false, false, 0, u""},
    {"korean_member_without_converter", FromHex("C4 E3"), 50949, S, false, "ISO-2022-KR", true, 949, false, false,
     false, 0, u""},
    {"simplified_chinese_hz_ends", FromHex("7E 7B 21 21"), 50936, S | U, false, "HZ-GB-2312", true, 52936, false,
     false, false, 0, u""},
    {"other_flags_ignored", FromHex("FF FE"), 1252, 0xFFFFFF00u, false, nullptr, true, 1252, false, false, false, 0,
     u""},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// CHeadCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const CHeadCase& c, std::ostream* os) { *os << c.name; }

class DecodeHeadTable : public testing::TestWithParam<CHeadCase> {};

TEST_P(DecodeHeadTable, GivesTheDecision)
{
    const CHeadCase& c = GetParam();
    // Both scopes need a name: an unnamed temporary would be destroyed at the end of its
    // statement, before Decode runs.
    CGuessScope guess(c.guess);
    CAsciiSettingScope ascii(c.asciiToSystem);
    const CDecoded d = Decode(c.head, c.cpAsked, c.flags, c.noGuess);
    EXPECT_EQ(d.status, c.status);
    EXPECT_EQ(d.cp, c.cp);
    EXPECT_EQ(d.unicode, c.unicode);
    EXPECT_EQ(d.bigEndian, c.bigEndian);
    EXPECT_EQ(d.bom, c.bom);
    // The charset name is part of the answer just for a failing status, so rows with status 0 do
    // not check the buffer.
    if (c.status != 0) {
        EXPECT_EQ(d.name, c.charset);
    }
}

// The row's name becomes part of the test's name, so it has to be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, DecodeHeadTable, testing::ValuesIn(HeadCases),
                         [](const testing::TestParamInfo<CHeadCase>& info) { return std::string(info.param.name); });

// Heads built to pass two tests at once get the answer of the earlier test.
TEST(DecodeHeadOrder, TheEarlierTestWins)
{
    const std::string marked = "\xEF\xBB\xBF" + Xml1251;
    EXPECT_EQ(Decode(marked, 932, A | M | D).cp, 65001u) << "a mark before a declaration";
    // The mark flag tells the two roads to 65001 apart: with 932 requested, the UTF-8 check alone
    // would give the same page but leave bom false.
    EXPECT_TRUE(Decode(marked, 932, A | M | D).bom);
    EXPECT_EQ(Decode(Xml1251, 932, A | M | D | U).cp, 1251u) << "a declaration before valid UTF-8";
    // C3 A9 is an EUC-JP pair and valid UTF-8 (e acute): the auto-select answer 51932 ends
    // the detection before the UTF-8 check.
    const std::string both = "caf\xC3\xA9 au lait\n";
    EXPECT_EQ(Decode(both, 50932, S | U).cp, 51932u);
    EXPECT_EQ(Decode(both, 65001, U).cp, 65001u) << "the same head is valid UTF-8";
    {
        // A guess that names a page is found: no auto-select answer and no UTF-8 check after it.
        CGuessScope guess("windows-1252");
        // The plain ASCII head would give 932 from the auto-select step and 65001 from the UTF-8
        // check, so 1252 shows that neither ran after the guess.
        EXPECT_EQ(Decode(AsciiText, 50932, A | S).cp, 1252u);
    }
}

// The name given back never passes the capacity, and a null or empty buffer is left alone.
TEST(DecodeHeadFaults, TheCharsetNameFitsItsBuffer)
{
    // Longer than the 80 units of the buffer, so 79 characters and a terminator come back;
    // capacity 5 gives four characters, and capacity 1 just the terminator. The string is declared
    // before the scope because the scope keeps its pointer.
    const std::string longName(200, 'n');
    CGuessScope guess(longName.c_str());
    const CDecoded full = Decode("x", 65001, A);
    EXPECT_EQ(full.status, DecodeNoCodePage);
    EXPECT_EQ(full.name, std::u16string(79, u'n'));
    EXPECT_EQ(Decode("x", 65001, A, false, 5).name, u"nnnn");
    EXPECT_EQ(Decode("x", 65001, A, false, 1).name, u"");
    // A capacity of 0 writes nothing: the buffer keeps its 'z' units.
    std::u16string untouched(4, u'z');
    uint32_t cp = 0;
    uint8_t unicode = 0, bom = 0, bigEndian = 0;
    EXPECT_EQ(GrepDecodeFile("x", 1, 65001, A, cp, unicode, bom, bigEndian, false, untouched.data(), 0),
              DecodeNoCodePage);
    EXPECT_EQ(untouched, u"zzzz");
    EXPECT_EQ(Decode("x", 65001, A, false, 80, false).status, DecodeNoCodePage) << "a null buffer";
    // Checks the direct call with capacity 0, not the Decode above: cp started at 0, so 65001
    // shows that the requested page is written even when the charset has no converter.
    EXPECT_EQ(cp, 65001u);
}

// Lengths that do not fit the head's range: a negative one examines nothing, a null head
// with a length is empty.
TEST(DecodeHeadFaults, OddLengths)
{
    uint32_t cp = 0;
    uint8_t unicode = 0, bom = 0, bigEndian = 0;
    const char head[] = "\xFF\xFE";
    // Had the two bytes been read, the mark would have given 65537 with bom set. 65001 comes from
    // the UTF-8 check, which an empty head passes.
    EXPECT_EQ(GrepDecodeFile(head, -2, 1252, M | U, cp, unicode, bom, bigEndian, false, nullptr, 0), 0);
    EXPECT_EQ(cp, 65001u);
    EXPECT_FALSE(bom);
    // Without the UTF-8 flag nothing can change the request, so 1252 comes back and the length of
    // 4 is not used to read through the null pointer.
    EXPECT_EQ(GrepDecodeFile(nullptr, 4, 1252, M, cp, unicode, bom, bigEndian, false, nullptr, 0), 0);
    EXPECT_EQ(cp, 1252u);
}

// The text in a code page's bytes, times times over (the core's converters).
std::string EncodeRepeated(uint32_t page, const std::u16string& text, int times)
{
    // Eight bytes for a UTF-16 unit are enough even where a two-byte character has a three-byte
    // escape on both sides: 3 + 2 + 3. The resize below then cuts the line to the count the
    // converter returned.
    std::string line(text.size() * 8, '\0');
    line.resize(size_t(ov::Utf16ToMultiByte(page, 0, text.data(), int(text.size()), line.data(), int(line.size()),
                                            nullptr)));
    std::string bytes;
    for (int i = 0; i < times; ++i)
        bytes += line;
    return bytes;
}

// The real detector on texts it recognises: the road of an open with full detection.
TEST(DecodeHeadGuess, JapaneseTextsOpenInTheirPages)
{
    const std::u16string japanese =
        u"\u65E5\u672C\u8A9E\u306E\u6587\u7AE0\u3067\u3059\u3002\u3053\u308C\u306F\u30C6\u30B9\u30C8\u3067\u3059"
        u"\u3002\u6F22\u5B57\u3068\u3072\u3089\u304C\u306A\u3068\u30AB\u30BF\u30AB\u30CA\u3002\n";
    for (const uint32_t page : {932u, 51932u}) {
        const std::string bytes = EncodeRepeated(page, japanese, 20);
        SCOPED_TRACE(page);
        // The request is 65001, so the expected page cannot be the request handed back.
        EXPECT_EQ(Decode(bytes, 65001, A | M | D).cp, page);
        // These flags leave out the charset guess, so the answer comes from the byte rules of the
        // Japanese detector. A 932 answer still goes through the UTF-8 check, and stands because
        // Shift-JIS bytes of this text are not valid UTF-8.
        EXPECT_EQ(Decode(bytes, 50932, S | U).cp, page) << "the auto-select answer agrees";
    }
}

// The find workers decide for one file per thread at once: every thread gets the answers
// one thread gets (a guess per call, no shared state but the host settings).
TEST(DecodeHeadThreads, ConcurrentDecisionsAgreeWithOneThread)
{
    const std::u16string japanese = u"\u65E5\u672C\u8A9E\u306E\u6587\u7AE0\u3067\u3059\u3002\u6F22\u5B57\n";
    // No CGuessScope is used here: the threads run the real detector, and the heads cover a mark,
    // a declaration with and without a converter, escapes, UTF-8 and plain ASCII.
    std::vector<std::string> heads = {AsciiText, Xml1251, FromHex("FF FE 41 00 42"), FromHex("41 1B 28 49 21"),
                                      "<?xml version='1.0' encoding='euc-tw'?><a/>", "caf\xC3\xA9\n"};
    for (const uint32_t page : {932u, 51932u, 50220u})
        heads.push_back(EncodeRepeated(page, japanese, 30));
    const uint32_t requests[][2] = {{65001, A | M | D}, {50932, S | U}, {51251, S}, {1252, M | U}};
    // Filled before a thread starts, head by head and request by request. The threads walk the
    // same two loops, so the index k finds the matching answer; changing the order of one pair of
    // loops means changing the other.
    std::vector<CDecoded> expected;
    for (const std::string& head : heads)
        for (const auto& r : requests)
            expected.push_back(Decode(head, r[0], r[1]));
    // Each thread writes its own int, and distinct elements of a vector<int> may be written
    // without a lock. The counts are compared on the main thread, after the joins.
    std::vector<int> mismatches(8, 0);
    std::vector<std::thread> threads;
    // t is captured by value because the loop changes it while threads are running. The rest is
    // captured by reference, so the joins below must come before these locals go out of scope.
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round) {
                size_t k = 0;
                for (const std::string& head : heads)
                    for (const auto& r : requests) {
                        const CDecoded d = Decode(head, r[0], r[1]);
                        const CDecoded& e = expected[k++];
                        // The chain of comparisons adds 0 or 1, so a call that differs in several
                        // outputs counts once.
                        mismatches[size_t(t)] += d.status != e.status || d.cp != e.cp || d.bom != e.bom ||
                                                 d.unicode != e.unicode || d.name != e.name;
                    }
            }
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(mismatches, std::vector<int>(8, 0));
}

// A model of the Japanese detector written from its rules: each step looks at the byte at
// i (and the one after it for a lead byte) and says how far to move or what was decided.
struct CJapaneseModel {
    // How much of an escape sequence has been read. 1B 24 42 goes from Plain to AfterEsc, to
    // AfterEscDollar, and back to Plain with the designation recorded.
    enum EMode { Plain, AfterEsc, AfterEscDollar, AfterEscParen };
    // Both the start value and the outcome. It must stay the first member, because the tests set
    // it with CJapaneseModel model {start}.
    uint32_t state;
    // Becomes 1 when a byte settles the answer, and stays 0 when the bytes run out first. A state
    // of 0x10050 or 0x10301 with result 0 is therefore a finding that later bytes may still
    // replace.
    int result = 0;

    void Run(const std::vector<uint8_t>& b)
    {
        // A start of 932 is final and leaves result at 0. A start of 50221 is not: the bytes are
        // still walked, and a shift-out or a designation can replace it.
        if (b.empty() || state == 932)
            return;
        EMode mode = Plain;
        // kanjiMode lasts from ESC $ @ or ESC $ B to ESC ( B, H or J. secondByteNext can be true
        // just within it, since an escape, the one way out of the mode, clears it first.
        bool kanjiMode = false, secondByteNext = false;
        size_t i = 0;
        // Does not move i: setting result ends the loop at its next test.
        auto decide = [this](uint32_t s) {
            state = s;
            result = 1;
        };
        while (i < b.size() && result == 0) {
            const unsigned c = b[i];
            if (mode != Plain) {
                // The old mode is kept in was because mode is advanced before the byte is judged.
                // A byte that does not continue the sequence is used up as well, a second 1B
                // included, so 1B 1B 24 42 is no designation.
                const EMode was = mode;
                mode = was == AfterEsc && c == '$' ? AfterEscDollar : was == AfterEsc && c == '(' ? AfterEscParen : Plain;
                if (was == AfterEscDollar && (c == '@' || c == 'B'))
                    state = 0x10050, kanjiMode = true;
                if (was == AfterEscParen && c == 'I')
                    decide(50221);
                // Ends the two-byte mode but leaves state at 0x10050, so a head that returns to
                // ASCII still resolves to 50220.
                if (was == AfterEscParen && (c == 'B' || c == 'H' || c == 'J'))
                    kanjiMode = false;
                ++i;
                continue;
            }
            if (c == 0x1B) {
                // An escape in the middle of a character drops the awaited second byte, so pairing
                // starts afresh after the next designation.
                mode = AfterEsc, secondByteNext = false, ++i;
                continue;
            }
            // Tested before the two-byte skip below, so a shift-out decides even where a second
            // byte was due. Directly after an escape it does not, as the branch above has already
            // taken the byte.
            if (c == 0x0E) {
                decide(50222);
                continue;
            }
            if (c == 0x0F) {
                ++i;
                continue;
            }
            // Inside the two-byte mode the bytes are counted off in pairs and not judged: after 1B
            // 24 42 the bytes 30 and 21 switch secondByteNext on and off again, and a high byte
            // there decides nothing.
            if (secondByteNext || kanjiMode) {
                secondByteNext = !secondByteNext && kanjiMode;
                ++i;
                continue;
            }
            // High bytes count just while the state is one of these four. Once an escape has set
            // 0x10050, an 82 after the return to ASCII is passed over and does not turn the answer
            // into 932.
            const bool open = state == 0x10201 || state == 0x10202 || state == 0x10300 || state == 0x10301;
            if (!open || c <= 0x80 || c == 0xA0 || c == 0xFF) {
                ++i;
                continue;
            }
            // The -1 fails both range tests below, so a lead byte at the very end is no pair and
            // decides 932 without a read past the head.
            const int next = i + 1 < b.size() ? b[i + 1] : -1;
            // 8E pairs with a half-width katakana byte, A1 to DF; the other leads up to 9F, 8F
            // among them, form no pair here. 8E B1 is a pair, while 8E E0 and 82 A0 decide 932.
            const bool pair = c == 0x8E ? next >= 0xA1 && next <= 0xDF
                              : c <= 0x9F ? false
                                          : next >= 0xA1 && next <= 0xFE;
            if (!pair) {
                decide(932);
                continue;
            }
            // Evidence, not a decision: result stays 0 and the walk goes on. A4 A2 82 first sets
            // 0x10301 and then ends at 932, because 82 cannot start a pair.
            state = 0x10301;
            i += 2;
        }
    }
};

TEST(DetectJapaneseEncoding, AgreesWithAModelOfItsRules)
{
    // Mostly the bytes at which the rules change: the escape letters, the shifts, and the edges of
    // the lead and second-byte ranges such as 80/81, 9F/A0, A0/A1, DF/E0 and FE/FF. Uniformly
    // random bytes would seldom form an escape sequence.
    const uint8_t alphabet[] = {0x1B, '$', '(', '@', 'B', 'H', 'J', 'I', 0x0E, 0x0F, 0x8E, 0x81, 0x9F, 0x80,
                                0xA0,  0xA1, 0xB1, 0xDF, 0xE0, 0xFC, 0xFD, 0xFE, 0xFF, 'a', ' ', 0x21, 0x7E};
    const uint32_t starts[] = {0x10202, 0x10201, 0x10300, 0x10301, 0x10050, 50221, 932};
    // A fixed seed makes each run try the same strings, so the round number in a failure message
    // is enough to reach the case again.
    std::mt19937 rng(20261229);
    int decided = 0, euc = 0;
    for (int round = 0; round < 20000; ++round) {
        std::vector<uint8_t> bytes(rng() % 12);
        for (uint8_t& b : bytes)
            b = alphabet[rng() % sizeof alphabet];
        // The 7 is the number of entries in starts and has to follow when one is added.
        const uint32_t start = starts[rng() % 7];
        CJapaneseModel model {start};
        model.Run(bytes);
        uint32_t state = start;
        // A block of exactly the string's size: a read past its end shows under AddressSanitizer.
        auto* block = new uint8_t[bytes.size() + 1];
        std::copy(bytes.begin(), bytes.end(), block);
        const int result = DetectJapaneseEncoding(block, block + bytes.size(), state);
        // Freed before the assertions, since a failing ASSERT returns from the test and would leak
        // the block.
        delete[] block;
        ASSERT_EQ(result, model.result) << "round " << round;
        ASSERT_EQ(state, model.state) << "round " << round;
        decided += result;
        // Counts the rounds that moved into 0x10301, leaving out those that started there. The two
        // floors below keep the test from passing on strings that reach no interesting state.
        euc += state == 0x10301 && start != 0x10301;
    }
    EXPECT_GT(decided, 2000) << "the strings reach decisions";
    EXPECT_GT(euc, 200) << "and EUC-JP pairs";
}

// Well-formed UTF-8 (the table of the Unicode standard) once a character the end of the head
// may have cut is trimmed: a last lead byte, or a lead byte one or two bytes before a last
// continuation byte, with what follows it.
bool ReferenceUtf8(const std::string& head)
{
    // char may be signed, so the byte goes through uint8_t first; otherwise C3 would compare as a
    // negative number or a huge unsigned one.
    auto at = [&](size_t i) { return unsigned(uint8_t(head[i])); };
    size_t n = head.size();
    if (n > 0 && at(n - 1) >= 0xC0) {
        --n;
    } else if (n > 0 && at(n - 1) >= 0x80) {
        // The search stops at the first byte that is no continuation. With 41 E3 81 it finds E3 at
        // back 2 and n drops from 3 to 1. A complete character of two or three bytes at the end is
        // cut off too, and what is cut is not checked: C0 AF passes as the last two bytes but
        // fails before further text.
        for (size_t back = 2; back <= 3 && back <= n; ++back)
            if ((at(n - back) & 0xC0) != 0x80) {
                if (at(n - back) >= 0xC0)
                    n -= back;
                break;
            }
    }
    // Reads against the trimmed length, so a character that runs past it fails instead of being
    // read from the cut part.
    auto cont = [&](size_t i, unsigned lo = 0x80, unsigned hi = 0xBF) { return i < n && at(i) >= lo && at(i) <= hi; };
    for (size_t i = 0; i < n;) {
        const unsigned c = at(i);
        // Stays -1 for a byte that cannot start a character: 80 to C1 and F5 to FF. The narrower
        // second-byte ranges reject overlong forms after E0 and F0, surrogates after ED (ED A0
        // 80), and values above U+10FFFF after F4 (F4 90 80 80 would be U+110000).
        int extra = -1;
        bool secondOk = false;
        if (c < 0x80)
            extra = 0, secondOk = true;
        else if (c >= 0xC2 && c <= 0xDF)
            extra = 1, secondOk = cont(i + 1);
        else if (c == 0xE0)
            extra = 2, secondOk = cont(i + 1, 0xA0, 0xBF);
        else if (c == 0xED)
            extra = 2, secondOk = cont(i + 1, 0x80, 0x9F);
        else if (c >= 0xE1 && c <= 0xEF)
            extra = 2, secondOk = cont(i + 1);
        else if (c == 0xF0)
            extra = 3, secondOk = cont(i + 1, 0x90, 0xBF);
        else if (c == 0xF4)
            extra = 3, secondOk = cont(i + 1, 0x80, 0x8F);
        else if (c >= 0xF1 && c <= 0xF3)
            extra = 3, secondOk = cont(i + 1);
        if (extra < 0 || !secondOk)
            return false;
        // Starts at 2 because the second byte has been tested with its own range. E3 81 82 has
        // extra 2, so one more byte is tested here and i then moves on by 3.
        for (int k = 2; k <= extra; ++k)
            if (!cont(i + size_t(k)))
                return false;
        i += size_t(extra) + 1;
    }
    // An empty head, or one trimmed to nothing, gets here without a loop step and counts as valid.
    // That is why a lone FF with the UTF-8 flag opens as 65001.
    return true;
}

// The decision by its order of tests, over the same name table, declaration search and
// converters, with the guess given.
CDecoded ReferenceDecision(const std::string& h, uint32_t asked, uint32_t flags, bool noGuess, const std::string& guess,
                           bool asciiToSystem)
{
    // The first number of a row is the auto-select request and the rest are its members, so the
    // search below starts at begin() + 1. A member added to the real family table has to be added
    // here as well, or rounds whose guess names it will disagree.
    static const std::vector<std::vector<uint32_t>> families = {
        {50936, 936, 20936, 50227, 51936, 52936, 54936}, {50949, 949, 1361, 50225, 51949},
        {50950, 950, 20000, 20002, 50229, 51950},        {51251, 855, 866, 1251, 10007, 20866, 20880, 21866, 28595},
        {51253, 737, 869, 1253, 10006, 28597},           {51256, 708, 720, 864, 1256, 10004, 28596}};
    CDecoded r;
    r.status = 0;
    r.cp = asked;
    // rfind with position 0 can match just at the start, so this asks whether the head begins with
    // the mark.
    const bool utf8Mark = h.rfind("\xEF\xBB\xBF", 0) == 0;
    const uint32_t utf16Mark = h.rfind("\xFF\xFE", 0) == 0 ? 65537 : h.rfind("\xFE\xFF", 0) == 0 ? 65538 : 0;
    auto unsupported = [&](const std::string& name) {
        // Starts from a fresh result so that nothing set before remains, then puts back the
        // requested page. The name keeps the printable ASCII bytes, at most 79 of them, to match
        // an 80-unit buffer with its terminator.
        r = CDecoded {};
        r.status = DecodeNoCodePage, r.cp = asked;
        for (const char c : name)
            if (uint8_t(c) >= 0x20 && uint8_t(c) < 0x7F && r.name.size() < 79)
                r.name += char16_t(c);
        return r;
    };
    // Either of the two stops the tests that follow: found is set by a mark or a guess, settled by
    // a declaration or by an auto-select answer that needs no further check.
    bool found = false, settled = false;
    // noGuess is not consulted here: a mark is honoured even when guessing is off.
    if ((flags & 3) && (utf8Mark || utf16Mark)) {
        r.cp = utf8Mark ? 65001 : utf16Mark;
        found = r.bom = true;
    }
    // Heads under nine bytes are not searched. A search that finds no page gives 0 and falls
    // through to the guess, whereas a page without a converter ends the decision with its name.
    if (!found && !noGuess && h.size() >= 9 && (flags & 4)) {
        if (const uint32_t cp = ov::FindDeclaredCodePage(h.data(), h.size())) {
            if (!ov::HasConverter(cp))
                return unsupported(ov::CharsetNameOfCodePage(cp));
            r.cp = cp, settled = true;
        }
    }
    if (!found && !settled && !noGuess && !h.empty() && (flags & 1) && !guess.empty()) {
        const uint32_t cp = ov::CodePageOfCharsetName(guess);
        if (cp == 0 || !ov::HasConverter(cp))
            return unsupported(guess);
        const bool high = std::any_of(h.begin(), h.end(), [](char c) { return uint8_t(c) >= 0x80; });
        // Valid UTF-8 with a high byte overrides a guess of another page: "caf", C3 A9 under a
        // 1250 guess becomes 65001. Pure ASCII proves nothing, so there the guess stays, and 20127
        // turns into the system's page when the setting asks for it.
        r.cp = cp != 65001 && high && ReferenceUtf8(h) ? 65001 : cp == 20127 && asciiToSystem ? ov::AnsiCodePage() : cp;
        found = true;
    }
    if (!found && !settled && (flags & 8) && asked == 50932) {
        CJapaneseModel model {JapaneseUndecided};
        model.Run(std::vector<uint8_t>(h.begin(), h.end()));
        r.cp = model.state == 0x10301 ? 51932 : model.state == 0x10050 ? 50220 : model.state == 50221 ? 50221
               : model.state == 50222 ? 50222 : 932;
        // 50221, 50222 and 932 stay open to the UTF-8 check. 41 1B 28 49 21 is plain seven-bit
        // data, so it gives 50221 with S alone and 65001 with S | U.
        settled = r.cp == 50220 || r.cp == 51932;
    }
    for (const std::vector<uint32_t>& family : families)
        if (!found && !settled && (flags & 8) && asked == family[0]) {
            const uint32_t cp = h.empty() || guess.empty() ? 0 : ov::CodePageOfCharsetName(guess);
            const bool member = std::find(family.begin() + 1, family.end(), cp) != family.end();
            // A guess outside the family, or one without a converter, falls back to the request
            // less 50000: 51251 gives 1251.
            r.cp = member && ov::HasConverter(cp) ? cp : asked - 50000;
            // Text in 52936 is seven-bit and so passes as UTF-8; without this, 7E 7B 21 21 would
            // end as 65001 when the UTF-8 flag is set.
            settled = r.cp == 52936;
        }
    // The mask 0x11 lets the guess flag ask for this check as well, so a head for which the
    // detector names nothing can still become 65001.
    if (!found && !settled && (flags & 0x11) && ReferenceUtf8(h))
        r.cp = 65001;
    // When the mark test did not run, the flag depends on the page requested, not the page
    // decided: EF BB BF 41 checked as UTF-8 gives bom for a request of 65001 but not for 1252. For
    // the two UTF-16 requests either byte order's mark counts, and the requested order is kept.
    if (!r.bom)
        r.bom = asked == 65001 ? utf8Mark : (asked == 65537 || asked == 65538) && utf16Mark;
    r.unicode = r.cp == 65537 || r.cp == 65538;
    r.bigEndian = r.cp == 65538;
    return r;
}

// Seeded heads of marks, declarations, ASCII, UTF-8 (whole, cut and ill-formed), Japanese
// pairs and escapes, with every flag set, requested page and guess: the decision agrees with
// the reference in every output.
TEST(DecodeHeadModel, AgreesWithTheOrderOfTests)
{
    // Joined at random, the pieces put whole, cut and ill-formed sequences both in mid-head and at
    // its end, where the trimming rule treats them differently.
    const std::string pieces[] = {"\xEF\xBB\xBF", "\xFF\xFE", "\xFE\xFF", "abc ", "\n", Xml1251,
                                  "<?xml version='1.0' encoding='euc-tw'?>", "# coding: koi8-r\n",
                                  "<head><meta charset=\"iso-2022-kr\"></head>", "\xC3\xA9", "\xE3\x81\x82",
                                  "\xF0\x9F\x98\x80", "\xE3\x81", "\xA4\xA2", "\x82\xA0", "\x8E\xB1", "\x1B$B",
                                  "\x1B(I", "\x1B(B", "\x0E", "\x80", "\xFF", "\xED\xA0\x80", "\xC0\xAF",
                                  "\xF4\x90\x80\x80", "~{"};
    const char* guesses[] = {"", "ASCII", "UTF-8", "SHIFT_JIS", "EUC-JP", "KOI8-R", "WINDOWS-1252", "EUC-TW",
                             "ISO-2022-KR", "UTF-16", "x-unknown", "GB18030", "HZ-GB-2312", "BIG5", "ISO-8859-7",
                             "WINDOWS-1256", "IBM866"};
    const uint32_t pages[] = {65001, 1252, 932, 50932, 51251, 50936, 50949, 50950, 51253, 51256, 65537, 65538, 20127};
    std::mt19937 rng(164);
    int guessed = 0, unsupported = 0, japanese = 0;
    for (int round = 0; round < 6000; ++round) {
        std::string head;
        for (unsigned k = rng() % 7; k > 0; --k)
            head += pieces[rng() % std::size(pieces)];
        const uint32_t asked = pages[rng() % std::size(pages)];
        // The low five bits cover each combination of the flags. One round in four also sets the
        // 24 bits above the low byte, which must not change the answer.
        const uint32_t flags = (rng() & 0x1F) | (rng() % 4 == 0 ? 0xFFFFFF00u : 0);
        const bool noGuess = rng() % 5 == 0, asciiToSystem = rng() % 2 == 0;
        const char* guess = guesses[rng() % std::size(guesses)];
        CGuessScope scope(guess);
        CAsciiSettingScope ascii(asciiToSystem);
        const CDecoded d = Decode(head, asked, flags, noGuess);
        // The model calls the same name lookup, declaration search and converter test as the code
        // under test, so agreement speaks for the order of the tests, not for those functions.
        const CDecoded e = ReferenceDecision(head, asked, flags, noGuess, guess, asciiToSystem);
        const std::string what = "round " + std::to_string(round) + " page " + std::to_string(asked) + " flags " +
                                 std::to_string(flags) + " guess " + guess;
        ASSERT_EQ(d.status, e.status) << what;
        ASSERT_EQ(d.cp, e.cp) << what;
        ASSERT_EQ(d.bom, e.bom) << what;
        ASSERT_EQ(d.unicode, e.unicode) << what;
        ASSERT_EQ(d.bigEndian, e.bigEndian) << what;
        if (d.status != 0) {
            ASSERT_EQ(d.name, e.name) << what;
        }
        // These three counts back the floors at the end: without them a change to the pieces or
        // guesses could leave the comparison running on heads that decide nothing.
        guessed += d.status == 0 && d.cp != asked;
        unsupported += d.status != 0;
        japanese += d.cp == 50220 || d.cp == 50221 || d.cp == 50222 || d.cp == 51932;
    }
    EXPECT_GT(guessed, 1000);
    EXPECT_GT(unsupported, 200);
    EXPECT_GT(japanese, 50);
}

TEST(DetectJapaneseEncoding, ALeadByteAtTheEndDecidesShiftJis)
{
    // 81 decides on its own as it cannot begin an EUC-JP pair; the other four could, and decide
    // because no second byte follows.
    for (const uint8_t lead : {0x8E, 0x81, 0xA4, 0xE0, 0xFE}) {
        const std::vector<uint8_t> head = {'a', lead};
        uint32_t state = JapaneseUndecided;
        EXPECT_EQ(DetectJapaneseEncoding(head.data(), head.data() + head.size(), state), 1) << int(lead);
        EXPECT_EQ(state, 932u);
    }
}

// Every row and cell of JIS X 0208: the Shift-JIS code reads, in the Shift-JIS table, as
// the character the EUC-JP table gives for the same row and cell; the mapping is one to one
// onto the Shift-JIS lead and trail ranges.
TEST(JisToShiftJis, AgreesWithTheCodePageTablesForAllRowsAndCells)
{
    int agreed = 0;
    // There are 94 x 94 = 8836 rows and cells, and the ranges asserted below hold 47 lead bytes
    // times 188 trail bytes, also 8836. With no code seen twice, the mapping therefore fills them
    // completely.
    std::vector<bool> seen(65536, false);
    for (unsigned row = 0x21; row <= 0x7E; ++row)
        for (unsigned cell = 0x21; cell <= 0x7E; ++cell) {
            const uint16_t sjis = JisToShiftJis(uint16_t(row << 8 | cell));
            const unsigned lead = sjis >> 8, trail = sjis & 0xFF;
            ASSERT_TRUE((lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xEF)) << std::hex << sjis;
            ASSERT_TRUE(trail >= 0x40 && trail <= 0xFC && trail != 0x7F) << std::hex << sjis;
            ASSERT_FALSE(seen[sjis]) << std::hex << sjis;
            seen[sjis] = true;
            // EUC-JP is the row and cell with the high bit set: 30 21 becomes B0 A1.
            const char euc[2] = {char(row | 0x80), char(cell | 0x80)};
            const char sj[2] = {char(lead), char(trail)};
            char16_t fromEuc[4] = {}, fromSjis[4] = {};
            const int nEuc = ov::MultiByteToUtf16(51932, ov::MbErrInvalidChars, euc, 2, fromEuc, 4);
            const int nSjis = ov::MultiByteToUtf16(932, ov::MbErrInvalidChars, sj, 2, fromSjis, 4);
            // A cell that one of the tables leaves undefined is passed over, so the floor on
            // agreed is what keeps a failing converter from emptying the test.
            if (nEuc == 1 && nSjis == 1 && fromEuc[0] != 0xFFFD) {
                EXPECT_EQ(fromEuc[0], fromSjis[0]) << std::hex << row << " " << cell;
                ++agreed;
            }
        }
    EXPECT_GT(agreed, 6800) << "the defined characters of JIS X 0208";
    // Values with a row or a cell just outside 21 to 7E, or both: 217F has a good row and a bad
    // cell, 7F21 the reverse. They give 0, which cannot be mistaken for a mapped code, as the
    // lowest lead byte is 81.
    for (const uint16_t outside : {0x2020, 0x217F, 0x7F21, 0x0000, 0x7E7F, 0x2000})
        EXPECT_EQ(JisToShiftJis(outside), 0) << std::hex << outside;
}

TEST(IsCodePageOfFamily, TheFamilyTable)
{
    EXPECT_TRUE(IsCodePageOfFamily(51251, 20866));
    EXPECT_TRUE(IsCodePageOfFamily(51251, 28595));
    EXPECT_FALSE(IsCodePageOfFamily(51251, 1252));
    EXPECT_TRUE(IsCodePageOfFamily(50936, 54936));
    EXPECT_TRUE(IsCodePageOfFamily(50949, 1361));
    EXPECT_TRUE(IsCodePageOfFamily(50950, 51950));
    EXPECT_TRUE(IsCodePageOfFamily(51253, 28597));
    EXPECT_TRUE(IsCodePageOfFamily(51256, 708));
    EXPECT_FALSE(IsCodePageOfFamily(51256, 0)) << "the rows' padding is no member";
    EXPECT_FALSE(IsCodePageOfFamily(50932, 932)) << "the Japanese row is decided by the detector";
    EXPECT_FALSE(IsCodePageOfFamily(1251, 1251));
    // A request that is no auto-select page passes through unchanged, and the Japanese one
    // resolves to 932 when there is no head to examine.
    EXPECT_EQ(ResolveAutoSelectCodePage(1252, "abc", 3), 1252u);
    EXPECT_EQ(ResolveAutoSelectCodePage(50932, nullptr, 0), 932u);
}

// The split of a code-page word (an open request's encoding, a file entry of find in files):
// the code page and the detection flags its bits ask for.
TEST(SplitCodePageWord, CodePageAndDetectionFlags)
{
    // Bits of the packed word, not the Decode flags the function returns. They begin at bit 17
    // because bit 16 belongs to the page number: 65537 is 0x10001. The first case, 2031081, is
    // 0x1EFDE9: all four bits, 0x1E0000, plus 65001.
    constexpr uint32_t Mark = 0x20000, Utf8 = 0x40000, Declared = 0x80000, All = 0x100000;
    const struct {
        uint32_t word, cp, flags;
    } cases[] = {
        // The editor's automatic detection: every request, UTF-8 asked for.
        {2031081, 65001, DecodeGuessAll | DecodeMark | DecodeDeclared | DecodeUtf8Check},
        {932 | Mark, 932, DecodeMark},
        {932 | Utf8, 932, DecodeUtf8Check},
        {932 | Declared, 932, DecodeDeclared},
        {932 | All, 932, DecodeGuessAll},
        // Aliases, and the auto-select pages.
        {66049, 50932, DecodeAutoSelect},
        {66050 | Mark, 50932, DecodeAutoSelect | DecodeMark},
        {65616, 50220, 0},
        {65617, 51932, 0},
        {50936, 50936, DecodeAutoSelect},
        {51256 | Utf8, 51256, DecodeAutoSelect | DecodeUtf8Check},
        // No UTF-8 check where it cannot tell anything.
        {65537 | Utf8, 65537, 0},
        {65538 | Utf8, 65538, 0},
        {52936 | Utf8, 52936, 0},
        {65000 | Utf8, 65000, 0},
        {65001 | Utf8, 65001, DecodeUtf8Check},
        // Pages kept, and values that are no page.
        {65540, 65540, 0},
        {65536, 65536, 0},
        {3, 65536, 0},
        {65002, 65536, 0},
        {0x10000 | 1252, 65536, 0},
    };
    for (const auto& c : cases) {
        // The function replaces the word with the code page and returns the flags, so it works on
        // a copy, and c.word still names the case in a failure message.
        uint32_t word = c.word;
        EXPECT_EQ(SplitCodePageWord(&word), c.flags) << c.word;
        EXPECT_EQ(word, c.cp) << c.word;
    }
}

}  // namespace
