// The value of a flash fill rule for one line: one table of cases (copy, extract, marks,
// join, case changes, quoted, plain and escaped sources, quoting of the value and values a
// cell cannot hold) run with a one-unit and a two-unit separator, and the argument checks.

#include "core/csv/flash_rule.h"
#include "core/runtime/host/csv_modes.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// The three ways a cell is read: Quoted removes the outer quotes and halves doubled ones, Plain
// removes one outer pair and leaves the inside alone, and Esc takes a backslash as standing for
// the unit after it.
enum class EGroup { Quoted, Plain, Esc };

// Plain is the case where neither the quoting flags nor the escape flag is set, so a new group
// added without a change here would behave as Plain.
CSV ModeOf(EGroup g, const char16_t* sep)
{
    return CSV(u"t", -1, sep, -1, g == EGroup::Quoted, g == EGroup::Quoted, 0, 16, 1, 0, g == EGroup::Esc, 1, false,
               nullptr, u'"');
}

/// The rule of a case: kind, columns, extract start and length, marks, case, quote.
struct CRuleSpec {
    // With these defaults the rule is a copy of the whole of column 0 into column 1: an extract
    // that starts at 0 and has no length limit.
    uint8_t kind = FLASHFILL_EXTRACT;
    int32_t src = 0;
    int32_t dst = 1;
    int32_t start = 0;
    // -1 takes everything up to the end of the source text. 0 is a real length and gives an empty
    // value, and a length past the end is cut: start 4, length 9 on "abcdef" leaves two units.
    int32_t length = -1;
    char16_t startMark = 0;
    // 0 sets no start mark, so the value begins at the start of the text. 1 is after the first
    // mark, 2 after the last, 3 at the first and 4 at the last; a start mode above 4 acts as 0.
    uint8_t startMode = 0;
    char16_t endMark = 0;
    uint8_t endMode = 0;
    // 0 keeps the case, 1 lowers it, 2 raises it, and 3 or more capitalizes each word. Only a
    // space starts a new word in the table, not a hyphen: "jEAN-luc picard" becomes "Jean-luc
    // Picard".
    uint8_t caseKind = 0;
    // Asks for quotes even where the value does not need them. The escape group has no quotes to
    // add and leaves the value as it is.
    bool quote = false;
    // The three join lists run in parallel: text i is put before the cell of column i, which is
    // changed by case i. Columns {2, 0} with texts "(" and ")" and the tail "!" turn the cells a,
    // b, c into "(c)a!".
    std::vector<int32_t> joinColumns = {};
    std::vector<uint8_t> joinCases = {};
    std::vector<std::u16string> joinTexts = {};
    // Not owned; the cases pass string literals, which outlive every rule built from them.
    const char16_t* tail = nullptr;
};

/// A case: the line's raw cells (joined by the separator under test), the rule, and the
/// value with "," and with "::" (nullopt: skipped; u"\x1" marks a value not held).
struct CRuleCase {
    const char* name;
    EGroup group;
    // These are the raw cells, with their quotes or backslashes already in place, because the line
    // is built by plain joining.
    std::vector<std::u16string> cells;
    CRuleSpec rule;
    std::optional<std::u16string> comma;
    std::optional<std::u16string> colons;
};

// No expected value consists of this unit, so it can share the optional with real values. It must
// stay above the table, whose rows copy it while they are initialized in order of definition.
const std::u16string NotHeld = u"\x1";

