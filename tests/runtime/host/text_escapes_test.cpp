// The HTML reference and Unicode escape routines: one table of edge cases per routine
// (input, output, changed), the bounds of every text, round trips over seeded texts with
// surrogate pairs and lone surrogates, and the named references against Python's decoder.

#include "core/runtime/host/text_escapes.h"

#include "core/runtime/host/html_entities.h"
#include "core/runtime/host/html_entities_data.h"
#include "tests/support/python/python_tools.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

using PFN_ESCAPE = int32_t (*)(const char16_t*, const char16_t*, uint32_t, char16_t*, uint64_t, int32_t*);

/// One surrogate unit alone (a literal cannot hold one).
std::u16string Lone(unsigned unit)
{
    return std::u16string(1, char16_t(unit));
}

std::string Hex(std::u16string_view s)
{
    std::string out;
    char buf[8];
    for (const char16_t c : s) {
        std::snprintf(buf, sizeof buf, "%04X ", unsigned(c));
        out += buf;
    }
    return out;
}

/// The text placed at the end of a readable page with an unreadable page after it, so a
/// routine that reads one unit past its end faults.
class CGuardedText {
public:
    explicit CGuardedText(std::u16string_view text)
    {
        const size_t page = size_t(sysconf(_SC_PAGESIZE));
        m_size = ((text.size() * 2 + page - 1) / page + 1) * page;
        m_base = static_cast<char*>(mmap(nullptr, m_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        mprotect(m_base + m_size - page, page, PROT_NONE);
        m_p = reinterpret_cast<char16_t*>(m_base + m_size - page) - text.size();
        std::copy(text.begin(), text.end(), m_p);
    }
    ~CGuardedText() { munmap(m_base, m_size); }
    CGuardedText(const CGuardedText&) = delete;
    CGuardedText& operator=(const CGuardedText&) = delete;
    const char16_t* begin() const { return m_p; }

private:
    char* m_base = nullptr;
    size_t m_size = 0;
    char16_t* m_p = nullptr;
};

/// The routine over text with exactly its capacity; the result (the text itself when it
/// answers 0) and whether it changed. The reserve after the result is checked unwritten.
std::u16string Apply(PFN_ESCAPE routine, uint64_t capacity, std::u16string_view text, int32_t& result)
{
    const CGuardedText guarded(text);
    std::vector<char16_t> out(size_t(capacity) + 1, u'\uFFFF');
    int32_t length = -7;
    result = routine(guarded.begin(), guarded.begin() + text.size(), 65001, out.data(), capacity, &length);
    if (result != 1) {
        EXPECT_EQ(length, -7) << "the length is left alone";
        return std::u16string(text);
    }
    EXPECT_LE(uint64_t(length) + TextEscapeReserve, capacity);
    for (uint64_t i = uint64_t(length); i < capacity; ++i)
        if (out[size_t(i)] != u'\uFFFF') {
            ADD_FAILURE() << "wrote past its result at " << i;
            break;
        }
    return std::u16string(out.data(), size_t(length));
}

struct CCase {
    const char* name;
    std::u16string text, converted;
    bool changed;
};

void RunTable(PFN_ESCAPE routine, uint64_t (*capacity)(uint64_t), const std::vector<CCase>& cases)
{
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        int32_t result = 0;
        const std::u16string out = Apply(routine, capacity(c.text.size()), c.text, result);
        EXPECT_EQ(result, c.changed ? 1 : 0);
        EXPECT_EQ(Hex(out), Hex(c.converted));
    }
}

const std::u16string Emoji = u"\U0001F600";

TEST(TextEscapes, EncodeNumericCharRefs)
{
    RunTable(&EncodeNumericCharRefs, NumericRefsCapacity,
             {
                 {"empty", u"", u"", false},
                 {"ascii_and_markup_stay", u"a < b & c\u0085\u009F", u"a < b & c\u0085\u009F", false},
                 {"e_acute", u"caf\u00e9", u"caf&#233;", true},
                 {"euro_nbsp_hiragana", u"\u20AC\u00A0\u3042", u"&#8364;&#160;&#12354;", true},
                 {"pair_is_one_reference", Emoji, u"&#128512;", true},
                 {"lone_high", (Lone(0xD800)), u"&#55296;", true},
                 {"lone_low", (Lone(0xDC00) + std::u16string(u"x")), u"&#56320;x", true},
                 {"high_before_no_low", (Lone(0xD83D) + std::u16string(u"a")), u"&#55357;a", true},
                 {"existing_reference_is_ascii", u"&#233;\u00e9", u"&#233;&#233;", true},
                 {"largest_bmp", u"\uFFFF", u"&#65535;", true},
                 {"largest_code_point", u"\U0010FFFF", u"&#1114111;", true},
             });
    // 100 units of U+3042 take 800 units.
    int32_t result = 0;
    EXPECT_EQ(Apply(&EncodeNumericCharRefs, NumericRefsCapacity(100), std::u16string(100, u'\u3042'), result).size(),
              800u);
}

TEST(TextEscapes, EncodeHtmlCharEntityRefs)
{
    RunTable(&EncodeHtmlCharEntityRefs, EntityRefsCapacity,
             {
                 {"empty", u"", u"", false},
                 {"markup", u"AT&T <b>", u"AT&amp;T &lt;b&gt;", true},
                 {"quotes", u"'\"", u"&apos;&quot;", true},
                 {"encoded_again", u"&amp;", u"&amp;amp;", true},
                 {"chosen_names", u"caf\u00e9 \u00AE\u00B7\u00C5\u00A9\u2019\u20AC\u2233",
                  u"caf&eacute; &circledR;&centerdot;&angst;&copy;&CloseCurlyQuote;&euro;&awconint;", true},
                 {"longest_name", u"\u27FA", u"&DoubleLongLeftRightArrow;", true},
                 {"ascii_punctuation_stays", u"a\t!#=", u"a\t!#=", false},
                 // Mended: a text whose looked-up characters have no name is unchanged and
                 // answers 0, so its line is neither written back nor counted.
                 {"no_names_unchanged_mended", u"\u4E2D" + Emoji, u"\u4E2D" + Emoji, false},
                 {"lone_high_at_the_end", (std::u16string(u"<") + Lone(0xD83D)), (std::u16string(u"&lt;") + Lone(0xD83D)), true},
                 {"pair_after_a_name", u"\u00A0" + Emoji, u"&nbsp;" + Emoji, true},
             });
    // 100 units of U+27FA become 2600 units in a capacity of exactly 2680.
    int32_t result = 0;
    EXPECT_EQ(EntityRefsCapacity(100), 2680u);
    EXPECT_EQ(Apply(&EncodeHtmlCharEntityRefs, 2680, std::u16string(100, u'\u27FA'), result).size(), 2600u);
    EXPECT_EQ(Apply(&EncodeHtmlCharEntityRefs, EntityRefsCapacity(100), std::u16string(100, u'\u2233'), result).size(), 1000u);
}

TEST(TextEscapes, DecodeHtmlCharRefs)
{
    const std::u16string name31 = u"&CounterClockwiseContourIntegral;";
    RunTable(&DecodeHtmlCharRefs, DecodeCapacity,
             {
                 {"empty", u"", u"", false},
                 {"no_ampersand", u"a < b", u"a < b", false},
                 {"markup", u"&lt;b&gt;", u"<b>", true},
                 {"names_keep_their_case", u"&LT;&Lt;&lT;", u"<\u226A&lT;", true},
                 {"decoded_once", u"&amp;lt;", u"&lt;", true},
                 {"second_ampersand_starts_one", u"&&lt;", u"&<", true},
                 {"numeric", u"&#65;&#x42;&#00065;", u"ABA", true},
                 {"not_numeric", u"&#X41;&#;&#x;&#6a;", u"&#X41;&#;&#x;&#6a;", false},
                 {"zero_stays", u"&#0;&#x0;", u"&#0;&#x0;", false},
                 {"pair", u"&#x1F600;&#128512;", Emoji + Emoji, true},
                 {"surrogate_halves", u"&#xD83D;&#xDE00;&#xD800;", Emoji + (Lone(0xD800)), true},
                 {"no_semicolon", u"&nbsp &nbsp ;& lt;", u"&nbsp &nbsp ;& lt;", false},
                 {"semicolon_32_after", name31, u"\u2233", true},
                 {"semicolon_33_after", u"&" + std::u16string(32, u'a') + u";", u"&" + std::u16string(32, u'a') + u";",
                  false},
                 {"tab_and_line_feed", u"a&Tab;b&NewLine;&#10;", u"a\tb\n\n", true},
                 {"cut_at_the_end", u"x&lt", u"x&lt", false},
                 {"shorter_than_four", u"&lt", u"&lt", false},
                 {"name_with_a_nul", std::u16string(u"&l\0t;", 5), std::u16string(u"&l\0t;", 5), false},
                 // Mended: a body holding U+0000 is no reference, even when the units
                 // before it are a name or digits (the units after it were dropped).
                 {"name_then_nul_mended", std::u16string(u"&lt\0x;", 7), std::u16string(u"&lt\0x;", 7), false},
                 {"name_then_nul_at_the_end_mended", std::u16string(u"a&lt\0;b", 8), std::u16string(u"a&lt\0;b", 8),
                  false},
                 {"digits_then_nul_mended", std::u16string(u"&#65\0;&#x41\0;", 13),
                  std::u16string(u"&#65\0;&#x41\0;", 13), false},
                 {"nul_beside_a_reference", std::u16string(u"\0&lt;\0", 6), std::u16string(u"\0<\0", 3), true},
                 // Mended: a value above U+10FFFF or a digit string too long for its value
                 // is left as written (it used to wrap into two arbitrary units).
                 {"above_the_last_code_point_mended", u"&#x110000;&#1114112;", u"&#x110000;&#1114112;", false},
                 {"last_code_point", u"&#x10FFFF;", u"\U0010FFFF", true},
                 {"twenty_digits_mended", u"&#18446744073709551681;&#x10000000041;",
                  u"&#18446744073709551681;&#x10000000041;", false},
                 {"wraps_to_a_small_value_mended", u"&#4294967361;", u"&#4294967361;", false},
             });
}

TEST(TextEscapes, UnescapeUnicodeChars)
{
    RunTable(&UnescapeUnicodeChars, DecodeCapacity,
             {
                 {"empty", u"", u"", false},
                 {"both_cases_and_percent", u"\\u00e9\\u00E9%u20AC", u"\u00e9\u00e9\u20AC", true},
                 {"percent_upper_u_stays", u"%U20AC", u"%U20AC", false},
                 {"long_form", u"\\U0001F600", Emoji, true},
                 {"halves_unit_by_unit", u"\\ud83d\\ude00", Emoji, true},
                 {"fifth_digit_is_text", u"\\u00411", u"A1", true},
                 {"backslash_before_an_escape", u"\\\\u0041", u"\\A", true},
                 {"not_escapes", u"\\u0000\\u12G4\\x41", u"\\u0000\\u12G4\\x41", false},
                 {"three_digits_at_the_end", u"a\\u123", u"a\\u123", false},
                 {"seven_digits_at_the_end", u"\\U0001F60", u"\\U0001F60", false},
                 // Mended: a long form above U+10FFFF is left as written.
                 {"above_the_last_code_point_mended", u"\\U00110000\\UFFFFFFFF", u"\\U00110000\\UFFFFFFFF", false},
                 {"last_code_point", u"\\U0010FFFF", u"\U0010FFFF", true},
             });
}

TEST(TextEscapes, EscapeUnicodeChars)
{
    RunTable(&EscapeUnicodeChars, EscapesCapacity,
             {
                 {"empty", u"", u"", false},
                 {"three_ascii", u"a$b@`", u"a\\u0024b\\u0040\\u0060", true},
                 {"latin_and_nbsp", u"\u00e9\u00A0\u20AC", u"\\u00e9\\u00a0\\u20ac", true},
                 {"controls_stay", u"\u009F\t\u007F\\u", u"\u009F\t\u007F\\u", false},
                 {"pairs", Emoji + u"\U0010FFFF", u"\\U0001f600\\U0010ffff", true},
                 {"lone_high_then_letter", (Lone(0xD83D) + std::u16string(u"a")), u"\\ud83da", true},
                 {"lone_low", (Lone(0xDE00)), u"\\ude00", true},
                 {"escaped_twice_unchanged", u"\\u00e9", u"\\u00e9", false},
             });
}

// A span that ends inside a reference or escape, or a pair split by its end, is never
// completed with the units after it (the text sits before an unreadable page).
TEST(TextEscapes, TheEndOfTheTextBoundsEveryScan)
{
    struct CRow {
        const char* name;
        PFN_ESCAPE routine;
        uint64_t (*capacity)(uint64_t);
        std::u16string whole;
        size_t cut;
        std::u16string converted;
        bool changed;
    };
    const CRow rows[] = {
        {"reference_cut", &DecodeHtmlCharRefs, DecodeCapacity, u"&amp;", 3, u"&am", false},
        {"escape_cut", &UnescapeUnicodeChars, DecodeCapacity, u"\\u00e9", 4, u"\\u00", false},
        {"pair_split_entity", &EncodeHtmlCharEntityRefs, EntityRefsCapacity, u"<" + Emoji, 2, (std::u16string(u"&lt;") + Lone(0xD83D)), true},
        {"pair_split_escape", &EscapeUnicodeChars, EscapesCapacity, Emoji, 1, u"\\ud83d", true},
        {"pair_split_numeric", &EncodeNumericCharRefs, NumericRefsCapacity, Emoji, 1, u"&#55357;", true},
    };
    for (const CRow& r : rows) {
        SCOPED_TRACE(r.name);
        int32_t result = 0;
        const std::u16string out = Apply(r.routine, r.capacity(r.cut), std::u16string_view(r.whole).substr(0, r.cut), result);
        EXPECT_EQ(Hex(out), Hex(r.converted));
        EXPECT_EQ(result, r.changed ? 1 : 0);
    }
}

// An output short of the result: the routine answers TextEscapeShort with the length the
// result needs and never writes into the reserve; a null output measures the same length;
// an output of that length plus the reserve takes the result whole. A text that needs no
// change answers 0 whatever the room, so a long line with nothing to encode needs none.
TEST(TextEscapes, AShortOutputTellsTheLengthItNeeds)
{
    struct CRow {
        const char* name;
        PFN_ESCAPE routine;
        std::u16string text, converted;
    };
    const CRow rows[] = {
        {"numeric", &EncodeNumericCharRefs, u"a\u3042b" + Emoji, u"a&#12354;b&#128512;"},
        {"named_longest", &EncodeHtmlCharEntityRefs, u"x\u27FA", u"x&DoubleLongLeftRightArrow;"},
        {"named_markup", &EncodeHtmlCharEntityRefs, u"<a href=\"x\">", u"&lt;a href=&quot;x&quot;&gt;"},
        {"escape_pair", &EscapeUnicodeChars, u"$" + Emoji, u"\\u0024\\U0001f600"},
        {"decode_refs", &DecodeHtmlCharRefs, u"&lt;b&gt;", u"<b>"},
        {"decode_escapes", &UnescapeUnicodeChars, u"\\u0041\\U0001F600", u"A" + Emoji},
    };
    for (const CRow& r : rows) {
        SCOPED_TRACE(r.name);
        const auto* b = r.text.data();
        const auto* e = b + r.text.size();
        const int32_t want = int32_t(r.converted.size());
        int32_t measured = -7;
        EXPECT_EQ(r.routine(b, e, 0, nullptr, 0, &measured), TextEscapeShort);
        EXPECT_EQ(measured, want);
        // One unit short, down to no room at all: the length, and nothing in the reserve.
        for (const uint64_t capacity : {uint64_t(want) + 79, uint64_t(want) + 40, uint64_t(80), uint64_t(3)}) {
            SCOPED_TRACE(capacity);
            std::vector<char16_t> out(size_t(capacity), u'\uFFFF');
            int32_t length = -7;
            EXPECT_EQ(r.routine(b, e, 0, out.data(), capacity, &length), TextEscapeShort);
            EXPECT_EQ(length, want);
            const size_t reserveFrom = capacity > TextEscapeReserve ? size_t(capacity - TextEscapeReserve) : 0;
            for (size_t i = reserveFrom; i < out.size(); ++i)
                ASSERT_EQ(out[i], u'\uFFFF') << "wrote into the reserve at " << i;
        }
        int32_t result = 0;
        EXPECT_EQ(Hex(Apply(r.routine, uint64_t(want) + TextEscapeReserve, r.text, result)), Hex(r.converted));
        EXPECT_EQ(result, 1);
    }
    // Nothing to change: 0 with no room at all, the length left alone.
    const std::u16string plain = u"plain text \u4E00 with no markup";
    int32_t length = -7;
    EXPECT_EQ(EncodeHtmlCharEntityRefs(plain.data(), plain.data() + plain.size(), 0, nullptr, 0, &length), 0);
    EXPECT_EQ(DecodeHtmlCharRefs(plain.data(), plain.data() + plain.size(), 0, nullptr, 0, &length), 0);
    EXPECT_EQ(length, -7);
}

// A result no 32-bit length holds: 82,595,525 units of U+27FA would become 2^31 + 2 units.
// Measured with a null output, so nothing of that size is allocated.
TEST(TextEscapes, AResultPastTheLongestLengthIsTooLong)
{
    const std::u16string text(82595525, u'\u27FA');
    int32_t length = -7;
    EXPECT_EQ(EncodeHtmlCharEntityRefs(text.data(), text.data() + text.size(), 0, nullptr, 0, &length),
              TextEscapeTooLong);
    EXPECT_EQ(length, -7);
    // One unit fewer fits exactly in 2^31 - 1 - 24 units.
    EXPECT_EQ(EncodeHtmlCharEntityRefs(text.data(), text.data() + text.size() - 1, 0, nullptr, 0, &length),
              TextEscapeShort);
    EXPECT_EQ(int64_t(length), int64_t(text.size() - 1) * 26);
}

// ---- Round trips -------------------------------------------------------------------------

/// Seeded texts of ASCII (with or without "&" and escape-like text), Latin, named symbols,
/// CJK, surrogate pairs and lone surrogates.
std::u16string SeededText(std::mt19937& rng, bool ampersands, bool escapeLike)
{
    static const std::u16string Pieces[] = {u"ab c", u"<x>", u"\"'", u"\u00e9\u00A9\u00AE", u"\u2019\u27FA\u2233",
                                             u"\u4E2D\u6587", u"\U0001F600", (Lone(0xD800)), (Lone(0xDC00) + std::u16string(u"q")), u"$@`",
                                             u"\\", u"%", u"u00", u"\u0085\t"};
    std::u16string text;
    for (int i = int(rng() % 12); i > 0; --i) {
        const std::u16string& piece = Pieces[rng() % std::size(Pieces)];
        text += piece;
        if (ampersands && rng() % 4 == 0)
            text += rng() % 2 ? u"&amp;" : u"&";
        if (escapeLike && rng() % 4 == 0)
            text += u"\\u0041";
    }
    if (!escapeLike) {
        // No backslash or percent sign before u or U.
        for (size_t i = 0; i + 1 < text.size(); ++i)
            if ((text[i] == u'\\' || text[i] == u'%') && (text[i + 1] == u'u' || text[i + 1] == u'U'))
                text[i] = u'/';
    }
    return text;
}

TEST(TextEscapes, RoundTrips)
{
    struct CTrip {
        const char* name;
        PFN_ESCAPE encode;
        uint64_t (*capacity)(uint64_t);
        PFN_ESCAPE decode;
        bool ampersands, escapeLike;
    };
    const CTrip trips[] = {
        {"named_then_decoded", &EncodeHtmlCharEntityRefs, EntityRefsCapacity, &DecodeHtmlCharRefs, true, true},
        {"numeric_then_decoded", &EncodeNumericCharRefs, NumericRefsCapacity, &DecodeHtmlCharRefs, false, true},
        {"escaped_then_unescaped", &EscapeUnicodeChars, EscapesCapacity, &UnescapeUnicodeChars, true, false},
    };
    std::mt19937 rng(177);
    for (const CTrip& t : trips) {
        for (int i = 0; i < 400; ++i) {
            const std::u16string text = SeededText(rng, t.ampersands, t.escapeLike);
            SCOPED_TRACE(std::string(t.name) + " " + Hex(text));
            int32_t result = 0;
            const std::u16string encoded = Apply(t.encode, t.capacity(text.size()), text, result);
            const std::u16string decoded = Apply(t.decode, DecodeCapacity(encoded.size()), encoded, result);
            ASSERT_EQ(Hex(decoded), Hex(text));
        }
    }
}

// ---- The named references against Python -------------------------------------------------

TEST(TextEscapes, EveryNameDecodesAsPythonDecodesIt)
{
    OV_REQUIRE_PYTHON(python);
    // Python prints, for each name of its table, the name, whether it needs the ";", and
    // the code points html.unescape gives.
    const std::string script =
        "import html, html.entities\n"
        "for k, v in html.entities.html5.items():\n"
        "    semi = k.endswith(';')\n"
        "    name = k[:-1] if semi else k\n"
        "    text = '&' + k if semi else '&' + k + ' '\n"
        "    print(name, 1 if semi else 0, ' '.join('%x' % ord(c) for c in html.unescape(text)))\n";
    FILE* pipe = popen((python + " -c \"" + script + "\"").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string got;
    char chunk[4096];
    for (size_t n; (n = fread(chunk, 1, sizeof chunk, pipe)) > 0;)
        got.append(chunk, n);
    ASSERT_EQ(pclose(pipe), 0);
    std::map<std::string, std::vector<uint32_t>> withSemicolon;
    std::vector<std::string> bare;
    std::istringstream lines(got);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string name;
        int semi = 0;
        fields >> name >> semi;
        std::vector<uint32_t> codes;
        for (std::string hex; fields >> hex;)
            codes.push_back(uint32_t(std::stoul(hex, nullptr, 16)));
        if (semi)
            withSemicolon[name] = codes;
        else
            bare.push_back(name);
    }
    ASSERT_GT(withSemicolon.size(), 2000u);
    ASSERT_GT(bare.size(), 100u);
    using ov::detail::HtmlEntityNamePool;
    using ov::detail::HtmlEntityTable;
    int checked = 0;
    for (const auto& entry : HtmlEntityTable) {
        const std::u16string name = HtmlEntityNamePool + entry.nNameOffset;
        const std::string narrow(name.begin(), name.end());
        SCOPED_TRACE(narrow);
        const auto it = withSemicolon.find(narrow);
        ASSERT_NE(it, withSemicolon.end()) << "a name Python does not know";
        int32_t result = 0;
        const std::u16string ref = u"&" + name + u";";
        const std::u16string out = Apply(&DecodeHtmlCharRefs, DecodeCapacity(ref.size()), ref, result);
        ASSERT_EQ(it->second.size(), 1u);
        EXPECT_EQ(result, 1);
        EXPECT_EQ(Hex(out), Hex(std::u16string(1, char16_t(it->second[0]))));
        ++checked;
    }
    EXPECT_EQ(checked, ov::detail::HtmlEntityCount);
    // The names Python also takes without ";" stay as written here.
    for (const std::string& name : bare) {
        const std::u16string text = u"&" + std::u16string(name.begin(), name.end()) + u" x";
        int32_t result = 0;
        EXPECT_EQ(Apply(&DecodeHtmlCharRefs, DecodeCapacity(text.size()), text, result), text) << name;
        EXPECT_EQ(result, 0) << name;
    }
}

TEST(TextEscapes, TheBodyDecoderOfTheCharacterClusters)
{
    struct CRow {
        std::u16string ref;
        uint32_t value;
    };
    const CRow rows[] = {
        {u"&#x41;", 0x41}, {u"&#x10FFFF;", 0x10FFFF}, {u"&#x110000;", 0}, {u"&#x000000041;", 0},
        {u"&#00000000065;", 65}, {u"&#000000000065;", 0}, {u"&amp;", 0x26}, {u"&;", 0},
    };
    for (const CRow& r : rows) {
        const char16_t* p = r.ref.c_str();
        EXPECT_EQ(DecodeHtmlEntity(p, p + r.ref.size() - 1), r.value) << Hex(r.ref);
    }
}

}  // namespace
