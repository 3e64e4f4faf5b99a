// The tokenizer roots of the four colouring-attribute modes: tables of edge cases (each row
// is also checked against the reference tokenizer), and a differential test of 200,000
// seeded lines built from the delimiters of the fixtures against the reference, in every
// mode, quote set, start attribute and variant.

#include "core/document/colour/scan_attr.h"
#include "tests/document/colour/scan_attr_reference.h"
#include "tests/document/colour/scan_attr_support.h"
#include "tests/support/document/test_doc.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using namespace scantest;

// Maps a mode to the function under test. Values above 3 go to the default root, the same rule by
// which reference::Scan turns them into mode 0, so both sides agree on any mode.
PFN_SCAN_ATTR RootOf(int mode)
{
    switch (mode) {
    case 1: return &ov::ScanAttrMode1;
    case 2: return &ov::ScanAttrMode2;
    case 3: return &ov::ScanAttrMode3;
    default: return &ov::ScanAttrModeDefault;
    }
}

enum EConfig {
    Html1,        // mode 1: HTML with VBScript, JavaScript, CSS and a JavaScript server kind
    Cpp0,         // "//", "/* */", both quotes, backslash
    Single0,      // as Cpp0 with single quotes only
    Long0,        // a block-comment begin of 16 units
    Rem0,         // line comment "REM" only
    Php2,         // mode 2: "<?" "?>" around PHP, HTML in kind 0
    Php2NoTags,   // mode 2 without a loader for kind 0
    Php2Long,     // mode 2 with script begin "<?php"
    Md3,          // Markdown with a JavaScript code-block kind
    LcInBegin0,   // line comment "//", block comment "//*"
    OneUnitTag0,  // block comment "<" ">" with tag characters "<" ">"
    ConfigCount
};

// Builds a fresh configuration on each call, which the caller owns and may change without touching
// other tests. A value without a case gives null.
std::unique_ptr<CConfigCore> Make(EConfig config)
{
    // Kind 6 is listed here because a mode 1 configuration keeps its own delimiters, the HTML
    // ones, in slot 0, and the server code needs a set of its own.
    const std::vector<std::pair<int, Delims>> html = {{1, VbScript}, {2, JavaScript}, {3, JavaScript},
                                                      {4, Css},      {5, JavaScript}, {6, JavaScript}};
    // Kind 6 is absent: for mode 2 MakeConfig puts the configuration's own delimiters into
    // SpecialSlot, and kind 0 has to be supplied as HTML. The vector is not const because
    // Php2NoTags removes an entry.
    std::vector<std::pair<int, Delims>> php = {{0, Html}, {1, VbScript}, {2, JavaScript},
                                               {3, JavaScript}, {4, Css}, {5, JavaScript}};
    const Delims phpOwn{.lc1 = u"//", .lc2 = u"#", .begin = u"/*", .end = u"*/", .esc = u'\\', .quotes = 3,
                        .scriptBegin = u"<?", .scriptEnd = u"?>"};
    switch (config) {
    case Html1: return MakeConfig(1, Html, html);
    case Cpp0: return MakeConfig(0, JavaScript);
    case Single0: return MakeConfig(0, {.lc1 = u"//", .begin = u"/*", .end = u"*/", .esc = u'\\', .quotes = 1});
    case Long0: return MakeConfig(0, {.begin = u"/*aaaaaaaaaaaaaa", .end = u"*/", .quotes = 3});
    case Rem0: return MakeConfig(0, {.lc1 = u"REM"});
    case Php2: return MakeConfig(2, phpOwn, php);
    // Drops the first entry, so {0, Html} must stay at the front of the list. Slot 0 then has no
    // tag characters or comment delimiters, and "<c>" in its text opens nothing.
    case Php2NoTags: php.erase(php.begin()); return MakeConfig(2, phpOwn, php);
    case Php2Long: {
        // Copies the shared set and changes only the begin, which makes the resume point move from
        // 2 to 5 units behind the start of the script.
        Delims own = phpOwn;
        own.scriptBegin = u"<?php";
        return MakeConfig(2, own, php);
    }
    case Md3: return MakeConfig(3, Html, {{1, JavaScript}});
    case LcInBegin0: return MakeConfig(0, {.lc1 = u"//", .begin = u"//*", .end = u"*/", .quotes = 3});
    // A one-unit begin equal to the tag character cannot wait for the tag test, where the tag
    // would compete with it: "a<b" has to give 0x10, not 0x80.
    case OneUnitTag0: return MakeConfig(0, {.begin = u"<", .end = u">", .tagLeft = u'<', .tagRight = u'>'});
    default: return nullptr;
    }
}