// Sets neither start nor length, since the defaults already select the whole source text.
CRuleSpec Copy(int32_t src, int32_t dst, uint8_t c = 0, bool quote = false)
{
    CRuleSpec r;
    r.src = src, r.dst = dst, r.caseKind = c, r.quote = quote;
    return r;
}
CRuleSpec Extract(int32_t start, int32_t length, uint8_t c = 0)
{
    CRuleSpec r;
    r.start = start, r.length = length, r.caseKind = c;
    return r;
}
// Source and destination stay at columns 0 and 1, so each mark case needs a second cell in its
// line, even an empty one.
CRuleSpec Mark(char16_t sm, uint8_t smode, char16_t em, uint8_t emode, bool quote = false, uint8_t c = 0)
{
    CRuleSpec r;
    r.kind = FLASHFILL_MARK;
    r.startMark = sm, r.startMode = smode, r.endMark = em, r.endMode = emode, r.quote = quote, r.caseKind = c;
    return r;
}
// The three lists must have the same length, or FlashRuleValid refuses the rule and RunCase stops.
CRuleSpec Join(std::vector<int32_t> cols, std::vector<uint8_t> cases, std::vector<std::u16string> texts,
               const char16_t* tail, int32_t dst)
{
    CRuleSpec r;
    r.kind = FLASHFILL_JOIN;
    r.joinColumns = std::move(cols), r.joinCases = std::move(cases), r.joinTexts = std::move(texts);
    r.tail = tail, r.dst = dst;
    return r;
}

using V = std::optional<std::u16string>;
// Skip means that the line gets no value at all, which differs from an empty value: starting at
// the end of "ab" skips, while a length of 0 inside "abc" gives an empty text.
constexpr std::nullopt_t Skip = std::nullopt;

