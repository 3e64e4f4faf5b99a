// The reference and escape conversions (ids 0x10000 to 0x10004) through the convert
// driver: selections that grow and shrink with their text, every storage and scope against
// a unit-by-unit reference of the rules, the one-line step against the workers, parallel
// against serial, a line whose named references grow it 26 times, and results longer than
// a line can be refused in words.

#include "core/document/convert/convert_kinds.h"
#include "core/runtime/host/html_entities.h"
#include "tests/document/convert/convert_model.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace convert_test;

/// One surrogate unit alone (a literal cannot hold one).
std::u16string Lone(unsigned unit)
{
    return std::u16string(1, char16_t(unit));
}

// ---- An independent reference, unit by unit ---------------------------------------------
// Written from the rules alone, sharing nothing with the routines but the entity table.

/// The code point at i of the span (a pair inside the span is one) and its units.
uint32_t RefCodePoint(const std::u16string& t, size_t i, size_t& units)
{
    units = 1;
    if (t[i] >= 0xD800 && t[i] <= 0xDBFF && i + 1 < t.size() && t[i + 1] >= 0xDC00 && t[i + 1] <= 0xDFFF) {
        units = 2;
        return 0x10000 + ((uint32_t(t[i]) - 0xD800) << 10) + (uint32_t(t[i + 1]) - 0xDC00);
    }
    return t[i];
}

std::u16string Ascii(const std::string& s)
{
    return std::u16string(s.begin(), s.end());
}

/// Each code point through one rule: the text it becomes, or nothing to keep it.
std::optional<std::u16string> RefEncode(const std::u16string& span,
                                        const std::function<std::optional<std::u16string>(uint32_t, size_t)>& rule)
{
    std::u16string out;
    bool changed = false;
    for (size_t i = 0, units = 1; i < span.size(); i += units) {
        const uint32_t code = RefCodePoint(span, i, units);
        if (const std::optional<std::u16string> put = rule(code, units)) {
            out += *put;
            changed = true;
        } else {
            out += span.substr(i, units);
        }
    }
    return changed ? std::optional(out) : std::nullopt;
}

std::optional<std::u16string> RefNumeric(const std::u16string& span)
{
    return RefEncode(span, [](uint32_t code, size_t) -> std::optional<std::u16string> {
        if (code < 0xA0)
            return std::nullopt;
        return Ascii("&#" + std::to_string(code) + ";");
    });
}

std::optional<std::u16string> RefNamed(const std::u16string& span)
{
    return RefEncode(span, [](uint32_t code, size_t) -> std::optional<std::u16string> {
        const bool markup = code == '"' || code == '&' || code == '\'' || code == '<' || code == '>';
        const char16_t* name = markup || code >= 0xA0 ? GetHtmlEntity(code) : nullptr;
        if (!name)
            return std::nullopt;
        return u"&" + std::u16string(name) + u";";
    });
}

std::optional<std::u16string> RefEscapeUcn(const std::u16string& span)
{
    return RefEncode(span, [](uint32_t code, size_t units) -> std::optional<std::u16string> {
        if (!(code == '$' || code == '@' || code == '`' || code >= 0xA0))
            return std::nullopt;
        char buf[16];
        std::snprintf(buf, sizeof buf, units == 2 ? "\\U%08x" : "\\u%04x", unsigned(code));
        return Ascii(buf);
    });
}

/// The value of digits in base 16 or 10, at most most of them, or 0.
uint32_t RefDigits(const std::u16string& digits, int base, size_t most)
{
    if (digits.empty() || digits.size() > most)
        return 0;
    uint64_t value = 0;
    for (const char16_t c : digits) {
        const char16_t lower = c >= u'A' && c <= u'F' ? char16_t(c + 32) : c;
        int digit = -1;
        if (lower >= u'0' && lower <= u'9')
            digit = lower - u'0';
        else if (base == 16 && lower >= u'a' && lower <= u'f')
            digit = lower - u'a' + 10;
        if (digit < 0)
            return 0;
        value = value * uint64_t(base) + uint64_t(digit);
    }
    return value <= 0x10FFFF ? uint32_t(value) : 0;
}

std::u16string RefUnits(uint32_t code)
{
    if (code <= 0xFFFF)
        return std::u16string(1, char16_t(code));
    return {char16_t(0xD800 + ((code - 0x10000) >> 10)), char16_t(0xDC00 + ((code - 0x10000) & 0x3FF))};
}

/// At each opener, match gives the units of a sequence and its code point (0: none).
std::optional<std::u16string> RefDecode(const std::u16string& span,
                                        const std::function<uint32_t(size_t, size_t&)>& match)
{
    std::u16string out;
    bool changed = false;
    for (size_t i = 0; i < span.size();) {
        size_t units = 0;
        if (const uint32_t code = match(i, units)) {
            out += RefUnits(code);
            changed = true;
            i += units;
        } else {
            out += span[i++];
        }
    }
    return changed ? std::optional(out) : std::nullopt;
}

