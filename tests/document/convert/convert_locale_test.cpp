// The case conversions by the rules of a locale (ids 9, 10 and 11) on the workers of every
// storage and scope: their edge cases as a table, the lengths that change, a seeded model
// check against ICU, the one-line step against the workers, and parallel against serial.

#include "core/runtime/kernels/scalar/scalar_kernels.h"
#include "tests/document/convert/convert_model.h"

#include <gtest/gtest.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace convert_test;

// Each row runs down two paths: a range over the whole first line of a two-line document, then a
// range inside a single line that starts at column 1. Both have to give the same text and status.
TEST(ConvertLocaleCase, Cases)
{
    // Ids are 9 for lower case, 10 for upper case and 11 for capitalized words. A row with equal
    // text and converted expects no change: status 1 and a count of 0.
    struct CCase {
        const char* name;
        uint32_t id;
        const char16_t* locale;
        std::u16string text, converted;
    };
    // The name rows fix how a locale is chosen: two letters in either case, then the end of the
    // name, "-" or "_". So "TR" and "tr_TR" turn i into U+0130, while "tra", "t" and the empty
    // name give a plain I. The choice also decides length: U+00DF becomes SS under "tr" but stays
    // one unit under "ltx", where the mapping is one to one.
    const CCase cases[] = {
        {"upper_tr", 10, u"tr-TR", u"istanbul izmir", u"\u0130STANBUL \u0130ZM\u0130R"},
        {"lower_tr", 9, u"tr-TR", u"ISPARTA", u"\u0131sparta"},
        {"upper_en_as_id_1", 10, u"en-US", u"istanbul", u"ISTANBUL"},
        {"lower_en_as_id_0", 9, u"en-US", u"ISPARTA", u"isparta"},
        {"name_TR", 10, u"TR", u"i", u"\u0130"},
        {"name_tr", 10, u"tr", u"i", u"\u0130"},
        {"name_tr_underscore", 10, u"tr_TR", u"i", u"\u0130"},
        {"name_AZ_Latn_AZ", 10, u"AZ-Latn-AZ", u"i", u"\u0130"},
        {"name_tra", 10, u"tra", u"i", u"I"},
        {"name_t", 10, u"t", u"i", u"I"},
        {"name_empty", 10, u"", u"i", u"I"},
        {"name_az_AZ_lower", 9, u"az_AZ", u"I\u0130", u"\u0131i"},
        {"name_lt_LT", 9, u"lt-LT", u"\u00CC", u"i\u0307\u0300"},
        {"name_de_DE_as_id_0", 9, u"de-DE", u"I\u00CC", u"i\u00EC"},
        {"name_of_an_other_language_as_id_1", 10, u"ltx", u"i\u00DF", u"I\u00DF"},
        {"already_upper", 10, u"tr-TR", u"\u0130I", u"\u0130I"},
        {"already_lower", 9, u"tr-TR", u"\u0131i", u"\u0131i"},
        // Mended: mappings that change the length keep every unit of their result (they
        // used to be cut or padded to the span's length).
        {"lower_lt_adds_a_dot_mended", 9, u"lt-LT", u"\u00CCx", u"i\u0307\u0300x"},
        {"lower_tr_dotted_capital_mended", 9, u"tr", u"I\u0307s", u"is"},
        {"upper_sharp_s_in_tr_mended", 10, u"tr", u"stra\u00DFe", u"STRASSE"},
        {"capitalize_words", 11, u"tr-TR", u"hELLO wORLD", u"Hello World"},
        {"capitalize_tr_initial", 11, u"tr-TR", u"izmir", u"\u0130zmir"},
        {"capitalize_parenthesis", 11, u"en-US", u"(abc) def", u"(Abc) Def"},
        {"capitalize_inside_words", 11, u"en-US", u"o-neil foo.bar", u"O-neil Foo.bar"},
        {"capitalize_digit", 11, u"en-US", u"3rd place", u"3rd Place"},
        {"capitalize_tab", 11, u"en-US", u"a\tb", u"A\tB"},
        {"capitalize_two_spaces", 11, u"tr-TR", u"  hello", u"  Hello"},
        {"capitalize_digit_inside", 11, u"en-US", u"x1y z", u"X1y Z"},
        {"capitalize_all_upper", 11, u"en-US", u"ABC", u"Abc"},
        {"capitalize_apostrophe", 11, u"en-US", u"DON'T stop", u"Don't Stop"},
        {"capitalize_hyphen", 11, u"en-US", u"hello-world", u"Hello-world"},
        {"capitalize_brackets", 11, u"tr", u"(hello world)", u"(Hello World)"},
        // The initial keeps one unit: the two-unit upper case of U+00DF does not fit.
        {"capitalize_sharp_s_initial_stays", 11, u"tr-TR", u"\u00DFa b", u"\u00DFa B"},
        {"capitalize_lt_lowering_that_grows", 11, u"lt", u"\u00CCA", u"\u00CCa"},
    };
    for (EStore store : {EStore::Memory, EStore::Utf16Le, EStore::TempFile}) {
        for (const CCase& c : cases) {
            SCOPED_TRACE(std::string(StoreName(store)) + " " + c.name);
            const bool changes = c.text != c.converted;
            CConvertDoc d;
            ASSERT_TRUE(d.Fill(store, {c.text, u"1"}));
            CPointU end{0, 1};
            long changed = 0;
            EXPECT_EQ(d.Convert(c.id, {0, 0}, end, changed, nullptr, -1, -1, c.locale), changes ? 0 : 1);
            EXPECT_EQ(d.doc.TextOf(0), c.converted);
            // The count goes by converted line, not by letter: "istanbul izmir" changes in every
            // letter and still counts 1.
            EXPECT_EQ(changed, changes ? 1 : 0);
            // The one-line step over a part after column 0 gives the same.
            CConvertDoc p;
            // The "#" has no case and lies outside the range, so it must come back untouched. It
            // also moves the start off column 0, which the one-line step needs.
            ASSERT_TRUE(p.Fill(store, {u"#" + c.text}));
            CPointU pend{int64_t(c.text.size()) + 1, 0};
            EXPECT_EQ(p.Convert(c.id, {1, 0}, pend, changed, nullptr, -1, -1, c.locale), changes ? 0 : 1);
            EXPECT_EQ(p.doc.TextOf(0), u"#" + c.converted);
            // The end passed in moves with the result. For U+00CC and x under "lt-LT" it goes in
            // as 3 and comes back as 5, since two units became four; for I, U+0307, s under "tr"
            // it goes from 4 to 3.
            EXPECT_EQ(pend.x, int64_t((changes ? c.converted : c.text).size()) + 1);
        }
    }
}

