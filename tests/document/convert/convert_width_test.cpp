// The width conversions, full width (id 2) and half width (id 3): the per-text routines'
// edge cases on tables with their options and rows switched, the conversions through the
// driver in every storage and scope against a reference built from the pair lists alone,
// the round trip, the replacement template's \F and \H against ids 2 and 3, the one-line
// step against the workers, and parallel against serial.

#include "core/document/convert/convert_kinds.h"
#include "core/runtime/host/regex/regex.h"
#include "core/runtime/host/width/full_half.h"
#include "core/search/replace_template.h"
#include "tests/document/convert/convert_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace convert_test;

// Turns each UTF-16 unit into four hex digits and a space, so a failed comparison shows the exact
// units where two glyphs may look alike: U+30AC gives "30AC ". An empty text gives an empty
// string.
std::string Hex(std::u16string_view s)
{
    std::string out;
    // Four digits, a space and the terminating null take six of the eight places; a 16-bit unit
    // cannot need more than four digits.
    char buf[8];
    for (const char16_t c : s) {
        std::snprintf(buf, sizeof buf, "%04X ", unsigned(c));
        out += buf;
    }
    return out;
}

/// Which table a row converts with.
enum class ETable { Default, Null, Yen, Won, YenAndWon, LetterAOff, Empty };

// Builds the table for one row on a copy of the default one, so a switch set here does not reach
// the table of another row. Null gives the plain default as well: the caller decides to pass a
// null pointer, and still needs a real table to compare the other routines with.
CFullHalfCore TableOf(ETable which)
{
    CFullHalfCore table = *MakeFullHalfTable();
    switch (which) {
    case ETable::Default:
    case ETable::Null:
        break;
    case ETable::Yen:
        table.m_bYen = 1;
        break;
    case ETable::Won:
        table.m_bWon = 1;
        break;
    case ETable::YenAndWon:
        // With both options on, the case table expects a backslash to become the yen sign U+FFE5,
        // not the won sign U+FFE6.
        table.m_bYen = table.m_bWon = 1;
        break;
    case ETable::LetterAOff:
        // Switches off the single row of the letter A. The rows beside it stay on, so "AB" must
        // become A followed by U+FF22, which shows that rows are looked up one at a time.
        table.m_abRow[CFullHalfCore::AsciiRow(u'A')] = 0;
        break;
    case ETable::Empty:
        // A default-constructed table replaces the copy, pairs and rows alike; the cases that use
        // it expect the text back unchanged in both directions.
        table = CFullHalfCore();
        break;
    }
    return table;
}

