/*
 * Runs the byte-string separator counters on short lines and checks counts, flag words and problem
 * positions. Fixed tables cover quoting, escapes, string separators and Markdown rows; a seeded
 * random test then compares the byte scanners with the UTF-16 ones. Bytes and Units send the same
 * line through the two families and pack the outcome into one CQuotedAnswer, so a single equality
 * compares count, flags and position together.
 */
#include "core/csv/sep_count_bytes.h"

#include "core/csv/sep_count.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

namespace {

// Q in the tables stands for the quote, B for the backslash.
std::string Q(std::string text)
{
    for (char& c : text) {
        if (c == 'Q')
            c = '"';
        else if (c == 'B')
            c = '\\';
    }
    return text;
}

// Makes one UTF-16 unit from each byte without decoding, so lines must be ASCII. Offsets are then
// equal in both forms and problem positions compare directly.
std::u16string Wide(const std::string& bytes)
{
    return std::u16string(bytes.begin(), bytes.end());
}

// The count starts at -7, which no table row expects, so a count left unwritten shows up. A
// problem of -1 means that no position was reported.
struct CQuotedAnswer {
    int m_nCount = -7;
    uint32_t m_nFlags = 0;
    int m_nProblem = -1;

    friend bool operator==(const CQuotedAnswer&, const CQuotedAnswer&) = default;
};

// Validate differs from Lenient at a cell left open: it raises SepOpenQuotedCell and reports no
// position for that quote. Units covers only the first two rules.
enum class ERule { Strict, Lenient, Validate };

// Picks the one-byte or the string entry by the separator's length. The validators take the
// problem pointer before the quote, the counters after it, so the argument lists are not
// interchangeable.
CQuotedAnswer Bytes(ERule rule, const std::string& line, const char* sep)
{
    CQuotedAnswer r;
    const char* b = line.data();
    const char* e = b + line.size();
    const int len = int(std::char_traits<char>::length(sep));
    if (len == 1) {
        r.m_nFlags = rule == ERule::Strict    ? CountSepQuotedA(b, e, &r.m_nCount, sep, '"', &r.m_nProblem)
                     : rule == ERule::Lenient ? CountSepQuotedLenientA(b, e, &r.m_nCount, sep, '"', &r.m_nProblem)
                                              : ValidateQuotedLineA(b, e, &r.m_nCount, sep, &r.m_nProblem, '"');
    } else {
        r.m_nFlags = rule == ERule::Strict ? CountSepQuotedStrA(b, e, &r.m_nCount, sep, len, '"', &r.m_nProblem)
                     : rule == ERule::Lenient
                         ? CountSepQuotedLenientStrA(b, e, &r.m_nCount, sep, len, '"', &r.m_nProblem)
                         : ValidateQuotedLineStrA(b, e, &r.m_nCount, sep, len, &r.m_nProblem, '"');
    }
    return r;
}

// The scanners get pointers into text and wsep, so both strings must live until the call returns.
CQuotedAnswer Units(bool lenient, const std::string& line, const char* sep)
{
    CQuotedAnswer r;
    const std::u16string text = Wide(line);
    const std::u16string wsep = Wide(sep);
    const char16_t* b = text.data();
    const char16_t* e = b + text.size();
    if (wsep.size() == 1)
        r.m_nFlags = lenient ? CountSepQuotedLenient(b, e, &r.m_nCount, wsep[0], &r.m_nProblem, u'"')
                             : CountSepQuoted(b, e, &r.m_nCount, wsep[0], &r.m_nProblem, u'"');
    else
        r.m_nFlags = lenient ? CountSepQuotedLenientStr(b, e, &r.m_nCount, wsep.data(), int(wsep.size()),
                                                        &r.m_nProblem, u'"')
                             : CountSepQuotedStr(b, e, &r.m_nCount, wsep.data(), int(wsep.size()), &r.m_nProblem,
                                                 u'"');
    return r;
}

// A quoted cell open at the line's end, in the lenient sense: the scan of the line's
// cells meets an opening quote that never closes.
bool EndsInOpenCell(const std::string& line, const char* sep)
{
    int count = 0, problem = -1;
    const int len = int(std::char_traits<char>::length(sep));
    const uint32_t flags =
        len == 1 ? ValidateQuotedLineA(line.data(), line.data() + line.size(), &count, sep, &problem, '"')
                 : ValidateQuotedLineStrA(line.data(), line.data() + line.size(), &count, sep, len, &problem, '"');
    // Tests the bit and not the whole word, because an earlier problem can be flagged with it:
    // aQ,Qb gives both flags.
    return (flags & SepOpenQuotedCell) != 0;
}

// m_pLine is in Q and B notation and has to pass through Q before a scan. Of m_strict the test
// reads the flags and, when they are clear, the count.
struct CByteCase {
    const char* m_pName;
    const char* m_pLine;
    const char* m_pSep;
    CQuotedAnswer m_strict;
    CQuotedAnswer m_validate;
};

// The byte scan's own cases: positions are bytes from the line's start.
const CByteCase acQuotedCases[] = {
    {"SecondCellQuotedHoldsSeparator", "a,Qb,cQ,d", ",", {2, 0, -1}, {2, 0, -1}},
    {"DoubledQuoteInsideCell", "QaQQbQ,c", ",", {1, 0, -1}, {1, 0, -1}},
    {"QuoteInsideUnquotedCell", "a,bQc,d", ",", {2, SepQuoteProblem, -1}, {2, SepQuoteProblem, 3}},
    {"QuoteInsideFirstCellCountsOnce", "abQcQ,d", ",", {1, SepQuoteProblem, -1}, {1, SepQuoteProblem, 2}},
    {"TextAfterClosingQuote", "QabQx,c", ",", {1, SepQuoteProblem, -1}, {1, SepQuoteProblem, 3}},
    {"OpenCellAtLineEnd", "Qab", ",", {0, SepQuoteProblem, 0}, {0, SepOpenQuotedCell, -1}},
    {"OpenCellAfterProblem", "aQ,Qb", ",", {1, SepQuoteProblem, -1}, {1, SepQuoteProblem | SepOpenQuotedCell, 1}},
    {"EmptyLine", "", ",", {0, 0, -1}, {0, 0, -1}},
    {"NoQuoteString", "a::b:::c", "::", {2, 0, -1}, {2, 0, -1}},
    {"QuotedStringSeparator", "Qa::bQ::c", "::", {1, 0, -1}, {1, 0, -1}},
    {"ClosingQuoteBeforeHalfSeparator", "QaQ:b::c", "::", {1, SepQuoteProblem, -1}, {1, SepQuoteProblem, 2}},
    {"ClosingQuoteLastByte", "a::QbQ", "::", {1, 0, -1}, {1, 0, -1}},
};

class QuotedBytes : public testing::TestWithParam<CByteCase> {};

TEST_P(QuotedBytes, Answers)
{
    const CByteCase& c = GetParam();
    const std::string line = Q(c.m_pLine);
    const CQuotedAnswer strict = Bytes(ERule::Strict, line, c.m_pSep);
    EXPECT_EQ(strict.m_nFlags, c.m_strict.m_nFlags);
    if (!strict.m_nFlags) {  // the count after a problem is not used
        EXPECT_EQ(strict.m_nCount, c.m_strict.m_nCount);
    }
    // Validation counts on past a problem, so its whole answer is fixed: abQcQ,d still has 1
    // separator, with the first bad quote at byte 2.
    EXPECT_EQ(Bytes(ERule::Validate, line, c.m_pSep), c.m_validate);
}

// The row name becomes part of the test name, so it must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Table, QuotedBytes, testing::ValuesIn(acQuotedCases),
                         [](const testing::TestParamInfo<CByteCase>& info) { return info.param.m_pName; });