// The start of a selection counts as the start of a word even when a letter stands just before it,
// and text outside the selection keeps its case.
TEST(ConvertLocaleCase, ASelectionInsideAWordStartsOne)
{
    CConvertDoc d;
    ASSERT_TRUE(d.Fill(EStore::Memory, {u"hello", u"\u00CCa"}));
    std::vector<CSel> sels{OneLineSel(1, 0, 1, 1), OneLineSel(0, 2, 5, 5)};
    CPointU end{0, 1};
    long changed = 0;
    EXPECT_EQ(d.Convert(11, {0, 0}, end, changed, &sels, -1, -1, u"en"), 0);
    EXPECT_EQ(d.doc.TextOf(0), u"heLlo");
    // «llo wor» selected inside «hello world»: each of its words starts.
    CConvertDoc w;
    ASSERT_TRUE(w.Fill(EStore::Memory, {u"hello world"}));
    std::vector<CSel> inside{OneLineSel(0, 2, 9, 9)};
    CPointU wend{0, 0};
    EXPECT_EQ(w.Convert(11, {0, 0}, wend, changed, &inside, -1, -1, u"tr-TR"), 0);
    EXPECT_EQ(w.doc.TextOf(0), u"heLlo World");
    // Capitalizing swapped one unit for one here, so the end stays where it was.
    EXPECT_EQ(inside[0].m_nEndPos, 9);
    // A selection whose text grows moves its end and caret.
    EXPECT_EQ(d.Convert(9, {0, 0}, end, changed, &sels, -1, -1, u"lt"), 0);
    EXPECT_EQ(d.doc.TextOf(1), u"i\u0307\u0300a");
    // U+00CC became three units, so the end and the caret that stood on it both go from 1 to 3.
    // The "a" after the selection only shifts right.
    EXPECT_EQ(sels[0].m_nEndPos, 3);
    EXPECT_EQ(sels[0].m_nCaretPos, 3);
}

// ---- Model check against ICU --------------------------------------------------------------

/// The case mapping of a span: ICU's with the language for Turkish, Azerbaijani and
/// Lithuanian names, the simple one-to-one kernels for every other.
std::u16string RefLocaleCase(uint32_t id, const std::u16string& locale, const std::u16string& span)
{
    std::string lang;
    // Setting bit 0x20 lowers an ASCII letter, as 'T' (0x54) to 't' (0x74). The min keeps names of
    // no or one unit from being read past their end.
    for (size_t i = 0; i < std::min<size_t>(2, locale.size()); ++i)
        lang += char(locale[i] | 0x20);  // the names are matched without regard to case
    // The length is tested before the third unit is read. "tr" and "tr-TR" pass; "tra" fails on
    // its third unit and falls through to the kernels.
    const bool named = locale.size() == 2 || (locale.size() > 2 && (locale[2] == u'-' || locale[2] == u'_'));
    if (named && (lang == "tr" || lang == "az" || lang == "lt")) {
        icu::UnicodeString s(reinterpret_cast<const UChar*>(span.data()), int32_t(span.size()));
        if (id == 9)
            s.toLower(icu::Locale(lang.c_str()));
        else
            s.toUpper(icu::Locale(lang.c_str()));
        // The length is passed because the buffer need not end in a null, and the copy is made
        // before s goes away.
        return std::u16string(reinterpret_cast<const char16_t*>(s.getBuffer()), size_t(s.length()));
    }
    // The kernels write one unit for each unit read, so out needs its full size first and this
    // branch never changes a length.
    std::u16string out(span.size(), u'\0');
    (id == 9 ? ov::scalar::MakeLowerFast : ov::scalar::MakeUpperFast)(span.data(), out.data(), long(span.size()));
    return out;
}