// The two routines as the conversions of a selection use them, one row per edge case.
TEST(ConvertWidthRoutines, Cases)
{
    // One conversion: full picks the direction, table the switches, converted the exact result.
    // The expected changed flag is not stored, as it follows from whether text and converted
    // differ.
    struct CCase {
        const char* name;
        bool full;
        ETable table;
        std::u16string text, converted;
    };
    const CCase cases[] = {
        {"empty", true, ETable::Default, u"", u""},
        {"empty_half", false, ETable::Default, u"", u""},
        {"ka_and_voiced_mark_join", true, ETable::Default, u"\uFF76\uFF9E", u"\u30AC"},
        {"ha_and_semi_voiced_mark_join", true, ETable::Default, u"\uFF8A\uFF9F", u"\u30D1"},
        {"lone_voiced_mark", true, ETable::Default, u"\uFF9E", u"\u309B"},
        {"mark_after_a_letter_without_voiced_form", true, ETable::Default, u"\uFF71\uFF9E", u"\u30A2\u309B"},
        {"marks_anywhere_take_the_joining_path", true, ETable::Default, u"ab\uFF76\uFF9E\uFF71 \\",
         u"\uFF41\uFF42\u30AC\u30A2\u3000\uFF3C"},
        {"mark_at_the_start", true, ETable::Default, u"\uFF9Fa", u"\u309C\uFF41"},
        {"letters_to_full", true, ETable::Default, u"abc", u"\uFF41\uFF42\uFF43"},
        {"letters_to_half", false, ETable::Default, u"\uFF41\uFF42\uFF43", u"abc"},
        {"quotes_pair_with_the_curly_ones", true, ETable::Default, u"'\"", u"\u2019\u201D"},
        {"full_quotes_rows_off", false, ETable::Default, u"\uFF07\uFF02", u"\uFF07\uFF02"},
        {"curly_quotes_to_half", false, ETable::Default, u"\u2019\u201D", u"'\""},
        {"backslash_neither", true, ETable::Default, u"\\", u"\uFF3C"},
        {"backslash_yen", true, ETable::Yen, u"\\", u"\uFFE5"},
        {"backslash_won", true, ETable::Won, u"\\", u"\uFFE6"},
        {"backslash_yen_first", true, ETable::YenAndWon, u"\\", u"\uFFE5"},
        {"full_backslash_kept_under_yen", false, ETable::Yen, u"\uFF3C", u"\uFF3C"},
        {"full_backslash_kept_under_won", false, ETable::Won, u"\uFF3C", u"\uFF3C"},
        {"full_backslash_to_half", false, ETable::Default, u"\uFF3C", u"\\"},
        {"ga_splits_and_grows", false, ETable::Default, u"\u30AC", u"\uFF76\uFF9E"},
        {"pa_splits", false, ETable::Default, u"x\u30D1", u"x\uFF8A\uFF9F"},
        {"hiragana_kanji_stay_full", true, ETable::Default, u"\u3042\u6F22", u"\u3042\u6F22"},
        {"hiragana_kanji_stay_half", false, ETable::Default, u"\u3042\u6F22", u"\u3042\u6F22"},
        {"already_half", false, ETable::Default, u"abc \uFF76", u"abc \uFF76"},
        {"already_full", true, ETable::Default, u"\uFF41\u30AC", u"\uFF41\u30AC"},
        {"space_through_the_pair_list", true, ETable::Default, u" ", u"\u3000"},
        {"ideographic_space_to_half", false, ETable::Default, u"\u3000", u" "},
        {"row_off_stays_full", true, ETable::LetterAOff, u"AB", u"A\uFF22"},
        {"row_off_stays_half", false, ETable::LetterAOff, u"\uFF21\uFF22", u"\uFF21B"},
        {"no_pairs_no_change_full", true, ETable::Empty, u"a\uFF76\uFF9E", u"a\uFF76\uFF9E"},
        {"no_pairs_no_change_half", false, ETable::Empty, u"\uFF41\u30AC", u"\uFF41\u30AC"},
        {"null_table_is_the_default", true, ETable::Null, u"a\uFF76\uFF9E", u"\uFF41\u30AC"},
        {"surrogate_pair_stays", true, ETable::Default, u"\U0001F600a", u"\U0001F600\uFF41"},
        {"repeated_ga_splits_each", false, ETable::Default, u"\u30AC\u30AC", u"\uFF76\uFF9E\uFF76\uFF9E"},
        {"repeated_unit_without_pair_half", false, ETable::Default, u"\u30FD\u30FD", u"\u30FD\u30FD"},
        {"repeated_unit_without_pair_full", true, ETable::Default, u"\u30FD\u30FD", u"\u30FD\u30FD"},
        {"repeated_space_to_full", true, ETable::Default, u"a  a", u"\uFF41\u3000\u3000\uFF41"},
        {"repeated_ideographic_space_to_half", false, ETable::Default, u"a\u3000\u3000a", u"a  a"},
        {"repeated_sign_to_full", true, ETable::Default, u"\u00A5\u00A5", u"\uFFE5\uFFE5"},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        const CFullHalfCore table = TableOf(c.table);
        // Half width can double a text (U+30AC becomes U+FF76 U+FF9E), hence twice the size; the
        // extra unit leaves room even for an empty text. The U+FFFF filler shows up in the
        // comparison if a routine reports more units than it wrote.
        std::u16string out(c.text.size() * 2 + 1, u'\uFFFF');
        bool changed = false;
        // Only the full-width routine takes the table by pointer, with null standing for the
        // default. The half-width one is a member of the table, so a Null row makes sense only
        // with full set to true.
        const int64_t n =
            c.full ? ConvertHalfFullWidthKana(c.table == ETable::Null ? nullptr : &table, out.data(), c.text.data(),
                                              int32_t(c.text.size()), changed)
                   : table.ConvertWidth(out.data(), c.text.data(), int32_t(c.text.size()), changed);
        out.resize(size_t(n));
        EXPECT_EQ(Hex(out), Hex(c.converted));
        EXPECT_EQ(changed, c.text != c.converted);
        if (!c.full) {
            // The workers' road with the forms of U+FF01 to U+FF5E made once gives the same.
            char16_t forms[FullAsciiCount];
            // The forms are derived from this row's table, so its yen, won and row switches must
            // already be in place. Forms made from another table would disagree with the one
            // passed beside them.
            HalfWidthFormsOfFullAscii(table, forms);
            std::u16string viaForms(c.text.size() * 2 + 1, u'\uFFFF');
            bool formsChanged = false;
            viaForms.resize(size_t(ConvertHalfWidthWithForms(table, forms, viaForms.data(), c.text.data(),
                                                             int32_t(c.text.size()), formsChanged)));
            EXPECT_EQ(Hex(viaForms), Hex(c.converted));
            EXPECT_EQ(formsChanged, changed);
        }
        if (c.full) {
            // Joining and the plain loop agree where both apply.
            std::u16string joined(c.text.size() + 1, u'\0');
            bool joinedChanged = false;
            // Runs on rows without any mark too, so the joining path has to handle plain letters,
            // spaces and signs just as the general routine does. For the Null row it uses the
            // default copy, which must match what the null pointer gave.
            joined.resize(size_t(table.ComposeVoiced(joined.data(), c.text.data(), int32_t(c.text.size()), joinedChanged)));
            EXPECT_EQ(Hex(joined), Hex(c.converted));
        }
    }
    // The changed flag is only ever set.
    bool changed = true;
    std::u16string out(4, u'\0');
    // Hiragana has no other width, so one unit comes back and nothing changes, yet the flag that
    // was true stays true. A caller can thus pass one flag through several calls and learn whether
    // any of them changed something.
    EXPECT_EQ(ConvertHalfFullWidthKana(nullptr, out.data(), u"\u3042", 1, changed), 1);
    EXPECT_TRUE(changed);
    changed = false;
    // A negative length counts as no text: the result is 0 units and the flag is left alone.
    EXPECT_EQ(ConvertHalfFullWidthKana(nullptr, out.data(), u"a", -3, changed), 0);
    EXPECT_FALSE(changed);
}