TEST(SepCountBytes, EscapePlainAndMarkdownCases)
{
    // A separator right after a backslash is not counted, and backslashes do not pair up: in aBB,b
    // the second one still escapes the comma, giving 0.
    const struct {
        const char* line;
        int esc;
    } escape[] = {{"aB,b,c", 1}, {",a", 1}, {"B,a", 0}, {"aBB,b", 0}, {"", 0}, {",,", 2}};
    for (const auto& c : escape) {
        const std::string line = Q(c.line);
        EXPECT_EQ(CountSepEscA(',', line.data(), line.data() + line.size()), c.esc) << c.line;
    }
    // Matches are taken from the left and do not overlap: a:::b holds one separator and a spare
    // colon. In aB::b::c the escape form drops only the first match.
    const struct {
        const char* line;
        int plain;
        int esc;
    } str[] = {{"a::b::c", 2, 2}, {"a:::b", 1, 1}, {":", 0, 0}, {"aB::b::c", 2, 1}, {"::a", 1, 1}, {"", 0, 0}};
    for (const auto& c : str) {
        const std::string line = Q(c.line);
        EXPECT_EQ(CountSepStrA("::", 2, line.data(), line.data() + line.size()), c.plain) << c.line;
        EXPECT_EQ(CountSepEscStrA("::", 2, line.data(), line.data() + line.size()), c.esc) << c.line;
    }
    // With the Markdown flag a missing outer pipe counts as present. The line a | b has one pipe
    // and gains two, giving 3; an empty line gives 2; blanks before the first pipe do not hide it.
    const struct {
        const char* line;
        int count;
    } md[] = {{"| a | b |", 3}, {"a | b", 3}, {"  | a | b  ", 3}, {"no pipe", 2}, {"", 2}, {"   ", 2}};
    for (const auto& c : md) {
        int n = -1;
        EXPECT_EQ(CountSepEscMdA(true, c.line, c.line + std::strlen(c.line), &n, "|"), 0u);
        EXPECT_EQ(n, c.count) << c.line;
    }
    int n = -1;
    CountSepEscMdA(false, "a | b", "a | b" + 5, &n, "|");
    EXPECT_EQ(n, 1);
    EXPECT_EQ(CountSepStrA("", 0, "a,b", "a,b" + 3), 0);
    // An empty separator matches nowhere. n still holds 1 from the Markdown call, so the 0 below
    // proves that the count is written.
    EXPECT_EQ(CountSepQuotedStrA("a,b", "a,b" + 3, &n, "", 0, '"', nullptr), 0u);
    EXPECT_EQ(n, 0);
}