// The end mark is looked for from the start position on: in "(a)(b)" with the start at the last
// "(", the first ")" that counts is the final one, giving "(b)". If only one mark is found, the
// other side runs to the edge of the text; if neither is, the value is empty. A quoted value is
// wrapped when it holds a quote or the separator, or when its end would merge with the separator
// that follows, as "a:" does before "::". Plain cells cannot hold the separator, so such a value
// is refused.
const CRuleCase Cases[] = {
    {"copy_upper", EGroup::Quoted, {u"abc", u"x"}, Copy(0, 1, 2), V(u"ABC"), V(u"ABC")},
    {"copy_lower", EGroup::Plain, {u"AbC", u"x"}, Copy(0, 1, 1), V(u"abc"), V(u"abc")},
    {"copy_into_earlier_column", EGroup::Quoted, {u"", u"q"}, Copy(1, 0), V(u"q"), V(u"q")},
    {"copy_empty_source_skips", EGroup::Quoted, {u"", u"x"}, Copy(0, 1), Skip, Skip},
    {"start_at_end_skips", EGroup::Quoted, {u"ab", u"x"}, Extract(2, 1), Skip, Skip},
    {"start_beyond_skips", EGroup::Quoted, {u"ab", u"x"}, Extract(7, -1), Skip, Skip},
    {"extract_run", EGroup::Quoted, {u"abcdef", u"x"}, Extract(1, 3), V(u"bcd"), V(u"bcd")},
    {"extract_length_past_end", EGroup::Plain, {u"abcdef", u"x"}, Extract(4, 9, 2), V(u"EF"), V(u"EF")},
    {"extract_length_zero", EGroup::Quoted, {u"abc", u"x"}, Extract(1, 0), V(u""), V(u"")},
    {"dst_missing_skips", EGroup::Quoted, {u"abc"}, Copy(0, 1), Skip, Skip},
    {"src_missing_skips", EGroup::Quoted, {u"abc", u"x"}, Copy(2, 1), Skip, Skip},
    {"mark_after_first_at_first", EGroup::Quoted, {u"x(ab)y", u""}, Mark(u'(', 1, u')', 3), V(u"ab"), V(u"ab")},
    {"mark_at_first_after_first", EGroup::Quoted, {u"x(ab)y", u""}, Mark(u'(', 3, u')', 1), V(u"(ab)"),
     V(u"(ab)")},
    {"mark_at_last_after_first", EGroup::Plain, {u"(a)(b)", u""}, Mark(u'(', 4, u')', 1), V(u"(b)"), V(u"(b)")},
    {"mark_at_first_after_first_pairs", EGroup::Plain, {u"(a)(b)", u""}, Mark(u'(', 3, u')', 1), V(u"(a)"),
     V(u"(a)")},
    {"mark_end_at_first_dash", EGroup::Quoted, {u"a-b-c", u""}, Mark(u'(', 0, u'-', 3), V(u"a"), V(u"a")},
    {"mark_end_at_last_dash", EGroup::Quoted, {u"a-b-c", u""}, Mark(u'(', 0, u'-', 4), V(u"a-b"), V(u"a-b")},
    {"mark_end_after_last_dash", EGroup::Quoted, {u"a-b-c", u""}, Mark(u'(', 0, u'-', 2), V(u"a-b-"), V(u"a-b-")},
    {"mark_no_start_mark", EGroup::Quoted, {u"ab)c", u""}, Mark(u'(', 1, u')', 3), V(u"ab"), V(u"ab")},
    {"mark_start_without_end", EGroup::Quoted, {u"x(ab", u""}, Mark(u'(', 1, u')', 3), V(u"ab"), V(u"ab")},
    {"mark_end_only_before_start", EGroup::Quoted, {u"a)b(c", u""}, Mark(u'(', 1, u')', 3), V(u"c"), V(u"c")},
    {"mark_same_position_empty", EGroup::Quoted, {u"a(b", u""}, Mark(u'(', 3, u'(', 3), V(u""), V(u"")},
    {"mark_start_mode_above_4", EGroup::Quoted, {u"a(b)", u""}, Mark(u'(', 9, u')', 3), V(u"a(b"), V(u"a(b")},
    {"mark_neither_found", EGroup::Quoted, {u"abc", u"old"}, Mark(u'(', 1, u')', 3), V(u""), V(u"")},
    {"mark_empty_quoted", EGroup::Quoted, {u"abc", u"old"}, Mark(u'(', 1, u')', 3, true), V(u"\"\""),
     V(u"\"\"")},
    {"mark_empty_escaped", EGroup::Esc, {u"abc", u"old"}, Mark(u'(', 1, u')', 3, true), V(u""), V(u"")},
    {"mark_upper", EGroup::Plain, {u"k=(ab)", u""}, Mark(u'(', 1, u')', 3, false, 2), V(u"AB"), V(u"AB")},
    {"join_around", EGroup::Quoted, {u"a", u"b", u"c", u""}, Join({2, 0}, {0, 0}, {u"(", u")"}, u"!", 3),
     V(u"(c)a!"), V(u"(c)a!")},
    {"join_plain_concatenation", EGroup::Plain, {u"a", u"B", u""}, Join({0, 1}, {2, 1}, {u"", u""}, u"", 2),
     V(u"Ab"), V(u"Ab")},
    {"join_empty_cells", EGroup::Quoted, {u"", u"", u"z"}, Join({0, 1}, {0, 0}, {u"<", u"-"}, u">", 2), V(u"<->"),
     V(u"<->")},
    {"join_column_missing_skips", EGroup::Quoted, {u"a", u"b"}, Join({0, 5}, {0, 0}, {u"", u""}, nullptr, 1), Skip,
     Skip},
    {"join_nothing_but_tail", EGroup::Quoted, {u"a", u"b"}, Join({}, {}, {}, u"t", 1), V(u"t"), V(u"t")},
    {"capitalize_with_hyphen", EGroup::Quoted, {u"jEAN-luc picard", u""}, Copy(0, 1, 3), V(u"Jean-luc Picard"),
     V(u"Jean-luc Picard")},
    {"capitalize_above_3", EGroup::Quoted, {u"ab cd", u""}, Copy(0, 1, 7), V(u"Ab Cd"), V(u"Ab Cd")},
    {"quoted_doubled_quote", EGroup::Quoted, {u"\"a\"\"b\"", u""}, Copy(0, 1), V(u"\"a\"\"b\""),
     V(u"\"a\"\"b\"")},
    {"quoted_inner_quote_ends_text", EGroup::Quoted, {u"\"ab\"c\"", u""}, Copy(0, 1), V(u"ab"), V(u"ab")},
    {"quoted_quote_before_closing", EGroup::Quoted, {u"", u"\"ab\"\""}, Copy(1, 0), V(u"ab"), V(u"ab")},
    {"quoted_separator_inside", EGroup::Quoted, {u"\"a,b\"", u""}, Copy(0, 1), V(u"\"a,b\""), V(u"a,b")},
    {"quoted_colons_inside", EGroup::Quoted, {u"\"a::b\"", u""}, Copy(0, 1), V(u"a::b"), V(u"\"a::b\"")},
    {"quoted_partial_separator_at_end", EGroup::Quoted, {u"\"a:\"", u"x", u"y"}, Copy(0, 1), V(u"a:"),
     V(u"\"a:\"")},
    {"quoted_always", EGroup::Quoted, {u"abc", u""}, Copy(0, 1, 0, true), V(u"\"abc\""), V(u"\"abc\"")},
    {"quoted_lone_quote_in_value", EGroup::Quoted, {u"a\"b", u""}, Copy(0, 1), V(u"\"a\"\"b\""),
     V(u"\"a\"\"b\"")},
    {"plain_strips_pair", EGroup::Plain, {u"\"xy\"", u""}, Copy(0, 1), V(u"xy"), V(u"xy")},
    {"plain_keeps_inner_quotes", EGroup::Plain, {u"\"x\"\"y\"", u""}, Copy(0, 1), V(u"x\"\"y"), V(u"x\"\"y")},
    {"plain_always_quoted", EGroup::Plain, {u"ab", u""}, Copy(0, 1, 0, true), V(u"\"ab\""), V(u"\"ab\"")},
    {"plain_separator_in_value", EGroup::Plain, {u"a", u"b", u""}, Join({0, 1}, {0, 0}, {u"", u","}, u"", 2),
     V(NotHeld), V(u"a,b")},
    {"plain_colons_in_value", EGroup::Plain, {u"a", u"b", u""}, Join({0, 1}, {0, 0}, {u"", u"::"}, u"", 2),
     V(u"a::b"), V(NotHeld)},
    {"escape_backslash_pair", EGroup::Esc, {u"c:\\\\d", u""}, Copy(0, 1), V(u"c:\\\\d"), V(u"c:\\\\d")},
    {"escape_pair_extracted", EGroup::Esc, {u"c:\\\\d", u""}, Extract(2, 1), V(u"\\\\"), V(u"\\\\")},
    {"escape_single_backslash", EGroup::Esc, {u"a\\bc", u""}, Extract(0, 2), V(u"ab"), V(u"ab")},
    {"escape_separator_kept", EGroup::Esc, {u"a\\,b", u""}, Extract(1, -1), V(u"\\,b"), V(u",b")},
    {"escape_colons_kept", EGroup::Esc, {u"a\\::b", u""}, Extract(1, -1), V(u"::b"), V(u"\\::b")},
    {"escape_always", EGroup::Esc, {u"ab", u""}, Copy(0, 1, 0, true), V(u"ab"), V(u"ab")},
    {"escape_ends_in_backslash_followed", EGroup::Esc, {u"a\\\\b", u"", u"z"}, Extract(0, 2), V(NotHeld),
     V(NotHeld)},
    {"escape_ends_in_backslash_last", EGroup::Esc, {u"a\\\\b", u""}, Extract(0, 2), V(u"a\\\\"),
     V(u"a\\\\")},
};