// One row of the tables below: a line, the state it starts in and the full trace expected from it.
// The two flags come last with defaults, so that most rows can leave them out.
struct Case {
    const char* name;
    int mode;
    EConfig config;
    // The state carried into the line: kind in the low three bits, 0x10 comment, 0x20 and 0x40
    // strings, 0x80 tag. So 0x82 is a tag inside kind 2.
    uint8_t attr;
    const char16_t* line;
    const char* want;
    bool grep = false;
    // Used mostly for script elements, whose attributes are scanned as text of the new kind and
    // would add transitions that are not the point of the row.
    bool firstOnly = false;  // only the first call is compared
};

// Cuts at the first blank, which Trace puts between calls. With a single call find returns npos
// and substr keeps the whole trace.
std::string FirstCall(const std::string& trace)
{
    return trace.substr(0, trace.find(' '));
}

// Needs no state of its own; it only ties the Case parameter to the test, so the four tables can
// share one body.
class CScanAttrCase : public ::testing::TestWithParam<Case> {};

TEST_P(CScanAttrCase, TraceOfTheLine)
{
    const Case& k = GetParam();
    const std::unique_ptr<CConfigCore> config = Make(k.config);
    // A new document for each row, so neither the find-in-files flag nor a stored server script
    // kind can leak from one row into the next.
    CTestDoc doc;
    doc.m_bGrepOutput = k.grep;
    const PFN_SCAN_ATTR root = RootOf(k.mode);
    // Trace hands the same attribute variable to each call by reference, so the state left by one
    // call is the input of the next, as it would be along a real line.
    const std::string got = Trace(
        [&](const char16_t* p, uint8_t& a, const char16_t** run, const char16_t** end) {
            return root(&doc, p, a, run, end, config.get());
        },
        k.attr, k.line);
    // Passes grep as an argument, where the root reads it from the document; the two must be given
    // the same value or the traces drift apart.
    const std::string ref = Trace(
        [&](const char16_t* p, uint8_t& a, const char16_t** run, const char16_t** end) {
            return reference::Scan(k.mode, k.grep, p, a, run, end, *config);
        },
        k.attr, k.line);
    // A wrong expectation and a wrong reference show up separately: this compares with the row,
    // the next line with the reference. The latter takes the whole trace even when firstOnly is
    // set, so the later calls are still checked.
    EXPECT_EQ(k.firstOnly ? FirstCall(got) : got, k.want);
    EXPECT_EQ(got, ref) << "the reference tokenizer differs";
}

// Googletest accepts only letters, digits and underscores here and wants names unique within one
// instantiation. EmptyText can occur in two tables because their prefixes differ.
std::string CaseName(const ::testing::TestParamInfo<Case>& info)
{
    return info.param.name;
}