// The half width of every unit under a table by its rule alone: a full-width form of
// U+0021 to U+007E whose row is on gives its ASCII character (the full-width backslash
// stays under the yen or won option), else the first pair with that full-width unit.
std::vector<std::u16string> HalfWidthOfEveryUnit(const CFullHalfCore& table)
{
    // Indexed by the unit itself. An empty string means that no rule has given a result yet, which
    // the last loop relies on.
    std::vector<std::u16string> of(0x10000);
    // Kept apart from the results because a pair may have no half-width unit. Such a pair still
    // counts as the first one for its unit, so a later pair cannot take its place.
    std::vector<bool> paired(0x10000);
    for (const FULL_HALF& pair : table.m_aSortFull)
        if (!paired[pair.wFull]) {
            paired[pair.wFull] = true;
            // A zero half-width unit means there is nothing to convert to; the entry stays empty
            // and ends up as the unit itself.
            if (pair.wHalf != 0) {
                of[pair.wFull] = std::u16string(1, pair.wHalf);
                if (pair.wMark != 0)
                    of[pair.wFull] += pair.wMark;
            }
        }
    // Runs after the pairs so that a row that is on overrides a pair for the same unit. The
    // distance is fixed: U+FF21 less 0xFEE0 is U+0041. A row that is off leaves whatever the pair
    // list gave.
    for (char16_t c = 0xFF01; c <= 0xFF5E; ++c)
        if (table.m_abRow[CFullHalfCore::AsciiRow(char16_t(c - 0xFEE0))] == 1)
            of[c] = std::u16string(1, c == 0xFF3C && ((table.m_bYen & 1) || (table.m_bWon & 1)) ? c : char16_t(c - 0xFEE0));
    // Has to come last: what is still empty here has neither a row nor a usable pair and maps to
    // itself.
    for (size_t c = 0; c < of.size(); ++c)
        if (of[c].empty())
            of[c] = std::u16string(1, char16_t(c));
    return of;
}