// Runs one row with one separator: it builds the line and the rule, computes the value, and checks
// for one of three outcomes, namely skipped, not held, or a value together with the place it
// belongs.
void RunCase(const CRuleCase& c, const char16_t* sep, const std::optional<std::u16string>& expected)
{
    const CSV mode = ModeOf(c.group, sep);
    std::u16string line;
    // The separator goes between cells only; one after the last cell would add an empty cell and
    // change the rows that depend on the destination being last, such as
    // escape_ends_in_backslash_last.
    for (size_t i = 0; i < c.cells.size(); ++i)
        line += (i ? std::u16string(sep) : u"") + c.cells[i];
    CFlashRule rule;
    rule.m_nKind = c.rule.kind;
    rule.m_iSrcColumn = c.rule.src;
    rule.m_iDstColumn = c.rule.dst;
    rule.m_nStart = c.rule.start;
    rule.m_nLength = c.rule.length;
    rule.m_chStartMark = c.rule.startMark;
    rule.m_nStartMarkMode = c.rule.startMode;
    rule.m_chEndMark = c.rule.endMark;
    rule.m_nEndMarkMode = c.rule.endMode;
    rule.m_nCase = c.rule.caseKind;
    rule.m_bQuote = c.rule.quote;
    // The rule only points at the lists of the case, which live in the static table and so outlast
    // the call to Compute. They are set for every kind, not just for joins.
    rule.m_pJoinColumns = &c.rule.joinColumns;
    rule.m_pJoinCases = &c.rule.joinCases;
    rule.m_pJoinTexts = &c.rule.joinTexts;
    rule.m_pszJoinTail = c.rule.tail;
    // A row with a malformed rule stops here, so that it does not show up as a wrong value further
    // down.
    ASSERT_TRUE(FlashRuleValid(rule));
    CFlashRuleLine state;
    state.Reserve(8);  // small, so that longer cells grow the buffer
    const EFlashValue got = state.Compute(mode, rule, line.data(), int32_t(line.size()));
    // This check comes first because the next one reads the optional, which must hold a value by
    // then.
    if (!expected) {
        EXPECT_EQ(got, EFlashValue::Skip);
        return;
    }
    if (*expected == NotHeld) {
        EXPECT_EQ(got, EFlashValue::NotHeld);
        return;
    }
    // Has to stop the test on any other outcome, since the stored value and the destination are
    // compared only for a computed value.
    ASSERT_EQ(got, EFlashValue::Value);
    EXPECT_EQ(state.m_value, *expected);
    // The destination is the raw cell, as the scanners find it.
    std::vector<CBeginEnd> cells;
    // The range from 0 to INT32_MAX asks for every cell of the line, so the position reported by
    // the rule is compared with one found separately.
    CsvColumnRangeOf(&mode, line.data(), int32_t(line.size()), 0, INT32_MAX, nullptr, false, &cells, nullptr,
                     nullptr);
    // Guards the index below: a line with too few cells would otherwise be read past the end of
    // the vector.
    ASSERT_GT(cells.size(), size_t(c.rule.dst));
    EXPECT_EQ(state.Dst(rule), cells[size_t(c.rule.dst)]);
}