// Quotes, comments, escapes and embedded regions.
const Case TokenizerCases[] = {
    {"EmptyLine", 1, Html1, 0x02, u"", "none"},
    {"EmptyLineInComment", 0, Cpp0, 0x10, u"", "none"},
    {"QuotedCommentThenLineComment", 1, Html1, 0x02, u"'/*' // \"x\"", "0,1:42 4,4:02 comment@11"},
    {"BlockCommentSwallowsQuotesAndEnd", 1, Html1, 0x12, u"'x\" // </script> */ y", "19,19:02 none"},
    {"EscapedQuoteKeepsString", 0, Cpp0, 0x20, u"a\\\"b\" c", "5,5:00 none"},
    {"EscapeAsLastUnit", 0, Cpp0, 0x20, u"abc\\", "none"},
    {"DoubleStateInSingleQuoteSet", 0, Single0, 0x20, u"\"abc\" 'x'", "none"},
    {"DoubleQuoteIsTextInSingleQuoteSet", 0, Single0, 0x00, u"\"a\" 'b'", "4,5:40 7,7:00"},
    {"OpenScriptEndWithoutTagEnd", 1, Html1, 0x02, u"x </script", "none"},
    {"StyleEnds", 1, Html1, 0x04, u"a</style>b", "9,9:00 none"},
    {"StyleEndsWithSpace", 1, Html1, 0x04, u"a</style >b", "10,10:00 none"},
    {"StylesDoesNotEnd", 1, Html1, 0x04, u"a</styles>b", "none"},
    {"StyleDashDoesNotEnd", 1, Html1, 0x04, u"a</style-x>b", "none"},
    {"ServerEndInsideLineComment", 1, Html1, 0x06, u"x // c %> y", "7,7:06 9,9:00 none"},
    {"ServerEndInsideBlockComment", 1, Html1, 0x16, u"a %> b */ c", "9,9:06 none"},
    {"ServerEndInsideString", 1, Html1, 0x26, u"a %> b", "none"},
    {"FindInFilesNoBlockComment", 0, Cpp0, 0x00, u"a /* b", "none", true},
    {"FindInFilesCommentStillEnds", 0, Cpp0, 0x10, u"x */ y", "4,4:00 none", true},
    {"FindInFilesLineComment", 0, Cpp0, 0x00, u"a // b", "comment@2", true},
    {"FindInFilesHtmlCommentIsTag", 1, Html1, 0x00, u"<!-- x -->", "0,1:80 10,10:00", true},
    {"SixteenUnitBeginNeverOpens", 0, Long0, 0x00, u"/*aaaaaaaaaaaaaa x", "none"},
    {"RemFoldedCapitals", 0, Rem0, 0x00, u"REM x", "comment@0"},
    {"RemFoldedMixed", 0, Rem0, 0x00, u"x Rem", "comment@2"},
    {"LineCommentRunsToLineEnd", 1, Html1, 0x02, u"a // b", "comment@6"},
    {"KindSixStringThenEnd", 1, Html1, 0x06, u"\"%>\" %>", "0,1:26 4,4:06 7,7:00"},
    {"EmbeddedTagEndsInKindZeroTag", 1, Html1, 0x82, u"a </script> b", "11,11:80 none"},
    {"EmbeddedTagQuoteOpensString", 1, Html1, 0x82, u"x=\"y\">", "2,3:a2 5,5:82 6,6:02"},
};
// In EmbeddedTagQuoteOpensString, x="y"> starts in 0x82: the quote at 2 adds 0x20 and gives a2,
// the quote at 4 removes it and gives 82 again, and the '>' at 5 leaves 02.
INSTANTIATE_TEST_SUITE_P(Tokenizer, CScanAttrCase, ::testing::ValuesIn(TokenizerCases), CaseName);

// The HTML scanner of kind 0.
const Case HtmlCases[] = {
    {"OrdinaryTag", 1, Html1, 0x00, u"<b>", "0,1:80 3,3:00"},
    {"ScriptLanguageVbScript", 1, Html1, 0x00, u"<SCRIPT LANGUAGE=VBScript>", "0,7:01 none"},
    {"ScriptTypeIsNotRead", 1, Html1, 0x00, u"<script type='text/vbscript'>", "0,7:02", false, true},
    {"ScriptLanguagePython", 1, Html1, 0x00, u"<script language='Python'>", "0,7:05", false, true},
    {"ScriptRunat", 1, Html1, 0x00, u"<script runat=server>", "0,7:01", false, true},
    {"ScriptSelfClosing", 1, Html1, 0x00, u"<script src='x.js'/>", "7,8:80 20,20:00"},
    {"ScriptTagEndInQuotes", 1, Html1, 0x00, u"<script a=\">\" language=vbs>", "0,7:01", false, true},
    {"StyleOpensKindFour", 1, Html1, 0x00, u"<style>x", "0,7:04 none"},
    {"StylesIsOrdinary", 1, Html1, 0x00, u"<styles>", "0,1:80 8,8:00"},
    {"StyleAtLineEnd", 1, Html1, 0x00, u"<style", "6,6:80"},
    {"StyleWithoutTagEnd", 1, Html1, 0x00, u"<style x", "6,7:80 none"},
    {"ServerExpression", 1, Html1, 0x00, u"<%= x %>", "0,1:06 8,8:00"},
    {"ServerDirective", 1, Html1, 0x00, u"<%@ Language='VBScript' %>", "0,1:06", false, true},
    {"ServerScriptElement", 1, Html1, 0x00, u"<%script>", "0,8:02", false, true},
    {"ModeTwoPercentIsOrdinary", 2, Php2, 0x00, u"<%= x %>", "0,1:80 8,8:00"},
    {"ModeTwoScriptBegin", 2, Php2, 0x00, u"a <? b ?> c", "2,4:06 9,9:00 none"},
    {"ModeTwoScriptBeginWithoutTags", 2, Php2NoTags, 0x00, u"a <? b ?> <c>", "2,4:06 9,9:00 none"},
    {"HtmlCommentOpens", 1, Html1, 0x00, u"a<!--b-->c", "1,5:10 9,9:00 none"},
    {"QuotesMeanNothingInText", 1, Html1, 0x00, u"a 'b' \"c\"", "none"},
};
// ScriptSelfClosing shows the two offsets of a plain tag made from a script: the run ends at 7,
// behind "<script", scanning resumes at 8, and the '>' at 19 ends the tag at 20. The apostrophes
// are ignored because the HTML slot has no quotes.
INSTANTIATE_TEST_SUITE_P(Html, CScanAttrCase, ::testing::ValuesIn(HtmlCases), CaseName);