// For every table and every UTF-16 unit, alone, twice and around another letter: the
// workers' roads with the forms made once give what the table's own conversions give
// (half width also what the rule gives unit by unit), with the same changed flag.
TEST(ConvertWidthRoutines, TheFormsRoadsEqualTheTablesConversionsForEveryUnit)
{
    // Null is left out, since it stands for a missing pointer and TableOf gives it the same table
    // as Default.
    const ETable tables[] = {ETable::Default, ETable::Yen, ETable::Won, ETable::YenAndWon, ETable::LetterAOff,
                             ETable::Empty};
    for (const ETable which : tables) {
        SCOPED_TRACE(int(which));
        const CFullHalfCore table = TableOf(which);
        const std::vector<std::u16string> half = HalfWidthOfEveryUnit(table);
        char16_t halfForms[FullAsciiCount];
        HalfWidthFormsOfFullAscii(table, halfForms);
        char16_t fullForms[FullWidthAsciiCount];
        FullWidthAsciiForms(table, fullForms);
        // Ends the run once eight texts have failed, so a broken rule does not print tens of
        // thousands of lines. The limit is tested once per unit, so the three texts of the last
        // unit may take the total to ten.
        int failures = 0;
        // The counter is wider than 16 bits on purpose: a char16_t would wrap from 0xFFFF to 0 and
        // the loop would not end.
        for (unsigned u = 0; u <= 0xFFFF && failures < 8; ++u) {
            const char16_t c = char16_t(u);
            // The doubled unit exercises runs of one repeated unit, and the third text puts a unit
            // at both the start and the end with a letter between.
            for (const std::u16string& text : {std::u16string{c}, std::u16string{c, c}, std::u16string{c, u'a', c}}) {
                const int32_t n = int32_t(text.size());
                // Half width needs no context: each unit converts on its own, so the expected text
                // is the sum of the single results. Full width has no such sum because a letter
                // may join with the mark after it.
                std::u16string expected;
                for (const char16_t t : text)
                    expected += half[t];
                // Twice the length plus 64 is the bound that the span routines ask for, 70 units
                // for a text of three. The filler makes a unit that was counted but not written
                // visible.
                std::u16string viaForms(2 * text.size() + 64, u'\uFFFF'), plain(viaForms);
                bool formsChanged = false, plainChanged = false;
                viaForms.resize(size_t(ConvertHalfWidthWithForms(table, halfForms, viaForms.data(), text.data(), n, formsChanged)));
                plain.resize(size_t(table.ConvertWidth(plain.data(), text.data(), n, plainChanged)));

                // Full width does not grow the text, so the length plus 64 spare units is enough.
                std::u16string fullViaForms(text.size() + 64, u'\uFFFF'), composed(fullViaForms);
                bool fullFormsChanged = false, composedChanged = false;
                fullViaForms.resize(
                    size_t(ConvertFullWidthWithForms(table, fullForms, fullViaForms.data(), text.data(), n, fullFormsChanged)));
                composed.resize(size_t(table.ComposeVoiced(composed.data(), text.data(), n, composedChanged)));

                // The half-width results are held against the independent rule, the full-width
                // ones only against ComposeVoiced. An error shared by both full-width roads would
                // pass here; the model tests further down compare with the pair lists instead.
                const bool same = viaForms == expected && plain == expected && formsChanged == (expected != text) &&
                                  plainChanged == formsChanged && fullViaForms == composed &&
                                  fullFormsChanged == composedChanged;
                if (!same) {
                    ++failures;
                    ADD_FAILURE() << "text " << Hex(text) << ": half " << Hex(viaForms) << "/" << Hex(plain) << " want "
                                  << Hex(expected) << " changed " << formsChanged << "/" << plainChanged << "; full "
                                  << Hex(fullViaForms) << " want " << Hex(composed) << " changed " << fullFormsChanged
                                  << "/" << composedChanged;
                }
            }
        }
    }
}

// ---- Through the driver ----------------------------------------------------------------