// Each row runs with both separators because the same value can need different treatment: "a,b"
// must be quoted between commas but can stand bare between double colons, and for "a::b" it is the
// other way round.
TEST(FlashRule, TableOfCasesWithOneAndTwoUnitSeparators)
{
    for (const CRuleCase& c : Cases) {
        SCOPED_TRACE(c.name);
        {
            SCOPED_TRACE("separator ,");
            RunCase(c, u",", c.comma);
        }
        {
            SCOPED_TRACE("separator ::");
            RunCase(c, u"::", c.colons);
        }
    }
}

// The source text alone: the three groups' readings, the backslash pair among them.
TEST(FlashRule, SourceTextByGroup)
{
    struct CText {
        EGroup group;
        std::u16string cell;
        std::u16string text;
    };
    // Four backslashes are two pairs and read as two, while a single one at the end of a cell has
    // nothing to stand for and stays. A quoted cell is converted only if it opens with a quote and
    // has a closing one, so a lone quote and x"y" are read as they stand. The plain group takes
    // off the outer pair but keeps the doubled quotes inside.
    const CText texts[] = {
        {EGroup::Esc, u"c:\\\\d", u"c:\\d"},  {EGroup::Esc, u"a\\,b", u"a,b"}, {EGroup::Esc, u"ab\\", u"ab\\"},
        {EGroup::Esc, u"\\\\\\\\", u"\\\\"},  {EGroup::Quoted, u"\"a\"\"b\"", u"a\"b"},
        {EGroup::Quoted, u"\"", u"\""},        {EGroup::Quoted, u"x\"y\"", u"x\"y\""},
        {EGroup::Plain, u"\"a\"\"b\"", u"a\"\"b"}, {EGroup::Plain, u"\"\"", u""},
    };
    for (const CText& t : texts) {
        SCOPED_TRACE(std::string(t.cell.begin(), t.cell.end()));
        std::u16string out;
        FlashSourceText(ModeOf(t.group, u","), t.cell, out);
        EXPECT_EQ(out, t.text);
    }
}