/// Seeded lines: Latin with accents, Turkish letters, Greek, katakana, a surrogate pair,
/// combining marks, comma-separated cells (Latin-1 letters only for a Latin-1 file).
std::vector<std::u16string> SeededLines(std::mt19937& rng, int count, bool latin1)
{
    // Both tables must keep eight entries, as the pick below is taken modulo 8.
    static const char16_t* const Words[] = {u"Istanbul", u"\u0130zm\u0131r", u"\u00c7A\u011eRI", u"\u039a\u03b1\u03bb\u03ac",
                                            u"\u30ab\u30bf", u"a\U00010428B", u"I\u0307x\u00cc", u"stra\u00dfe"};
    static const char16_t* const Latin[] = {u"Istanbul", u"IZMIR", u"\u00c7ay", u"\u00cc\u00cd",
                                            u"d\u00e9j\u00e0", u"x", u"stra\u00dfe", u"iI"};
    const char16_t* const* table = latin1 ? Latin : Words;
    std::vector<std::u16string> lines;
    for (int i = 0; i < count; ++i) {
        std::u16string line;
        // Zero to five words, so empty lines turn up too.
        const int words = int(rng() % 6);
        for (int w = 0; w < words; ++w) {
            // Separators go between words only. About one in three is a comma; a line that gets
            // none has no cell 1 and must come through the Cells scope unchanged.
            if (w)
                line += rng() % 3 == 0 ? u',' : u' ';
            line += table[rng() % 8];
        }
        lines.push_back(line);
    }
    return lines;
}

TEST(ConvertLocaleModel, EveryStorageScopeAndLocaleAgainstIcu)
{
    const std::u16string locales[] = {u"tr-TR", u"lt", u"AZ", u"en-US"};
    // One generator feeds the locale, the lines and the selections in turn, so an added or dropped
    // draw changes all the cases after it.
    std::mt19937 rng(176);
    for (EStore store : AllStores) {
        for (EModelScope scope : ModelScopes) {
            // Id 11 cannot join this loop: RefLocaleCase upper-cases for any id other than 9.
            for (uint32_t id : {9u, 10u}) {
                const std::u16string& locale = locales[rng() % 4];
                SCOPED_TRACE(std::string(StoreName(store)) + " scope " + std::to_string(int(scope)) + " id " +
                             std::to_string(id) + " " + std::string(locale.begin(), locale.end()));
                // An unchanged span has to come back as nothing, because the model counts every
                // returned text as a change and expects status 1 when there is none.
                const FRefSpan ref = [id, &locale](const std::u16string& span) -> std::optional<std::u16string> {
                    std::u16string out = RefLocaleCase(id, locale, span);
                    return out == span ? std::nullopt : std::optional<std::u16string>(out);
                };
                CheckSpanModel(store, SeededLines(rng, 60, store == EStore::Latin1), scope, id, ref, rng,
                               locale.c_str());
            }
        }
    }
}

TEST(ConvertLocaleModel, OneLineStepEqualsTheWorkers)
{
    std::mt19937 rng(211);
    for (const char16_t* locale : {u"tr-TR", u"lt", u"en"}) {
        for (const uint32_t id : {9u, 10u, 11u}) {
            for (int i = 0; i < 30; ++i) {
                // The "#" keeps n at 1 or more even when the seeded line is empty, so the modulo
                // below never divides by zero.
                const std::u16string line = u"#" + SeededLines(rng, 1, false)[0];
                const int32_t n = int32_t(line.size());
                const int32_t a = 1 + int32_t(rng() % uint32_t(n));
                // With n = 9, a falls in 1..9 and b in a..9. Empty spans occur, and a cut may
                // split a surrogate pair or part a letter from its combining mark; both paths must
                // then still agree.
                const int32_t b = a + int32_t(rng() % uint32_t(n - a + 1));
                SCOPED_TRACE("id " + std::to_string(id) + " " + std::to_string(a) + ".." + std::to_string(b));
                CheckOneLineStepEqualsTheWorkers(id, line, a, b, locale);
            }
        }
    }
}

TEST(ConvertLocaleModel, ParallelEqualsSerial)
{
    std::mt19937 rng(9);
    // Runs are compared only with the one-worker run, so id 11 needs no reference here. Every run
    // must also report status 0, so the lines have to hold something for each id to change.
    CheckParallelEqualsSerial(SeededLines(rng, 400, false), {EStore::Memory, EStore::TempFile, EStore::Utf8},
                              {9u, 10u, 11u}, u"tr-TR");
}

}  // namespace