// Every byte scanner against its UTF-16 counterpart on the same ASCII lines: the
// counts, result words and problem positions agree (the validation form agrees with the
// lenient count except where it hands an open cell over).
TEST(SepCountBytes, AgreeWithTextScanners)
{
    std::mt19937 rng(20261218);
    // Single and doubled quotes, whole and half separators and backslashes are separate pieces, so
    // random joins such as ::: or three quotes in a row come up often.
    const char* const pieces[] = {"a", "b", "\"", "\"\"", ",", "::", ":", "\\", "|", " ", "\t"};
    const char* const seps[] = {",", "::", "|", ",\""};
    for (int i = 0; i < 40000; ++i) {
        std::string line;
        const int n = int(rng() % 16);
        for (int k = 0; k < n; ++k)
            line += pieces[rng() % std::size(pieces)];
        const char* sep = seps[rng() % 3];
        SCOPED_TRACE("line [" + line + "] sep [" + sep + "]");
        const std::u16string text = Wide(line);
        const char16_t* b = text.data();
        const char16_t* e = b + text.size();
        const std::u16string wsep = Wide(sep);
        const int sepLen = int(wsep.size());
        const char* lb = line.data();
        const char* le = lb + line.size();
        if (sepLen == 1) {
            EXPECT_EQ(CountSepEscA(sep[0], lb, le), CountSepEsc(wsep[0], b, e));
            for (const bool markdown : {false, true}) {
                int nb = -1, nw = -1;
                CountSepEscMdA(markdown, lb, le, &nb, sep);
                CountSepEscMd(markdown, wsep[0], b, e, &nw);
                EXPECT_EQ(nb, nw);
            }
        } else {
            EXPECT_EQ(CountSepStrA(sep, sepLen, lb, le), CountSepStr(wsep.data(), sepLen, b, e));
            EXPECT_EQ(CountSepEscStrA(sep, sepLen, lb, le), CountSepEscStr(wsep.data(), sepLen, b, e));
        }
        EXPECT_EQ(Bytes(ERule::Strict, line, sep), Units(false, line, sep));
        const CQuotedAnswer lenient = Units(true, line, sep);
        EXPECT_EQ(Bytes(ERule::Lenient, line, sep), lenient);
        const CQuotedAnswer validate = Bytes(ERule::Validate, line, sep);
        // For Qab validation raises the open-cell flag where the lenient scan reports a quote
        // problem, so equality can be asked only when no cell is left open.
        if (EndsInOpenCell(line, sep)) {
            EXPECT_TRUE(lenient.m_nFlags & SepQuoteProblem);
        } else {
            EXPECT_EQ(validate, lenient);
        }
    }
}

// A separator string made of the quote and another byte still counts as the text scan
// counts it.
TEST(SepCountBytes, StringSeparatorHoldingTheQuote)
{
    // The quote in the text may end a separator or open a cell; the test fixes no numbers, only
    // that both families decide alike.
    for (const char* l : {"a,Qb", "Qa,Q,Qb", "a,Q,Qb"}) {
        const std::string line = Q(l);
        EXPECT_EQ(Bytes(ERule::Lenient, line, ",\""), Units(true, line, ",\"")) << l;
        EXPECT_EQ(Bytes(ERule::Strict, line, ",\""), Units(false, line, ",\"")) << l;
    }
}

}  // namespace