std::optional<std::u16string> RefDecodeRefs(const std::u16string& span)
{
    return RefDecode(span, [&span](size_t i, size_t& units) -> uint32_t {
        if (span[i] != u'&')
            return 0;
        // The ";" among the 32 units after the "&", inside the span.
        size_t semi = i + 1;
        while (semi < span.size() && semi <= i + 32 && span[semi] != u';')
            ++semi;
        if (semi >= span.size() || semi > i + 32)
            return 0;
        const std::u16string body = span.substr(i + 1, semi - i - 1);
        if (body.find(u'\0') != std::u16string::npos)
            return 0;
        units = semi - i + 1;
        if (body.size() >= 2 && body[0] == u'#' && body[1] == u'x')
            return RefDigits(body.substr(2), 16, 8);
        if (!body.empty() && body[0] == u'#')
            return RefDigits(body.substr(1), 10, 11);
        const int code = body.empty() ? 0 : FindHtmlEntity(body.c_str());
        return code > 0 ? uint32_t(code) : 0;
    });
}

std::optional<std::u16string> RefDecodeUcn(const std::u16string& span)
{
    return RefDecode(span, [&span](size_t i, size_t& units) -> uint32_t {
        const bool backslash = span[i] == u'\\';
        if (!(backslash || span[i] == u'%') || i + 1 >= span.size())
            return 0;
        units = backslash && span[i + 1] == u'U' ? 10 : span[i + 1] == u'u' ? 6 : 0;
        if (units == 0 || i + units > span.size())
            return 0;
        return RefDigits(span.substr(i + 2, units - 2), 16, units - 2);
    });
}

struct CEscapeId {
    uint32_t id;
    std::optional<std::u16string> (*reference)(const std::u16string& span);
};
const CEscapeId EscapeIds[] = {
    {0x10000, &RefNumeric},    {0x10001, &RefNamed},     {0x10002, &RefDecodeRefs},
    {0x10003, &RefDecodeUcn},  {0x10004, &RefEscapeUcn},
};

TEST(ConvertEscapes, SelectionsGrowAndShrinkWithTheirText)
{
    for (EStore store : {EStore::Memory, EStore::TempFile, EStore::Utf8, EStore::Utf16Le}) {
        SCOPED_TRACE(StoreName(store));
        CConvertDoc d;
        ASSERT_TRUE(d.Fill(store, {u"x a<b>&\u00e9 y", u"keep", u"p \u00e9\u00e9 q"}));
        // Bottom-first: the caret at the end of the first selection follows its end; the
        // caret at the start of the second stays.
        std::vector<CSel> sels{OneLineSel(2, 2, 4, 2), OneLineSel(0, 2, 8, 8)};
        CPointU end{0, 2};
        long changed = 0;
        EXPECT_EQ(d.Convert(0x10001, {0, 0}, end, changed, &sels), 0);
        EXPECT_EQ(d.Lines(), (std::vector<std::u16string>{u"x a&lt;b&gt;&amp;&eacute; y", u"keep",
                                                          u"p &eacute;&eacute; q"}));
        EXPECT_EQ(changed, 2);
        EXPECT_EQ(sels[1].m_nEndPos, 25);
        EXPECT_EQ(sels[1].m_nCaretPos, 25);
        EXPECT_EQ(sels[0].m_nEndPos, 18);
        EXPECT_EQ(sels[0].m_nCaretPos, 2);
        EXPECT_EQ(d.Convert(0x10002, {0, 0}, end, changed = 0, &sels), 0);
        EXPECT_EQ(d.Lines(), (std::vector<std::u16string>{u"x a<b>&\u00e9 y", u"keep", u"p \u00e9\u00e9 q"}));
        EXPECT_EQ(sels[1].m_nEndPos, 8);
        EXPECT_EQ(sels[1].m_nCaretPos, 8);
        EXPECT_EQ(sels[0].m_nEndPos, 4);
        // A selection ending inside a reference or an escape decodes nothing there.
        CConvertDoc cut;
        ASSERT_TRUE(cut.Fill(store, {u"&amp;", u"\\u00e9"}));
        std::vector<CSel> inside{OneLineSel(1, 0, 4, 4), OneLineSel(0, 0, 3, 3)};
        end = {0, 1};
        EXPECT_EQ(cut.Convert(0x10002, {0, 0}, end, changed = 0, &inside), 1);
        EXPECT_EQ(cut.Convert(0x10003, {0, 0}, end, changed = 0, &inside), 1);
        EXPECT_EQ(cut.Lines(), (std::vector<std::u16string>{u"&amp;", u"\\u00e9"}));
        EXPECT_TRUE(d.doc.VerifyAllValidPtr());
    }
}