// The two routines refuse a buffer below their bound (2n + 64) with 0x80070057 and write
// nothing, in every build; at the bound they convert.
TEST(ConvertWidthRoutines, ABufferBelowTheBoundIsRefused)
{
    using namespace ov::conv1;
    // Both routines share one signature, so a single loop can drive them through the pointer; the
    // id goes into the parameters' flags.
    struct CRow {
        const char* name;
        uint32_t id;
        ov::HRESULT (*span)(const CConvertParams&, const char16_t*, int32_t, int32_t, int32_t, CSpanBuf&, int32_t&);
        std::u16string line;
    };
    const CRow rows[] = {
        {"full_width", 2, &FullWidthSpan, u"ab\uFF76\uFF9Ecd"},
        {"half_width", 3, &HalfWidthSpan, u"\u30AC\u30D1\uFF21x"},  // grows: ga and pa split
    };
    for (const CRow& r : rows) {
        SCOPED_TRACE(r.name);
        CConvertParams params;
        params.m_nFlags = r.id;
        std::u16string line;
        for (int i = 0; i < 100; ++i)
            line += r.line;
        // The repeated lines have 600 units for full width and 400 for half width, so the bounds
        // are 1264 and 864.
        const int32_t n = int32_t(line.size());
        // The buffer keeps its slack beyond every request: the sizes are what it holds.
        for (const int64_t size : {int64_t(2) * n + 63, int64_t(n) + 64, int64_t(CSpanBuf::Slack)}) {
            // The three sizes are one unit short of the bound, enough only for a text that does
            // not grow, and the smallest buffer there is. For 600 units that is 1263, 664 and the
            // slack alone.
            SCOPED_TRACE(size);
            CSpanBuf out;
            out.GetBuf(size - CSpanBuf::Slack);
            // The refusal depends on the size the buffer holds, not on the size requested, so the
            // test stops if the two do not add up as expected.
            ASSERT_EQ(out.m_n, size);
            std::fill(out.m_p, out.m_p + out.m_n, u'\uFFFF');
            // A value that no count of units can have, so an output parameter that was written to
            // on refusal is noticed.
            int32_t u = -7;
            EXPECT_EQ(r.span(params, line.data(), n, 0, n, out, u), ov::HRESULT(0x80070057u));
            EXPECT_EQ(u, -7);
            EXPECT_TRUE(std::all_of(out.m_p, out.m_p + out.m_n, [](char16_t c) { return c == u'\uFFFF'; }));
        }
        // A fresh buffer of exactly 2n + 64 units, one more than the largest size refused above,
        // fixes the limit from both sides.
        CSpanBuf out;
        out.GetBuf(int64_t(2) * n + 64 - CSpanBuf::Slack);
        int32_t u = -7;
        // Here 1 goes with converted text. ConvertAll below works the other way round: it gives 0
        // when lines changed and 1 when none did.
        EXPECT_EQ(r.span(params, line.data(), n, 0, n, out, u), 1);
        EXPECT_GT(u, 0);
    }
}

TEST(ConvertWidth, WholeLinesSelectionsAndCells)
{
    // Declared outside the loop so that it outlives each document that holds the number of a mode
    // added to it.
    CModeScope modes;
    for (EStore store : {EStore::Memory, EStore::TempFile, EStore::Utf8, EStore::Utf16Le}) {
        SCOPED_TRACE(StoreName(store));
        // Whole lines: a line that is already in the width is not counted.
        CConvertDoc d;
        // The lines are one to convert, one already in full width and one in hiragana that has no
        // other width, so full width counts a single line.
        ASSERT_TRUE(d.Fill(store, {u"ab \uFF76\uFF9E", u"\uFF41\uFF42", u"\u3042"}));
        long changed = 0;
        EXPECT_EQ(d.ConvertAll(2, changed), 0);
        EXPECT_EQ(d.Lines(), (std::vector<std::u16string>{u"\uFF41\uFF42\u3000\u30AC", u"\uFF41\uFF42", u"\u3042"}));
        EXPECT_EQ(changed, 1);
        EXPECT_EQ(d.ConvertAll(3, changed = 0), 0);
        EXPECT_EQ(d.Lines(), (std::vector<std::u16string>{u"ab \uFF76\uFF9E", u"ab", u"\u3042"}));
        EXPECT_EQ(changed, 2);
        // With every line already in half width, the same call gives 1 and counts nothing.
        EXPECT_EQ(d.ConvertAll(3, changed = 0), 1);
        EXPECT_EQ(changed, 0);

        // Selections: a growing span moves its end and a caret at its end; a span ending
        // after a letter whose mark lies outside converts the letter alone.
        CConvertDoc s;
        ASSERT_TRUE(s.Fill(store, {u"x\u30AC\u30D1y", u"\uFF76\uFF9E", u"\uFF8A\uFF9Fz"}));
        // The arguments are line, start, end and caret. Columns 1 to 3 hold two voiced letters
        // that split into four units, so end and caret both move from 3 to 1 + 4 = 5, while x and
        // y outside the span stay.
        std::vector<CSel> half{OneLineSel(0, 1, 3, 3)};
        CPointU end{0, 0};
        EXPECT_EQ(s.Convert(3, {0, 0}, end, changed = 0, &half), 0);
        EXPECT_EQ(s.doc.TextOf(0), u"x\uFF76\uFF9E\uFF8A\uFF9Fy");
        EXPECT_EQ(half[0].m_nEndPos, 5);
        EXPECT_EQ(half[0].m_nCaretPos, 5);
        std::vector<CSel> full{OneLineSel(2, 0, 3, 0), OneLineSel(1, 0, 1, 1)};
        end = {0, 2};
        EXPECT_EQ(s.Convert(2, {0, 0}, end, changed = 0, &full), 0);
        EXPECT_EQ(s.Lines(),
                  (std::vector<std::u16string>{u"x\uFF76\uFF9E\uFF8A\uFF9Fy", u"\u30AB\uFF9E", u"\u30D1\uFF5A"}));
        EXPECT_EQ(full[0].m_nEndPos, 2);
        EXPECT_EQ(full[0].m_nCaretPos, 0);
        EXPECT_EQ(full[1].m_nEndPos, 1);
        EXPECT_EQ(changed, 2);

        // Cells 1 to 2 of a comma mode.
        CConvertDoc c;
        ASSERT_TRUE(c.Fill(store, {u"a,b,\u30AC,d", u"e"}));
        c.doc.m_nCsvMode = modes.AddMode(TestMode(u",", false, false, false));
        end = {0, 1};
        // Cells count from 0, so 1 to 2 means b and the voiced letter. The letter b is already in
        // half width and only the other cell changes.
        EXPECT_EQ(c.Convert(3, {0, 0}, end, changed = 0, nullptr, 1, 2), 0);
        EXPECT_EQ(c.doc.TextOf(0), u"a,b,\uFF76\uFF9E,d");
        // Now both cells change and the second shrinks back to one unit, while cells 0 and 3 stay
        // as they were.
        EXPECT_EQ(c.Convert(2, {0, 0}, end, changed = 0, nullptr, 1, 2), 0);
        // The separator between the cells stays.
        EXPECT_EQ(c.doc.TextOf(0), u"a,\uFF42,\u30AC,d");
        EXPECT_TRUE(c.doc.VerifyAllValidPtr());
    }
}