// The loops of the HTML-Embedded mode.
const Case EmbeddedCases[] = {
    {"EmptyText", 2, Php2, 0x16, u"", "none"},
    {"ScriptNoAttributes", 2, Php2, 0x00, u"<script>x", "0,7:02 none"},
    {"ScriptAtTextEnd", 2, Php2, 0x00, u"<script", "0,7:02"},
    {"LanguageJScript", 2, Php2, 0x00, u"<script LANGUAGE=JScript>", "0,7:02", false, true},
    {"LanguagePerlScript", 2, Php2, 0x00, u"<script language=PerlScript>", "0,7:03", false, true},
    {"TypeBeforeLanguage", 2, Php2, 0x00, u"<script type=vb language=javascript>", "0,7:02", false, true},
    {"ScriptsIsScript", 2, Php2, 0x00, u"<scripts>", "0,7:02", false, true},
    {"SelfClosing", 2, Php2, 0x00, u"<script/>", "7,8:80 9,9:00"},
    {"StyleAtTextEnd", 2, Php2, 0x00, u"<style", "6,6:80"},
    {"StyleClosed", 2, Php2, 0x00, u"<style type=x>a", "0,14:04 none"},
    {"ClosingScriptInString", 2, Php2, 0x02, u"\"</script>\"", "0,1:22 11,11:02"},
    {"LineCommentBeforeClosingScript", 2, Php2, 0x02, u"x // c </script> y", "7,7:02 16,16:00 none"},
    {"LineCommentWithoutTagEnd", 2, Php2, 0x02, u"x // c </script", "comment@2"},
    {"StyleSheetCloses", 2, Php2, 0x04, u"a</style>", "9,9:00"},
    {"StyleSheetHyphen", 2, Php2, 0x04, u"a</style->", "none"},
    {"FiveUnitScriptBegin", 2, Php2Long, 0x00, u"<?php x ?>", "0,5:06 10,10:00"},
    {"ScriptEndInLineComment", 2, Php2, 0x06, u"x # y ?> z", "6,6:06 8,8:00 none"},
    {"EscapedDoubleQuote", 2, Php2, 0x02, u"\\\"x", "none"},
    {"HtmlCommentAtTag", 2, Php2, 0x00, u"a<!--b", "1,5:10 none"},
    {"TagOpenThenBang", 2, Php2, 0x00, u"<!x>", "0,1:80 4,4:00"},
    {"EmbeddedTagClosingLeavesTag", 2, Php2, 0x82, u"a </script> b", "11,11:00 none"},
    {"GrepNoComment", 2, Php2, 0x02, u"a /* b", "none", true},
    {"GrepCommentEnds", 2, Php2, 0x12, u"*/", "2,2:02", true},
};
// Two rows to read together: a string hides "</script>", so the state stays 0x22 until the quote
// at 10, but a line comment does not. In "x // c </script> y" the comment run ends at 7 with the
// kind unchanged, and the next call closes the region at 16.
INSTANTIATE_TEST_SUITE_P(Embedded, CScanAttrCase, ::testing::ValuesIn(EmbeddedCases), CaseName);