TEST(FlashRule, InvalidFieldsAreRefused)
{
    // The lists are declared before the rules because a rule stores only their addresses, and they
    // must last until the checks at the end.
    const std::vector<int32_t> cols2 = {0, 1};
    const std::vector<int32_t> colsNegative = {0, -1};
    const std::vector<uint8_t> cases1 = {0}, cases2 = {0, 0};
    const std::vector<std::u16string> texts2 = {u"", u""};
    struct CBad {
        const char* name;
        CFlashRule rule;
    };
    // Gives a rule that is valid for the extract kind, so that each row below breaks a single
    // field and a refusal can be traced to it.
    auto make = [](uint8_t kind) {
        CFlashRule r;
        r.m_nKind = kind;
        r.m_iSrcColumn = 0;
        r.m_iDstColumn = 1;
        return r;
    };
    std::vector<CBad> bad;
    bad.push_back({"kind_0", make(0)});
    bad.push_back({"kind_4", make(4)});
    CFlashRule r = make(FLASHFILL_EXTRACT);
    r.m_nStart = -1;
    bad.push_back({"start_negative", r});
    // Starting from a fresh rule drops the bad value of the previous row; the row already stored
    // holds its own copy.
    r = make(FLASHFILL_EXTRACT);
    r.m_nLength = -2;
    bad.push_back({"length_below_minus_one", r});
    r = make(FLASHFILL_MARK);
    r.m_iSrcColumn = -1;
    bad.push_back({"src_negative", r});
    r = make(FLASHFILL_EXTRACT);
    r.m_iDstColumn = -1;
    bad.push_back({"dst_negative", r});
    r = make(FLASHFILL_JOIN);
    bad.push_back({"join_without_vectors", r});
    // Two columns and two texts against one case: a single list of another length is enough for a
    // refusal.
    r.m_pJoinColumns = &cols2, r.m_pJoinCases = &cases1, r.m_pJoinTexts = &texts2;
    bad.push_back({"join_lengths_differ", r});
    // The case list is now of the right length, which leaves the column -1 as the only reason to
    // refuse the rule.
    r.m_pJoinColumns = &colsNegative, r.m_pJoinCases = &cases2;
    bad.push_back({"join_column_negative", r});
    for (const CBad& b : bad) {
        SCOPED_TRACE(b.name);
        EXPECT_FALSE(FlashRuleValid(b.rule));
    }
    // Replacing just the negative column makes the same rule valid, which proves that nothing else
    // in it was at fault.
    r.m_pJoinColumns = &cols2;
    EXPECT_TRUE(FlashRuleValid(r));
    CFlashRule ok = make(FLASHFILL_EXTRACT);
    // -1 is the lowest length allowed, directly above the -2 refused earlier.
    ok.m_nLength = -1;
    EXPECT_TRUE(FlashRuleValid(ok));
}

}  // namespace