/// Seeded lines with markup, named and unnamed characters, references, escapes, surrogate
/// pairs, lone surrogates and commas (Latin-1 only for a Latin-1 file).
std::vector<std::u16string> SeededEscapeLines(std::mt19937& rng, int count, bool latin1)
{
    static const std::u16string Words[] = {u"a<b>", u"&amp;&#233;", u"\u00e9\u00A9", u"\u27FA\u4E2D",
                                            (std::u16string(u"\U0001F600") + Lone(0xD800)), u"\\u00e9%u20AC", u"\\U0001F600$", u"&lt"};
    static const std::u16string Latin[] = {u"a<b>", u"&amp;&#233;", u"\u00e9\u00A9", u"'\"",
                                            u"x@`", u"\\u00e9%u20AC", u"\\U0001F600$", u"&lt"};
    const std::u16string* table = latin1 ? Latin : Words;
    std::vector<std::u16string> lines;
    for (int i = 0; i < count; ++i) {
        std::u16string line;
        for (int w = int(rng() % 6); w > 0; --w) {
            line += table[rng() % 8];
            line += rng() % 3 == 0 ? u',' : u' ';
        }
        lines.push_back(line);
    }
    return lines;
}

TEST(ConvertEscapeModel, EveryStorageAndScopeAgainstAUnitByUnitReference)
{
    std::mt19937 rng(1770);
    for (EStore store : AllStores) {
        for (EModelScope scope : ModelScopes) {
            for (const CEscapeId& e : EscapeIds) {
                SCOPED_TRACE(std::string(StoreName(store)) + " scope " + std::to_string(int(scope)) + " id " +
                             std::to_string(e.id));
                const FRefSpan ref = [&e](const std::u16string& span) { return e.reference(span); };
                CheckSpanModel(store, SeededEscapeLines(rng, 50, store == EStore::Latin1), scope, e.id, ref, rng);
            }
        }
    }
}

TEST(ConvertEscapeModel, OneLineStepEqualsTheWorkers)
{
    std::mt19937 rng(5);
    for (const CEscapeId& e : EscapeIds) {
        for (int i = 0; i < 40; ++i) {
            const std::u16string line = u"#" + SeededEscapeLines(rng, 1, false)[0];
            const int32_t n = int32_t(line.size());
            const int32_t a = 1 + int32_t(rng() % uint32_t(n));
            const int32_t b = a + int32_t(rng() % uint32_t(n - a + 1));
            SCOPED_TRACE(std::to_string(e.id) + " " + std::to_string(a) + ".." + std::to_string(b));
            CheckOneLineStepEqualsTheWorkers(e.id, line, a, b);
        }
    }
}

TEST(ConvertEscapeModel, ParallelEqualsSerial)
{
    std::mt19937 rng(14);
    CheckParallelEqualsSerial(SeededEscapeLines(rng, 400, false), {EStore::Memory, EStore::TempFile, EStore::Utf8},
                              {0x10000u, 0x10001u, 0x10002u, 0x10003u, 0x10004u});
}

// A line of a million U+27FA grows 26 times under named references and comes back whole.
TEST(ConvertEscapes, ALineOfTheLongestNameConvertsWhole)
{
    const std::u16string line(1'000'000, u'\u27FA');
    for (EStore store : {EStore::Memory, EStore::TempFile}) {
        SCOPED_TRACE(StoreName(store));
        CConvertDoc d;
        ASSERT_TRUE(d.Fill(store, {line, u"b"}));
        long changed = 0;
        EXPECT_EQ(d.ConvertAll(0x10001, changed), 0);
        ASSERT_EQ(d.doc.GetLineLength(0, true), 26'000'000);
        EXPECT_EQ(d.doc.TextOf(0).substr(0, 52), u"&DoubleLongLeftRightArrow;&DoubleLongLeftRightArrow;");
        EXPECT_EQ(d.ConvertAll(0x10002, changed), 0);
        EXPECT_EQ(d.doc.TextOf(0), line);
    }
}