// The Markdown and default families.
const Case PlainCases[] = {
    {"EmptyText", 0, Cpp0, 0x00, u"", "none"},
    {"LineCommentBeforeBlock", 0, Cpp0, 0x00, u"ab // x /* y", "comment@3"},
    {"BlockAfterWord", 3, Cpp0, 0x00, u"ab /* x", "3,5:10 none"},
    {"BeginStartingWithLineComment", 0, LcInBegin0, 0x00, u"//* x", "comment@0"},
    {"OneUnitBeginIsComment", 0, OneUnitTag0, 0x00, u"a<b", "1,2:10 none"},
    {"EscapedApostrophe", 0, Cpp0, 0x00, u"\\'x", "none"},
    {"BackslashLast", 0, Cpp0, 0x00, u"abc\\", "none"},
    {"DoubleIsTextForSingleSet", 3, Single0, 0x00, u"\"x\"", "none"},
    {"DoubleStateForSingleSet", 3, Single0, 0x20, u"\"x\"", "none"},
    {"RemCapitals", 3, Rem0, 0x00, u"REM x", "comment@0"},
    {"GrepBlockNeverOpens", 3, Cpp0, 0x00, u"/* x", "none", true},
    {"GrepCommentStillEnds", 0, Cpp0, 0x10, u"x */ y", "4,4:00 none", true},
    {"TagIgnoresQuotesAndComments", 3, Md3, 0x80, u"'x' // \"a>b", "10,10:00 none"},
    {"TagOpenOfMarkdown", 3, Md3, 0x00, u"a <b> c", "2,3:80 5,5:00 none"},
    {"CodeBlockTagInMarkdownRuns", 3, Md3, 0x01, u"a <b> c", "2,3:81 5,5:01 none"},
    {"CodeBlockNoTagInDefault", 0, Md3, 0x01, u"a <b> c", "none"},
    {"MarkdownHtmlComment", 3, Md3, 0x00, u"x<!-- y --> z", "1,5:10 11,11:00 none"},
};
// In TagIgnoresQuotesAndComments the quotes and the "//" are passed over and only the '>' at 9
// ends the tag. Outside the HTML modes a tag looks for nothing but its end.
INSTANTIATE_TEST_SUITE_P(Plain, CScanAttrCase, ::testing::ValuesIn(PlainCases), CaseName);

TEST(ScanAttrServerKind, DirectiveStoresOnlyInsideAWriterScope)
{
    const std::unique_ptr<CConfigCore> config = Make(Html1);
    CTestDoc doc;
    const std::u16string line = u"<%@ Language='VBScript' %>";
    // Makes one call from plain HTML text and returns the new attribute. The directive gives 6
    // whether or not a writer exists, so the colouring result does not depend on the store.
    auto scanOnce = [&] {
        uint8_t a = 0;
        const char16_t* run = nullptr;
        ov::ScanAttrMode1(&doc, line.c_str(), a, &run, nullptr, config.get());
        return a;
    };
    EXPECT_EQ(scanOnce(), 6);
    EXPECT_EQ(doc.m_nServerScriptKind.load(), 0) << "a scan outside the ordered pass stores nothing";
    {
        // The store is allowed only while this object lives, so the scope must enclose the scan.
        // The value is read after the scope has closed, which shows that it stays in the document.
        const ov::CServerKindWriter writer;
        EXPECT_EQ(scanOnce(), 6);
    }
    EXPECT_EQ(doc.m_nServerScriptKind.load(), 1);
    const std::u16string page = u"<%@ Page %>";
    // A writer is active here on purpose: without one the kind would stay 1 anyway and the check
    // would prove nothing about the missing language.
    const ov::CServerKindWriter writer;
    uint8_t a = 0;
    const char16_t* run = nullptr;
    ov::ScanAttrMode1(&doc, page.c_str(), a, &run, nullptr, config.get());
    EXPECT_EQ(doc.m_nServerScriptKind.load(), 1) << "a directive without a language keeps the kind";
}

// ---- Differential test against the reference ----

// Fragments of every fixture's delimiters and of the HTML rules.
const char16_t* const Fragments[] = {
    u"'", u"\"", u"\\", u"\\\"", u"\\'", u"//", u"#", u"/*", u"*/", u"<!--", u"-->", u"<", u">", u"/>", u"</",
    u"</script>", u"</SCRIPT >", u"</script", u"</style>", u"</style >", u"</styles>", u"</style-x>", u"<%", u"%>",
    u"<%@", u"<?", u"?>", u"<?php", u"<script", u"<SCRIPT ", u"<style", u"<Style>", u"<b>", u"language=",
    u"LANGUAGE=", u"vbscript", u"JavaScript", u"jscript", u"perlscript", u"python", u"runat", u"@", u"rem",
    u"REM", u"Rem", u"'", u" ", u" ", u"  ", u"x", u"ab", u"Q", u"=", u"%", u"?", u"-", u"*", u"/", u"<%script",
    u"language", u"\t",
};

struct Variant {
    int mode;
    EConfig config;
};