TEST(ConvertWidth, TheTableGivenWins)
{
    CConvertDoc d;
    ASSERT_TRUE(d.Fill(EStore::Memory, {u"A\\b"}));
    const CFullHalfCore table = TableOf(ETable::LetterAOff);
    CFullHalfCore yen = TableOf(ETable::Yen);
    CPointU end{3, 0};
    long changed = 0;
    // The default table would turn A into U+FF21; with its row off in the table given, A stays
    // while the backslash and b convert.
    EXPECT_EQ(d.doc.DoConvert1(nullptr, {0, 0}, end, 2, nullptr, &table, &changed, {-1, -1}, {-1, -1}, nullptr,
                               nullptr, 0, nullptr),
              0);
    EXPECT_EQ(d.doc.TextOf(0), u"A\uFF3C\uFF42");
    // The yen table keeps the full-width backslash, where the default would give a plain one. The
    // text is still three units long, so the same end serves both calls.
    EXPECT_EQ(d.doc.DoConvert1(nullptr, {0, 0}, end, 3, nullptr, &yen, &changed, {-1, -1}, {-1, -1}, nullptr,
                               nullptr, 0, nullptr),
              0);
    EXPECT_EQ(d.doc.TextOf(0), u"A\uFF3Cb");
}

// ---- Model check -------------------------------------------------------------------------

/// The default table's conversions from the pair lists alone, by linear search: the ASCII
/// graphic characters but the apostrophe and the quotation mark by their distance.
std::u16string RefWidth(bool full, const std::u16string& span)
{
    // The apostrophe and the quotation mark are left out because they pair with the curly quotes:
    // the apostrophe becomes U+2019, not U+FF07. They fall through to the list search.
    auto asciiRow = [](char16_t c) { return c >= 0x21 && c <= 0x7E && c != u'\'' && c != u'"'; };
    std::u16string out;
    for (size_t i = 0; i < span.size(); ++i) {
        const char16_t c = span[i];
        if (full) {
            // A letter with its mark is tried before the letter alone; otherwise U+FF76 U+FF9E
            // would come out as U+30AB and a separate mark instead of U+30AC.
            if (i + 1 < span.size()) {
                const auto joined = std::find_if(std::begin(g_aSortHalf), std::end(g_aSortHalf), [&](const FULL_HALF& r) {
                    return r.wHalf == c && r.wMark == span[i + 1];
                });
                if (joined != std::end(g_aSortHalf)) {
                    out += joined->wFull;
                    // The mark is used up by the joined letter, so it must not be converted a
                    // second time.
                    ++i;
                    continue;
                }
            }
            if (asciiRow(c)) {
                out += char16_t(c + 0xFEE0);
                continue;
            }
            // What is left are single units, such as the space, which becomes U+3000, a katakana
            // letter or a mark without a partner. A unit missing from the list stays itself.
            const auto one = std::find_if(std::begin(g_aSortHalf1), std::end(g_aSortHalf1),
                                          [&](const FULL_HALF1& r) { return r.wHalf == c; });
            out += one != std::end(g_aSortHalf1) ? one->wFull : c;
        } else {
            // U+FF07 and U+FF02 fail this test, since less 0xFEE0 they are the two quotes, and go
            // on to the pair list.
            if (c >= 0xFF01 && c <= 0xFF5E && asciiRow(char16_t(c - 0xFEE0))) {
                out += char16_t(c - 0xFEE0);
                continue;
            }
            const auto pair = std::find_if(std::begin(g_aSortFull), std::end(g_aSortFull),
                                           [&](const FULL_HALF& r) { return r.wFull == c; });
            if (pair == std::end(g_aSortFull)) {
                out += c;
                continue;
            }
            // The letter first, then its mark if it has one: U+30D1 gives U+FF8A U+FF9F.
            out += pair->wHalf;
            if (pair->wMark)
                out += pair->wMark;
        }
    }
    return out;
}