// The reference itself on rows whose results are known, so the model check rests on it.
TEST(ConvertEscapeModel, TheReferenceGivesTheKnownResults)
{
    struct CRow {
        const char* name;
        uint32_t id;
        std::u16string span;
        std::optional<std::u16string> converted;
    };
    const CRow rows[] = {
        {"numeric", 0x10000, u"a\u00A0\u009F" + std::u16string(u"\U0001F600") + Lone(0xDC00),
         u"a&#160;\u009F&#128512;&#56320;"},
        {"numeric_none", 0x10000, u"<&>\u009F", std::nullopt},
        {"named", 0x10001, u"a<b>&\u00e9\u4E2D", u"a&lt;b&gt;&amp;&eacute;\u4E2D"},
        {"named_none", 0x10001, u"ab\u4E2D", std::nullopt},
        {"decode", 0x10002, u"&lt;&#65;&#x42;&#X41;&amp;lt;", u"<AB&#X41;&lt;"},
        {"decode_nul", 0x10002, std::u16string(u"&lt\0;", 5), std::nullopt},
        {"decode_window", 0x10002, u"&" + std::u16string(32, u'a') + u";", std::nullopt},
        {"unescape", 0x10003, u"\\u00e9%u20AC%U20AC\\U0001F600\\u0000", u"\u00e9\u20AC%U20AC\U0001F600\\u0000"},
        {"escape", 0x10004, u"$a@`\u00e9" + std::u16string(u"\U0001F600"), u"\\u0024a\\u0040\\u0060\\u00e9\\U0001f600"},
    };
    for (const CRow& r : rows) {
        SCOPED_TRACE(r.name);
        for (const CEscapeId& e : EscapeIds) {
            if (e.id == r.id) {
                EXPECT_EQ(e.reference(r.span), r.converted);
            }
        }
    }
}

/// Lowers the longest line every conversion may make while it lives.
class CLongestLine {
public:
    explicit CLongestLine(int64_t units) { ov::conv1::SetLongestConvertedLineForTest(units); }
    ~CLongestLine() { ov::conv1::SetLongestConvertedLineForTest(0); }
    CLongestLine(const CLongestLine&) = delete;
    CLongestLine& operator=(const CLongestLine&) = delete;
};

// A result is sized by its span and the line it makes, never by a worst case of the whole
// line: under a longest line of 1000 units a line converts whenever its result fits, and
// one whose result would pass it is refused with 0xA0000035 ("A line or the document would
// become too long."), its text as it was, by the workers and the one-line step alike.
TEST(ConvertEscapes, AResultLongerThanALineIsRefusedInWords)
{
    constexpr ov::HRESULT E_TOO_LONG = ov::HRESULT(0xA0000035u);
    const CLongestLine most(1000);
    struct CRow {
        const char* name;
        uint32_t id;
        std::u16string line;
        int32_t newLength;  // 0: refused
    };
    const CRow rows[] = {
        {"named_fits", 0x10001, std::u16string(38, u'\u27FA'), 38 * 26},
        {"named_passes", 0x10001, std::u16string(40, u'\u27FA'), 0},
        {"long_line_small_growth", 0x10001, std::u16string(990, u'a') + u"<", 994},
        {"numeric_passes", 0x10000, std::u16string(126, u'\u3042'), 0},
        {"numeric_fits", 0x10000, std::u16string(125, u'\u3042'), 1000},
        {"escape_passes", 0x10004, std::u16string(168, u'\u00e9'), 0},
        {"escape_fits", 0x10004, std::u16string(166, u'\u00e9'), 996},
        {"decoding_a_long_line", 0x10002, std::u16string(996, u'b') + u"&lt;", 997},
        // Every conversion that grows a line keeps to the same limit: U+FDFA is 18 units
        // in compatibility form.
        {"normalization_passes", 7, std::u16string(57, u'\uFDFA'), 0},
        {"normalization_fits", 7, std::u16string(55, u'\uFDFA'), 990},
    };
    for (const CRow& r : rows) {
        SCOPED_TRACE(r.name);
        for (EStore store : {EStore::Memory, EStore::TempFile, EStore::Utf8}) {
            SCOPED_TRACE(StoreName(store));
            CConvertDoc d;
            ASSERT_TRUE(d.Fill(store, {r.line, u"b"}));
            long changed = 0;
            const ov::HRESULT status = d.ConvertAll(r.id, changed);
            if (r.newLength == 0) {
                EXPECT_EQ(status, E_TOO_LONG);
                EXPECT_EQ(d.doc.TextOf(0), r.line);
                EXPECT_EQ(changed, 0);
            } else {
                EXPECT_EQ(status, 0);
                EXPECT_EQ(d.doc.GetLineLength(0, true), r.newLength);
            }
        }
        // The one-line step on the part after the first unit (the rows that pass pass by
        // more than the unit), against the workers on it.
        CConvertDoc step;
        ASSERT_TRUE(step.Fill(EStore::Memory, {r.line}));
        CPointU end{int32_t(r.line.size()), 0};
        long changed = 0;
        EXPECT_EQ(step.Convert(r.id, {1, 0}, end, changed), r.newLength == 0 ? E_TOO_LONG : 0);
        CheckOneLineStepEqualsTheWorkers(r.id, r.line, 1, int32_t(r.line.size()));
    }
}

}  // namespace