TEST(ScanAttrDifferential, SeededLinesMatchTheReference)
{
    // The last four pairs run a mode with delimiters prepared for another one, which reaches
    // combinations the tables do not have, such as "<?" in mode 1 or embedded kinds in mode 0.
    const Variant variants[] = {{0, Cpp0}, {0, Single0}, {0, Rem0},      {0, LcInBegin0}, {0, OneUnitTag0},
                                {1, Html1}, {2, Php2},  {2, Php2NoTags}, {2, Php2Long},   {3, Md3},
                                {3, Cpp0},  {0, Md3},   {1, Php2},       {3, Html1}};
    std::vector<std::unique_ptr<CConfigCore>> configs;
    std::vector<uint8_t> classes;
    for (const Variant& v : variants) {
        configs.push_back(Make(v.config));
        // Remembers the class that belongs to the delimiters, because the loop overwrites it in
        // the shared configuration.
        classes.push_back(configs.back()->m_byteCaseClass);
    }
    CTestDoc doc;
    // The fixed seed lets a failing line come back under the same number when the test is run
    // again. Adding, removing or moving a draw changes all lines after it.
    std::mt19937 rng(20261218);
    int failures = 0;
    int transitions = 0;
    // Stops after five differences, since one wrong rule would otherwise flood the output with
    // thousands of similar lines.
    for (int line = 0; line < 200000 && failures < 5; ++line) {
        const size_t which = rng() % std::size(variants);
        const Variant& v = variants[which];
        CConfigCore* config = configs[which].get();
        // Every quote set in every kind (with or without "QuoteContinue"), and now and then
        // another case class than the delimiters give.
        for (CHiliteSlot& slot : config->m_aSlots)
            slot.m_byteQuoteType = uint8_t(rng() % 8);
        // Three lines in four restore the remembered class, which is needed because an earlier
        // line with this configuration may have left another. The rest draw 0, 1 or 2, so folding
        // also meets delimiters that did not ask for it.
        config->m_byteCaseClass = rng() % 4 == 0 ? uint8_t(rng() % 3) : classes[which];
        doc.m_bGrepOutput = rng() % 8 == 0;
        std::u16string text;
        const int pieces = 1 + int(rng() % 16);
        for (int i = 0; i < pieces; ++i)
            text += Fragments[rng() % std::size(Fragments)];
        // Any kind 0 to 6, bit 3 now and then, and one of the states that arise.
        static const uint8_t highs[] = {0, 0, 0, 0x10, 0x20, 0x40, 0x80, 0xA0, 0xC0};
        // Kind 7 is left out because the reference gives up on it at once. The high values include
        // 0xA0 and 0xC0, strings inside a tag; together with the random quote sets they also
        // produce quote states that the slot cannot continue.
        const uint8_t attr = uint8_t(rng() % 7 | (rng() % 5 == 0 ? 8 : 0) | highs[rng() % std::size(highs)]);
        const PFN_SCAN_ATTR root = RootOf(v.mode);
        uint8_t gotEnd = 0, refEnd = 0;
        const std::string got = Trace(
            [&](const char16_t* p, uint8_t& a, const char16_t** run, const char16_t** end) {
                return root(&doc, p, a, run, end, config);
            },
            attr, text, &gotEnd);
        const std::string ref = Trace(
            [&](const char16_t* p, uint8_t& a, const char16_t** run, const char16_t** end) {
                return reference::Scan(v.mode, doc.m_bGrepOutput, p, a, run, end, *config);
            },
            attr, text, &refEnd);
        // Counts lines, not calls: a colon appears only in a transition, so traces that are just
        // "none" or "comment@n" add nothing.
        transitions += got.find(':') != std::string::npos;
        // The final attribute is compared too, because "none" and "comment@n" do not print it. A
        // call that changed the state and then returned null would otherwise go unnoticed.
        if (got != ref || gotEnd != refEnd) {
            ++failures;
            // Non-fatal, so the loop goes on to the next line. The message carries the mode,
            // configuration, start attribute and text to build a table row from; narrowing the
            // text loses nothing, as the fragments are plain ASCII.
            ADD_FAILURE() << "line " << line << " mode " << v.mode << " config " << v.config << " attr 0x" << std::hex
                          << int(attr) << std::dec << " grep " << doc.m_bGrepOutput << " class "
                          << int(config->m_byteCaseClass) << "\n  text: " << std::string(text.begin(), text.end())
                          << "\n  got: " << got << "\n  ref: " << ref;
        }
    }
    // Guards the generator itself: if the lines stopped producing transitions, both tokenizers
    // would agree on "none" and the comparison would pass without testing much.
    EXPECT_GT(transitions, 50000) << "most lines change state at least once";
}

}  // namespace