/// Seeded lines: ASCII, full-width forms, katakana of both widths with their marks,
/// hiragana, signs, a surrogate pair, comma-separated cells (Latin-1 only for a Latin-1 file).
std::vector<std::u16string> SeededWidthLines(std::mt19937& rng, int count, bool latin1)
{
    // Both word lists must keep eight entries, as the index below is drawn from 0 to 7 for either
    // of them.
    static const char16_t* const Words[] = {u"Abc'9", u"\uFF21\uFF42\uFF0C", u"\uFF76\uFF9E\uFF8A\uFF9F",
                                            u"\u30AC\u30D1\u30A2", u"\uFF9E\u3042", u"\u00A5\uFFE5\\",
                                            u"a\U0001F600\u3000", u"\u2019\u201D\uFF07"};
    static const char16_t* const Latin[] = {u"Abc'9", u"x\"y", u"\u00A5\u00A2", u"\\ ~", u"\u00E9t\u00E9",
                                            u"QQ", u"{}", u"\u00AC\u00AF"};
    const char16_t* const* table = latin1 ? Latin : Words;
    std::vector<std::u16string> lines;
    for (int i = 0; i < count; ++i) {
        std::u16string line;
        // Zero to five words, so empty lines turn up as well.
        const int words = int(rng() % 6);
        for (int w = 0; w < words; ++w) {
            if (w)
                line += rng() % 3 == 0 ? u',' : u' ';
            line += table[rng() % 8];
        }
        lines.push_back(line);
    }
    return lines;
}

TEST(ConvertWidthModel, EveryStorageAndScopeAgainstThePairLists)
{
    // A fixed seed repeats the same texts on each run. The generator is carried on through all
    // combinations, so each one gets lines of its own; adding or removing a draw changes every
    // text after it.
    std::mt19937 rng(2203);
    for (EStore store : AllStores) {
        for (EModelScope scope : ModelScopes) {
            for (const uint32_t id : {2u, 3u}) {
                SCOPED_TRACE(std::string(StoreName(store)) + " scope " + std::to_string(int(scope)) + " id " +
                             std::to_string(id));
                // The reference gives no value when the span would stay the same, which keeps
                // "nothing to change" apart from a converted text.
                const FRefSpan ref = [id](const std::u16string& span) -> std::optional<std::u16string> {
                    std::u16string out = RefWidth(id == 2, span);
                    return out == span ? std::nullopt : std::optional<std::u16string>(out);
                };
                CheckSpanModel(store, SeededWidthLines(rng, 60, store == EStore::Latin1), scope, id, ref, rng);
            }
        }
    }
}

TEST(ConvertWidthModel, HalfWidthOfFullWidthGivesTheAsciiTextBack)
{
    std::mt19937 rng(3);
    for (EStore store : {EStore::Memory, EStore::Utf8, EStore::Latin1}) {
        SCOPED_TRACE(StoreName(store));
        std::vector<std::u16string> lines;
        for (int i = 0; i < 80; ++i) {
            std::u16string line;
            // Draws the length once, 0 to 39, then characters from 0x20 to 0x7E, the space and all
            // the ASCII graphic characters.
            for (int k = int(rng() % 40); k > 0; --k)
                line += char16_t(0x20 + rng() % 95);
            lines.push_back(line);
        }
        CConvertDoc d;
        ASSERT_TRUE(d.Fill(store, lines));
        d.doc.m_nConvertSlotsForTest = 4;
        d.doc.m_nConvertMinItemsForTest = 2;
        long changed = 0;
        ASSERT_GE(d.ConvertAll(2, changed), 0);
        for (const std::u16string& line : d.Lines())
            EXPECT_TRUE(std::none_of(line.begin(), line.end(), [](char16_t c) { return c >= 0x21 && c <= 0x7E; }));
        ASSERT_GE(d.ConvertAll(3, changed), 0);
        // The text comes back because every character drawn has a way there and back: a backslash
        // through U+FF3C, an apostrophe through U+2019, a space through U+3000. Text that began
        // with full-width letters would not return to its old form.
        EXPECT_EQ(d.Lines(), lines);
    }
}

TEST(ConvertWidthModel, OneLineStepEqualsTheWorkers)
{
    std::mt19937 rng(41);
    for (const uint32_t id : {2u, 3u}) {
        for (int i = 0; i < 40; ++i) {
            // A seeded line may be empty; the leading sign keeps the length at one or more, so the
            // remainder taken below does not divide by zero.
            const std::u16string line = u"#" + SeededWidthLines(rng, 1, false)[0];
            const int32_t n = int32_t(line.size());
            // The start lies between 1 and n, so the leading sign stays outside the range, and the
            // end lies between the start and n. Empty ranges occur, as do ranges that part a
            // letter from its mark: with n = 5 and a = 5, b can only be 5.
            const int32_t a = 1 + int32_t(rng() % uint32_t(n));
            const int32_t b = a + int32_t(rng() % uint32_t(n - a + 1));
            SCOPED_TRACE(Hex(line) + " " + std::to_string(a) + ".." + std::to_string(b));
            CheckOneLineStepEqualsTheWorkers(id, line, a, b);
        }
    }
}

TEST(ConvertWidthModel, ParallelEqualsSerial)
{
    std::mt19937 rng(12);
    CheckParallelEqualsSerial(SeededWidthLines(rng, 400, false), {EStore::Memory, EStore::TempFile, EStore::Utf8},
                              {2u, 3u});
}

// ---- The replacement template's width modes ------------------------------------------------

struct CRegexDeleter {
    // Lets the unique_ptr hand the pattern back through the host function that belongs to
    // NewRegexHost, also when an assertion leaves the test early.
    void operator()(CRegex* r) const { DeleteRegexHost(r); }
};

TEST(ConvertWidth, TemplateModesGiveWhatTheConversionsGive)
{
    const std::u16string texts[] = {u"Ab1 '\"\\", u"\uFF76\uFF9E\uFF8A\uFF9F\uFF71\uFF9E", u"\uFF9E",
                                    u"\u30AC\u30D1 \u3000\uFF21\uFF0C", u"\u00A5\uFFE5\u2190\uFFE9", u"\u3042\U0001F600"};
    for (const std::u16string& text : texts) {
        for (const uint32_t id : {2u, 3u}) {
            SCOPED_TRACE(Hex(text) + " id " + std::to_string(id));
            // None of the texts holds a line break, so ".+" matches the whole text and $0 in the
            // template stands for all of it.
            std::unique_ptr<CRegex, CRegexDeleter> regex(
                NewRegexHost(ovFindReplaceCase | ovExFindRegexOnigmo, u".+", nullptr, false));
            ASSERT_TRUE(regex);
            const char16_t* first = text.data();
            // The search has to succeed before the expansion, which takes $0 from the match left
            // in the pattern.
            ASSERT_TRUE(ov::RegexSearch(*regex, first, first + text.size(), first, false));
            CReplaceContext context;
            // The template gets its table through the context, while ConvertAll is given none. The
            // results agree only as long as both sides work with the same pairs.
            context.m_pFullHalf = HostFullHalf();
            std::u16string expanded;
            ASSERT_TRUE(
                ExpandReplaceString(expanded, regex.get(), id == 2 ? u"\\F$0" : u"\\H$0", false, nullptr, &context));
            CConvertDoc d;
            ASSERT_TRUE(d.Fill(EStore::Memory, {text}));
            long changed = 0;
            // Accepts 1 as well as 0, because a text already in the width wanted, such as the
            // hiragana with the surrogate pair, leaves nothing to change.
            ASSERT_GE(d.ConvertAll(id, changed), 0);
            EXPECT_EQ(Hex(expanded), Hex(d.doc.TextOf(0)));
        }
    }
}

}  // namespace
