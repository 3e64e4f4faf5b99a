// The option sheets of fuzzy find and number ranges without a display: the character range
// sheet's code points and rules, the fuzzy options sheet's levels, rules and persistence (also
// across processes), the one open sheet and "SkipFuzzyOptions", and the number range sheet's
// fields, labels and "OVSkipNumRange".

#include "app/find/fuzzy_options.h"
#include "app/find/number_range.h"
#include "app/find/str_char_range_dialog.h"

#include "app/settings/app_settings.h"
#include "app/settings/user_defaults.h"
#include "app/shell/options.h"
#include "app/shell/strings.h"
#include "core/runtime/config/host_fuzzy.h"
#include "core/runtime/host/locale/locale.h"
#include "tests/app/settings/settings_test_home.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Host = COVHeadlessDialogHost;

// Searches the table linearly and returns the row, which is also the index into ScriptChecks() and
// m_abScript. An unknown code gives -1. Callers that cast straight to size_t must therefore pass a
// code the table has, because -1 would become a huge index.
int ScriptIndex(const char* code)
{
    for (int i = 0; i < ScriptCount; ++i)
        if (std::string_view(aszScriptShortCode[i]) == code)
            return i;
    return -1;
}

// The same search over the general categories, whose row indexes CategoryChecks(). A code that is
// a script gives -1 here, which lets a caller try one code against both tables.
int CategoryIndex(const char* code)
{
    for (int i = 0; i < GeneralCategoryCount; ++i)
        if (std::string_view(aszGeneralShortCode[i]) == code)
            return i;
    return -1;
}

// g_HostFuzzy, the presenters and the settings of one test, given back afterwards.
class CSheetsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Only the four fields the sheets read and write are saved, so a test that changes another
        // field of g_HostFuzzy has to restore it itself.
        m_saved.m_nFlags = g_HostFuzzy.m_nFlags;
        m_saved.m_nPercent = g_HostFuzzy.m_nPercent;
        m_saved.m_nMaxEditDist = g_HostFuzzy.m_nMaxEditDist;
        m_saved.m_CCArray = g_HostFuzzy.m_CCArray;
        // The starting state equals what Reset gives: match similar on (0x4000) with no option
        // bit, level 75 (row 1) and distance 2 (row 1). Tests that expect 0x4000 after a Cancel
        // depend on it.
        g_HostFuzzy.m_nFlags = 0x4000;
        g_HostFuzzy.m_nPercent = 75;
        g_HostFuzzy.m_nMaxEditDist = 2;
        g_HostFuzzy.m_CCArray.clear();
    }
    void TearDown() override
    {
        // The presenters hold lambdas that refer to locals of the test body, which are gone by
        // now. Emptying them keeps a later open from calling into those locals.
        OVFuzzyOptions::SetPresenter({});
        OVNumberRange::SetPresenter({});
        g_HostFuzzy.m_nFlags = m_saved.m_nFlags;
        g_HostFuzzy.m_nPercent = m_saved.m_nPercent;
        g_HostFuzzy.m_nMaxEditDist = m_saved.m_nMaxEditDist;
        g_HostFuzzy.m_CCArray = m_saved.m_CCArray;
    }

    // As a member it is built before SetUp and destroyed after TearDown, so both run with the
    // test's settings home in place.
    CSettingsTestHome m_home;
    CFuzzyCore m_saved;
};

// ---- character range sheet -------------------------------------------------------------------

TEST(CStrCharRangeDialog, CodeOfReadsAUnitItselfAPairAsOneAndHexadecimalElseLoneSurrogatesAsNone)
{
    // OVNoCodePoint is a different answer from 0: "zz" has no hexadecimal digit and reads as 0,
    // while an empty text reads as no code point.
    struct CCode {
        std::u16string text;
        uint32_t code;
    };
    // A single unit is taken as itself before hexadecimal is tried, so "A" is 0x41 and not 0xA,
    // while "41" is read as hexadecimal. The long and negative entries guard against wrapping to
    // 32 bits: 0x100000041 cut to 32 bits is 0x41, and so is -0xFFFFFFBF. "U+110000" is still
    // returned as a number here; refusing it is left to the sheet's OK.
    const CCode codes[] = {
        {u"", OVNoCodePoint},
        {u"41", 0x41},
        {u"A", 0x41},
        {u"u+1F600", 0x1F600},
        {u"U+00e9", 0xE9},
        {u"\U0001F600", 0x1F600},
        {u"U+110000", 0x110000},
        {std::u16string(1, char16_t(0xD83D)), OVNoCodePoint},
        {std::u16string(1, char16_t(0xDE00)), OVNoCodePoint},
        {std::u16string {char16_t(0xD83D), u'A'}, OVNoCodePoint},
        {std::u16string {u'4', char16_t(0xDE00)}, OVNoCodePoint},
        {u"  0x1f", 0x1F},
        {u"zz", 0},
        {u"100000041", OVNoCodePoint},
        {u"-FFFFFFBF", OVNoCodePoint},
        {u" -41", OVNoCodePoint},
        {u"FFFFFFFFFFFFFFFFF", OVNoCodePoint},
    };
    for (const CCode& c : codes)
        EXPECT_EQ(OVCodeOfText(c.text), c.code) << U16ToUtf8(c.text);
    // Through the field: the emoji typed itself.
    OVStrCharRangeDialog dialog(nullptr);
    // SetText takes UTF-8 while OVCodeOfText takes UTF-16. These four bytes are U+1F600, so the
    // field's text has to become a surrogate pair before it is read as one code.
    dialog.SetText("IDC_EDIT_MIN", "\xF0\x9F\x98\x80");
    EXPECT_EQ(dialog.CodeOf("IDC_EDIT_MIN"), 0x1F600u);
    // Surrogates, noncharacters such as U+FFFE and values above U+10FFFF have no character to
    // show, so the display text is empty rather than a replacement character.
    EXPECT_EQ(OVCodePointDisplay(0xD800), "");
    EXPECT_EQ(OVCodePointDisplay(0xFFFE), "");
    EXPECT_EQ(OVCodePointDisplay(0x110000), "");
    EXPECT_EQ(OVCodePointDisplay(0x41), "A");
}

// One run of the sheet: ticks, then steps, then the rule expected from OK. When ok is false the
// fields after it are not compared, because the loop moves on once the refusal is checked.
struct CRuleCase {
    const char* name;
    std::vector<COVHostStep> steps;
    std::vector<const char*> scripts;  // ticked before the steps
    bool ok;
    // -1 stands for a bound that is not set, as in the rule open upward from 0xE9.
    int32_t min, max;
    // A null pointer means that the codes are counted instead of compared as text; an empty string
    // means that no code is expected.
    const char* props;
    std::u16string find, treatAs;
    bool charRange;
};

TEST(CStrCharRangeDialog, OkBuildsTheRuleOfRangesAndStringsAndRefusesAnEmptyOne)
{
    // The find and treat-as fields take escapes: the sheet receives a backslash and "t" and stores
    // a tab, and "y\x41" becomes "yA". Codes are not listed in the order ticked: Latn, Grek, Mn
    // gives "Grek,Latn,Mn". In the last case one ticked script makes the tick-all box mixed, so
    // the three clicks tick every row, clear every row and tick every row again.
    const std::vector<CRuleCase> cases = {
        {"a string", {Host::Type("IDC_EDIT_FIND", "ab\\tc")}, {}, true, -1, -1, "", u"ab\tc", u"", false},
        {"an empty string", {Host::Type("IDC_EDIT_FIND", "")}, {}, false, -1, -1, "", u"", u"", false},
        {"a string treated as another",
         {Host::Type("IDC_EDIT_FIND", "x"), Host::Click("IDC_RADIO_TREAT_AS_STRING"), Host::Type("IDC_EDIT_TREAT_AS", "y\\x41")},
         {}, true, -1, -1, "", u"x", u"yA", false},
        {"a code-point interval",
         {Host::Click("IDC_RADIO_CHAR_RANGE"), Host::Type("IDC_EDIT_MIN", "41"), Host::Type("IDC_EDIT_MAX", "U+5a")},
         {}, true, 0x41, 0x5A, "", u"", u"", true},
        {"an interval open upward", {Host::Click("IDC_RADIO_CHAR_RANGE"), Host::Type("IDC_EDIT_MIN", "e9")}, {}, true, 0xE9, -1, "", u"", u"",
         true},
        {"no minimum and nothing ticked", {Host::Click("IDC_RADIO_CHAR_RANGE")}, {}, false, -1, -1, "", u"", u"", true},
        {"no minimum, scripts and a category ticked", {Host::Click("IDC_RADIO_CHAR_RANGE")}, {"Latn", "Grek", "Mn"}, true, -1, -1,
         "Grek,Latn,Mn", u"", u"", true},
        {"a maximum below the minimum",
         {Host::Click("IDC_RADIO_CHAR_RANGE"), Host::Type("IDC_EDIT_MIN", "5a"), Host::Type("IDC_EDIT_MAX", "41")},
         {}, false, -1, -1, "", u"", u"", true},
        {"a minimum above U+10FFFF", {Host::Click("IDC_RADIO_CHAR_RANGE"), Host::Type("IDC_EDIT_MIN", "U+110000")}, {}, false, -1, -1, "",
         u"", u"", true},
        {"every script by the tick-all box",
         {Host::Click("IDC_RADIO_CHAR_RANGE"), Host::Click("IDC_ENABLE_ALL_SCRIPT"), Host::Click("IDC_ENABLE_ALL_SCRIPT"),
          Host::Click("IDC_ENABLE_ALL_SCRIPT")},
         {"Latn"}, true, -1, -1, nullptr, u"", u"", true},
    };
    for (const CRuleCase& c : cases) {
        SCOPED_TRACE(c.name);
        OVStrCharRangeDialog dialog(nullptr);
        // The list mixes script and category codes, so each is looked up in both tables. The ticks
        // are written straight into the vectors, past the click handling.
        for (const char* code : c.scripts) {
            if (const int s = ScriptIndex(code); s >= 0)
                dialog.ScriptChecks()[size_t(s)] = 1;
            if (const int g = CategoryIndex(code); g >= 0)
                dialog.CategoryChecks()[size_t(g)] = 1;
        }
        // Brings the controls in line with the ticks just written, before the first step runs.
        dialog.ShowHide();
        Host(dialog).Run(c.steps);
        // Sends the change notification by hand, so that the state of OK read next reflects the
        // text and ticks left by the last step.
        dialog.ControlTextDidChange();
        EXPECT_EQ(dialog.Enabled("IDOK"), c.ok);
        // OK is clicked in the refused cases too: a disabled button must also leave the outcome
        // unset, not merely look disabled.
        Host(dialog).Run(std::vector {Host::Click("IDOK")});
        ASSERT_EQ(dialog.Outcome(), c.ok ? std::optional(true) : std::nullopt);
        if (!c.ok)
            continue;
        const CStrCharRange& r = dialog.Range();
        EXPECT_EQ(r.m_nMin, c.min);
        EXPECT_EQ(r.m_nMax, c.max);
        // The codes are separated by commas, so their number is the commas plus one. Comparing it
        // with ScriptCount also shows that no category was added.
        if (c.props)
            EXPECT_EQ(r.m_sProps, c.props);
        else
            EXPECT_EQ(std::count(r.m_sProps.begin(), r.m_sProps.end(), ',') + 1, ScriptCount) << "every script once";
        EXPECT_EQ(U16ToUtf8(r.m_sFind), U16ToUtf8(c.find));
        EXPECT_EQ(U16ToUtf8(r.m_sTreatAs), U16ToUtf8(c.treatAs));
        EXPECT_EQ(r.m_bCharRange, c.charRange);
        EXPECT_TRUE(r.m_bEnabled) << "a new rule is enabled";
    }
}

// A mixed box goes to fully ticked on a click, and a fully ticked one to empty. Mixed is reported
// as -1, so a plain test for non-zero would take it for ticked.
TEST(CStrCharRangeDialog, TheTickAllBoxShowsMixedAndAMixedClickTicksEveryRow)
{
    OVStrCharRangeDialog dialog(nullptr);
    // The range radio comes first because the lists are enabled only in that mode, as the end of
    // the test shows.
    Host(dialog).Run(std::vector {Host::Click("IDC_RADIO_CHAR_RANGE")});
    dialog.CategoryChecks()[3] = 1;
    // The tick above was written directly, so the tick-all box does not know of it until this call
    // recomputes the state.
    dialog.ControlTextDidChange();
    EXPECT_EQ(dialog.Check("IDC_ENABLE_ALL_GC"), -1);
    Host(dialog).Run(std::vector {Host::Click("IDC_ENABLE_ALL_GC")});
    EXPECT_EQ(std::count(dialog.CategoryChecks().begin(), dialog.CategoryChecks().end(), 1), GeneralCategoryCount);
    EXPECT_EQ(dialog.Check("IDC_ENABLE_ALL_GC"), 1);
    Host(dialog).Run(std::vector {Host::Click("IDC_ENABLE_ALL_GC")});
    EXPECT_EQ(std::count(dialog.CategoryChecks().begin(), dialog.CategoryChecks().end(), 0), GeneralCategoryCount);
    // With no minimum and no tick the rule would match nothing, so OK is off although the lists
    // can still be used.
    EXPECT_FALSE(dialog.Enabled("IDOK"));
    EXPECT_TRUE(dialog.ListsEnabled());
    Host(dialog).Run(std::vector {Host::Click("IDC_RADIO_STRING")});
    EXPECT_FALSE(dialog.ListsEnabled());
    EXPECT_FALSE(dialog.Enabled("IDC_EDIT_MIN"));
}

// A rule made with a later script table keeps the codes this one does not know, after the
// known ones, when the user edits something else in it; they tick no row.
TEST(CStrCharRangeDialog, AnUnknownScriptCodeIsKeptThroughAnEdit)
{
    CStrCharRange stored;
    // The unknown codes stand first and last, so the test sees both the reordering and the order
    // they keep among themselves. The last two arguments are the character range flag and the
    // enabled flag; the rule is stored disabled on purpose.
    stored.Set(0x41, 0x5A, "Qabc,Latn,Lu,Zzzx", u"", u"", true, false);
    OVStrCharRangeDialog dialog(&stored);
    // Exactly one script tick shows that neither unknown code was mapped to a row by mistake.
    EXPECT_EQ(std::count(dialog.ScriptChecks().begin(), dialog.ScriptChecks().end(), 1), 1);
    EXPECT_EQ(dialog.ScriptChecks()[size_t(ScriptIndex("Latn"))], 1);
    EXPECT_EQ(dialog.CategoryChecks()[size_t(CategoryIndex("Lu"))], 1);
    // A stored bound is shown with the U+ prefix and at least four digits, in a form the field can
    // read back; the label beside it shows the character.
    EXPECT_EQ(dialog.Text("IDC_EDIT_MIN"), "U+0041");
    EXPECT_EQ(dialog.Text("IDC_STATIC_MIN"), "A");
    Host(dialog).Run(std::vector {Host::Click("IDC_RADIO_TREAT_AS_STRING"), Host::Type("IDC_EDIT_TREAT_AS", "L"), Host::Click("IDOK")});
    ASSERT_EQ(dialog.Outcome(), std::optional(true));
    // The known codes are rebuilt from the ticks and the unknown ones are appended in their stored
    // order, Qabc before Zzzx. Rebuilding from the ticks alone would lose them.
    EXPECT_EQ(dialog.Range().m_sProps, "Latn,Lu,Qabc,Zzzx");
    // Unlike a new rule, which starts enabled, an edited rule keeps its state. The sheet has no
    // step here that could turn it on.
    EXPECT_FALSE(dialog.Range().m_bEnabled) << "the enabled state is carried through";
    uint32_t min = 0, max = 0;
    std::string props;
    std::u16string find, treatAs;
    bool charRange = false;
    ASSERT_TRUE(OVFuzzyOptions::RangeOfDialog(&dialog, &min, &max, &props, &find, &treatAs, &charRange));
    EXPECT_EQ(min, 0x41u);
    EXPECT_EQ(max, 0x5Au);
    EXPECT_EQ(props, "Latn,Lu,Qabc,Zzzx");
    EXPECT_TRUE(charRange);
    OVNumberRangeDialog other(u"");
    // The function takes any dialog, so it has to tell the kinds apart: a number range sheet
    // yields false and no rule.
    EXPECT_FALSE(OVFuzzyOptions::RangeOfDialog(&other, &min, nullptr, nullptr, nullptr, nullptr, nullptr));
    // The per-script flags must agree with m_sProps after OK, since both describe the same choice.
    EXPECT_TRUE(dialog.Range().m_abScript[ScriptIndex("Latn")]);
    EXPECT_EQ(U16ToUtf8(dialog.Range().m_sTreatAs), "L");
}

// ---- fuzzy options sheet ---------------------------------------------------------------------

TEST_F(CSheetsTest, StoredLevelsAndDistancesShowAndStoreBackAsThePopUpsHoldThem)
{
    // Each half holds the value in g_HostFuzzy before opening, the row the sheet then selects, and
    // the value that OK writes back.
    struct CLevel {
        int percent, shown, stored;
        int distance, shownDistance, storedDistance;
    };
    // The level rows 0 to 3 store 67, 75, 80 and 84, and distance row n stores n + 1. A value
    // between or beyond the rows is shown as one of them, so OK without an edit still changes it:
    // 70 shows row 0 and stores 67, distance 9 shows row 4 and stores 5.
    const CLevel levels[] = {{70, 0, 67, 0, 0, 1}, {90, 3, 84, 9, 4, 5}, {75, 1, 75, 2, 1, 2}, {80, 2, 80, 5, 4, 5}};
    for (const CLevel& l : levels) {
        g_HostFuzzy.m_nPercent = l.percent;
        g_HostFuzzy.m_nMaxEditDist = l.distance;
        // The sheet takes its values from g_HostFuzzy when it is built, so the globals must be set
        // first and each case needs a new sheet.
        auto dialog = std::make_shared<OVFuzzyOptionsDialog>();
        EXPECT_EQ(dialog->Selected("IDC_COMBO_LEVEL"), l.shown) << l.percent;
        EXPECT_EQ(dialog->Selected("IDC_COMBO_MAX"), l.shownDistance) << l.distance;
        Host(*dialog).Run(std::vector {Host::Click("IDOK")});
        EXPECT_EQ(g_HostFuzzy.m_nPercent, l.stored);
        EXPECT_EQ(g_HostFuzzy.m_nMaxEditDist, l.storedDistance);
    }
}

TEST_F(CSheetsTest, ResetKeepsTheRulesDeleteSelectsTheNewLastRowAndForeignFlagBitsSurvive)
{
    CStrCharRange a, b;
    a.Set(-1, -1, "", u"ab", u"", false, true);
    b.Set(-1, -1, "Latn", u"", u"x", true, true);
    g_HostFuzzy.m_CCArray = {a, b};
    // Option row n is bit 1 << n, so 0x1 and 0x20 tick rows 0 and 5. Match similar is 0x4000 and
    // is left out, and 0x80000 belongs to no control of the sheet.
    g_HostFuzzy.m_nFlags = 0x80000u | 0x1 | 0x20;
    g_HostFuzzy.m_nPercent = 84;
    auto dialog = std::make_shared<OVFuzzyOptionsDialog>();
    EXPECT_EQ(dialog->OptionChecks(), (std::vector<int8_t> {1, 0, 0, 0, 0, 1}));
    EXPECT_EQ(dialog->Check("IDC_MATCH_SIMILAR"), 0);
    EXPECT_FALSE(dialog->Enabled("IDC_COMBO_LEVEL")) << "the level follows match similar";
    ASSERT_EQ(dialog->RangeRows().size(), 2u);
    // The first column shows the string or the codes, the second the replacement. An empty
    // replacement means the match is ignored and is shown as "(Ignore)".
    EXPECT_EQ(dialog->RangeRows()[0], (std::vector<std::string> {"ab", "(Ignore)"}));
    EXPECT_EQ(dialog->RangeRows()[1], (std::vector<std::string> {"Latn", "x"}));
    EXPECT_FALSE(dialog->Enabled("IDC_DELETE"));

    Host(*dialog).Run(std::vector {Host::Click("IDC_RESET")});
    EXPECT_EQ(dialog->Check("IDC_MATCH_SIMILAR"), 1);
    EXPECT_EQ(dialog->Selected("IDC_COMBO_LEVEL"), 1);
    EXPECT_EQ(dialog->Selected("IDC_COMBO_MAX"), 1);
    EXPECT_EQ(dialog->OptionChecks(), (std::vector<int8_t>(6, 0)));
    EXPECT_EQ(dialog->RangeRows().size(), 2u) << "Reset keeps the rules";

    dialog->SetSelectedRange(1);
    EXPECT_TRUE(dialog->Enabled("IDC_DELETE"));
    // Deleting the last row moves the selection to the new last row, so Delete stays enabled and
    // the next click needs no new selection.
    Host(*dialog).Run(std::vector {Host::Click("IDC_DELETE")});
    EXPECT_EQ(dialog->RangeRows().size(), 1u);
    EXPECT_EQ(dialog->SelectedRange(), 0) << "the new last row";
    Host(*dialog).Run(std::vector {Host::Click("IDC_DELETE")});
    EXPECT_TRUE(dialog->RangeRows().empty());
    EXPECT_EQ(dialog->SelectedRange(), -1) << "nothing left to select";
    EXPECT_FALSE(dialog->Enabled("IDC_DELETE"));

    // Row 2 is bit 0x4. Reset has already cleared 0x1 and 0x20 and set 0x4000, so OK must write
    // 0x84004: the foreign bit comes from the old flags and the rest from the controls.
    dialog->OptionChecks()[2] = 1;
    Host(*dialog).Run(std::vector {Host::Click("IDOK")});
    EXPECT_EQ(g_HostFuzzy.m_nFlags, 0x80000u | 0x4000 | 0x4) << "bits outside 0x403f survive";
    EXPECT_TRUE(g_HostFuzzy.m_CCArray.empty());
}

// Add opens the character range sheet for a new rule; its OK lists the rule ("Latn" ticked,
// ignored); Cancel of a second one changes nothing; a double click edits a rule in place.
TEST_F(CSheetsTest, ARuleAddedThroughTheCharacterRangeSheetIsListedAndEditedInPlace)
{
    auto dialog = std::make_shared<OVFuzzyOptionsDialog>();
    // The maker passes on the rule being edited, which is how the sheet opened by EditRange shows
    // the ticks of that rule.
    dialog->SetRangeMaker([](const CStrCharRange* range) { return std::make_shared<OVStrCharRangeDialog>(range); });
    std::shared_ptr<OVStrCharRangeDialog> shown;
    // The sheet and its completion are only captured. The test plays the display: it runs the
    // sheet itself and decides when, and with which answer, the completion arrives.
    std::function<void(bool)> done;
    dialog->SetRangeSheet([&](std::shared_ptr<OVStrCharRangeDialog> sheet, std::function<void(bool)> finished) {
        shown = std::move(sheet);
        done = std::move(finished);
    });
    Host(*dialog).Run(std::vector {Host::Click("IDC_ADD")});
    ASSERT_TRUE(shown);
    Host(*shown).Run(std::vector {Host::Click("IDC_RADIO_CHAR_RANGE")});
    shown->ScriptChecks()[size_t(ScriptIndex("Latn"))] = 1;
    shown->ControlTextDidChange();
    Host(*shown).Run(std::vector {Host::Click("IDOK")});
    // OK in the range sheet only settles that sheet's own outcome; the fuzzy sheet is told through
    // this completion and then reads the rule.
    done(true);
    ASSERT_EQ(dialog->RangeRows().size(), 1u);
    EXPECT_EQ(dialog->RangeRows()[0], (std::vector<std::string> {"Latn", "(Ignore)"}));
    EXPECT_EQ(dialog->SelectedRange(), 0);

    // Cleared so that the assertion after the next click proves a new sheet was handed over,
    // instead of finding the previous one.
    shown.reset();
    Host(*dialog).Run(std::vector {Host::Click("IDC_ADD")});
    ASSERT_TRUE(shown);
    done(false);
    EXPECT_EQ(dialog->RangeRows().size(), 1u) << "Cancel adds nothing";

    shown.reset();
    dialog->EditRange(0);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->ScriptChecks()[size_t(ScriptIndex("Latn"))], 1) << "the rule's ticks";
    Host(*shown).Run(std::vector {Host::Click("IDC_RADIO_TREAT_AS_STRING"), Host::Type("IDC_EDIT_TREAT_AS", "L"), Host::Click("IDOK")});
    // done was replaced when the edit opened its sheet, so this call finishes the edit and not the
    // earlier Add. The row count stays at one because the rule is replaced where it stood.
    done(true);
    ASSERT_EQ(dialog->RangeRows().size(), 1u);
    EXPECT_EQ(dialog->RangeRows()[0], (std::vector<std::string> {"Latn", "L"}));

    // A completion after the sheet went does nothing.
    shown.reset();
    Host(*dialog).Run(std::vector {Host::Click("IDC_ADD")});
    // The range sheet is accepted, but the fuzzy sheet is released before the completion arrives.
    // The completion must notice that and return; the check is only that the call does not touch a
    // destroyed sheet, so no expectation follows.
    const std::function<void(bool)> late = done;
    Host(*shown).Run(std::vector {Host::Type("IDC_EDIT_FIND", "q"), Host::Click("IDOK")});
    dialog.reset();
    late(true);
}

// Counts the calls a presenter receives and keeps the latest completion. Each begin overwrites
// done, so a test that needs an older completion has to copy it first.
struct CPresented {
    int begun = 0, raised = 0;
    std::function<void(bool)> done;
};

// The lambdas refer to p, so p must outlive every use of the presenter. The shown callback is left
// empty, and a test that needs it sets it.
OVFuzzyOptions::CPresenter Presenter(CPresented& p)
{
    OVFuzzyOptions::CPresenter presenter;
    presenter.make = [] { return std::make_shared<OVFuzzyOptionsDialog>(); };
    // The sheet passed in is not kept, so what OpenSheet returns is held by OVFuzzyOptions itself.
    // Returning true reports that the sheet was begun.
    presenter.begin = [&p](void*, std::shared_ptr<OVFuzzyOptionsDialog>, std::function<void(bool)> done) {
        ++p.begun;
        p.done = std::move(done);
        return true;
    };
    presenter.raise = [&p](const std::shared_ptr<OVFuzzyOptionsDialog>&) { ++p.raised; };
    return presenter;
}

// A sheet whose window went without its completion (closed from under its controller) is no
// longer the open one: the next open shows a new sheet, and the old one's late completion
// leaves the new one open.
TEST_F(CSheetsTest, ASheetGoneWithoutItsCompletionStopsBeingTheOpenOne)
{
    CPresented p;
    bool up = true;
    OVFuzzyOptions::CPresenter presenter = Presenter(p);
    // Stands for the question whether the sheet's window is still up; the test flips the flag to
    // make the window vanish without a completion.
    presenter.shown = [&up](const std::shared_ptr<OVFuzzyOptionsDialog>&) { return up; };
    OVFuzzyOptions::SetPresenter(presenter);
    // Only the address matters: it serves as a window handle that is not null, and the presenter
    // here ignores it.
    int window = 0;
    std::vector<int> results;
    auto record = [&results](int result) { results.push_back(result); };

    OVFuzzyOptions::BeginSheetForWindow(&window, record);
    ASSERT_EQ(p.begun, 1);
    // Holding the first sheet keeps its memory in use, so the later comparison with the second
    // cannot be upset by a reused address.
    const std::shared_ptr<OVFuzzyOptionsDialog> first = OVFuzzyOptions::OpenSheet();
    ASSERT_TRUE(first);
    const std::function<void(bool)> firstDone = p.done;
    OVFuzzyOptions::BeginSheetForWindow(&window, record);
    EXPECT_EQ(p.begun, 1) << "shown: raised, not made again";
    EXPECT_EQ(p.raised, 1);

    up = false;
    // This query itself drops the vanished sheet. The flag is turned back on right after it, and
    // the next open still makes a new sheet instead of raising the first.
    EXPECT_FALSE(OVFuzzyOptions::OpenSheet()) << "its window went";
    up = true;
    OVFuzzyOptions::BeginSheetForWindow(&window, record);
    ASSERT_EQ(p.begun, 2) << "a new sheet";
    const std::shared_ptr<OVFuzzyOptionsDialog> second = OVFuzzyOptions::OpenSheet();
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);

    // The late completion still answers its own request with 0, but it must clear the open sheet
    // only if that sheet is its own.
    firstDone(false);
    EXPECT_EQ(OVFuzzyOptions::OpenSheet(), second) << "the old sheet's completion leaves the new one open";
    // The request that merely raised the first sheet has no answer of its own: one completion has
    // run and there is one result.
    EXPECT_EQ(results, std::vector<int> {0});
    p.done(true);
    EXPECT_FALSE(OVFuzzyOptions::OpenSheet());
    EXPECT_EQ(results, (std::vector<int> {0, 1}));
}

TEST_F(CSheetsTest, TurningFuzzyOnShowsOneSheetWhoseCancelAnswersZeroAndSkipAnswersOneUnshown)
{
    CPresented p;
    OVFuzzyOptions::SetPresenter(Presenter(p));
    int window = 0;
    std::vector<int> results;
    auto record = [&results](int result) { results.push_back(result); };

    // Result 1 means that fuzzy goes on. Without a window there is nothing to attach a sheet to,
    // so the answer comes at once.
    OVFuzzyOptions::TurnOnForWindow(nullptr, record);
    EXPECT_EQ(results, std::vector<int> {1}) << "no window: no sheet";
    EXPECT_EQ(p.begun, 0);

    OVFuzzyOptions::TurnOnForWindow(&window, record);
    ASSERT_EQ(p.begun, 1);
    ASSERT_TRUE(OVFuzzyOptions::OpenSheet());
    OVFuzzyOptions::BeginSheetForWindow(&window, record);
    EXPECT_EQ(p.raised, 1) << "the open sheet comes forward";
    EXPECT_EQ(p.begun, 1);
    // The first request is still waiting for its sheet, so the second 1 belongs to this call,
    // which does not wait.
    OVFuzzyOptions::TurnOnForWindow(&window, record);
    EXPECT_EQ(results, (std::vector<int> {1, 1})) << "a sheet is open: on at once";

    // "Don't show again" ticked and Cancel: nothing stored.
    OVFuzzyOptions::OpenSheet()->SetCheck("IDC_DONT_SHOW_AGAIN", 1);
    // A real edit is needed here: if Cancel stored the controls, the flags checked below would
    // lose 0x4000.
    OVFuzzyOptions::OpenSheet()->SetCheck("IDC_MATCH_SIMILAR", 0);
    p.done(false);
    EXPECT_EQ(results, (std::vector<int> {1, 1, 0}));
    EXPECT_FALSE(OVFuzzyOptions::OpenSheet());
    EXPECT_FALSE(OVOptionBool("SkipFuzzyOptions"));
    EXPECT_EQ(g_HostFuzzy.m_nFlags, 0x4000u);

    // OK with "Don't show again": stored; the next turn-on shows nothing.
    OVFuzzyOptions::TurnOnForWindow(&window, record);
    ASSERT_EQ(p.begun, 2);
    // The click on OK stores the settings from the sheet; the completion after it only closes the
    // sheet and answers the caller.
    Host(*OVFuzzyOptions::OpenSheet()).Run(std::vector {Host::Click("IDC_DONT_SHOW_AGAIN"), Host::Click("IDOK")});
    p.done(true);
    EXPECT_EQ(results.back(), 1);
    EXPECT_TRUE(OVOptionBool("SkipFuzzyOptions"));
    OVFuzzyOptions::TurnOnForWindow(&window, record);
    EXPECT_EQ(p.begun, 2) << "skipped: nothing shown";
    // In order: no window, a sheet already open, Cancel, OK, and the skipped sheet.
    EXPECT_EQ(results, (std::vector<int> {1, 1, 0, 1, 1}));
    EXPECT_TRUE(std::make_shared<OVFuzzyOptionsDialog>()->Check("IDC_DONT_SHOW_AGAIN") > 0);
}

// OK of the fuzzy sheet in one process with a private XDG_CONFIG_HOME; a second process then
// reads the same settings at start. Each step runs in a child of the test (a copy of a parent
// that never loaded or wrote fuzzy settings) and ends the child itself.
[[noreturn]] void WriteFuzzyStep()
{
    auto dialog = std::make_shared<OVFuzzyOptionsDialog>();
    // Rows 0, 2 and 5 give 0x1 | 0x4 | 0x20 = 37. Match similar is not touched, so its 0x4000 has
    // to be on from the start for the 16421 that the reading step prints.
    dialog->OptionChecks() = {1, 0, 1, 0, 0, 1};
    // Level row 2 stores 80 and distance row 3 stores 4.
    dialog->SetSelected("IDC_COMBO_LEVEL", 2);
    dialog->SetSelected("IDC_COMBO_MAX", 3);
    CStrCharRange latin, word;
    latin.Set(0x41, 0x5A, "Latn,Lu", u"", u"", true, true);
    word.Set(-1, -1, "", u"colour", u"color", false, false);
    // An index of -1 appends the rule, so the two calls also fix the order in which the reader
    // lists them.
    dialog->SetRange(latin, -1);
    dialog->SetRange(word, -1);
    int code = 0;
    // The exit codes 1 and 2 tell a refused OK from a failed write. The write is asked for
    // explicitly because the _Exit below runs no destructors or exit handlers that could do it
    // later.
    if (!dialog->DialogOK()) {
        std::fprintf(stderr, "OK of the fuzzy sheet refused\n");
        code = 1;
    } else if (!OVUserDefaults::Standard().Synchronize().Ok()) {
        std::fprintf(stderr, "the settings were not written\n");
        code = 2;
    }
    // _Exit need not flush the standard streams, so this is done first; otherwise a message could
    // be lost.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(code);
}

[[noreturn]] void ReadFuzzyStep()
{
    OVLoadAppSettings();
    // Printed to stderr because the exit test matches only what the child writes there.
    std::fprintf(stderr, "fuzzy %u %d %d %zu", g_HostFuzzy.m_nFlags, g_HostFuzzy.m_nPercent, g_HostFuzzy.m_nMaxEditDist,
                 g_HostFuzzy.m_CCArray.size());
    // Empty strings still leave their separating spaces: the first rule has three spaces after
    // "Latn,Lu" and the second has two after "-1 -1". The expected text depends on this exact
    // spacing.
    for (const CStrCharRange& r : g_HostFuzzy.m_CCArray)
        std::fprintf(stderr, " [%d %d %s %s %s %d %d]", r.m_nMin, r.m_nMax, r.m_sProps.c_str(), U16ToUtf8(r.m_sFind).c_str(),
                     U16ToUtf8(r.m_sTreatAs).c_str(), int(r.m_bCharRange), int(r.m_bEnabled));
    std::fprintf(stderr, "\n");
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(0);
}

TEST(CFuzzyPersistence, FuzzySettingsOfOneProcessAreReadByTheNext)
{
    // Built before the children start, so both inherit the same settings home and the file written
    // by the first is there for the second.
    CSettingsTestHome home;
    // The writing step prints only on failure, so an empty stderr is part of success.
    EXPECT_EXIT(WriteFuzzyStep(), testing::ExitedWithCode(0), testing::IsEmpty());
    EXPECT_TRUE(std::filesystem::exists(home.SettingsJson()));
    EXPECT_EXIT(ReadFuzzyStep(), testing::ExitedWithCode(0),
                testing::HasSubstr("fuzzy 16421 80 4 2 [65 90 Latn,Lu   1 1] [-1 -1  colour color 0 0]"));
}

// ---- number range sheet ----------------------------------------------------------------------

TEST_F(CSheetsTest, TheNumberRangeSheetStartsFromTheFindTextAndBuildsItsRange)
{
    // Text that is no range is not an error: the sheet falls back to integers with the default
    // settings.
    OVNumberRangeDialog fresh(u"not a range");
    EXPECT_EQ(fresh.Mode(), NumRangeIntegers);
    EXPECT_EQ(fresh.Check("IDC_INCLUDE_MIN"), 1);
    EXPECT_FALSE(fresh.Visible("IDC_CUSTOMIZE_SORT"));
    EXPECT_EQ(fresh.Text("IDC_COMBO_POINT"), std::string(1, char(fresh.Locale().m_wchDec)));
    EXPECT_EQ(fresh.Check("IDC_USE_DEF_DATE"), 1);

    OVNumberRangeDialog dialog(u"[5 , 9]");
    EXPECT_EQ(dialog.Text("IDC_EDIT_MIN"), "5");
    EXPECT_EQ(dialog.Text("IDC_EDIT_MAX"), "9");
    Host(dialog).Run(std::vector {Host::Click("IDC_DECIMAL"), Host::Type("IDC_EDIT_MIN", "1"), Host::Type("IDC_EDIT_MAX", "2.5")});
    dialog.ControlTextDidChange("IDC_EDIT_MAX");
    EXPECT_EQ(dialog.Mode(), NumRangeDecimals);
    EXPECT_TRUE(dialog.Enabled("IDC_USE_DEF_POINT"));
    EXPECT_FALSE(dialog.Enabled("IDC_COMBO_POINT"));
    EXPECT_FALSE(dialog.Enabled("IDC_IP_CIDR"));
    // The bound "1" is written back as "1.0" in decimal mode. The default point follows the
    // locale, so where that is not a period "2.5" does not read and there is no range.
    EXPECT_EQ(U16ToUtf8(dialog.Range().value_or(u"none")), dialog.Locale().m_wchDec == u'.' ? "[1.0 , 2.5]" : "none");

    // A custom point "e": the invalid-point label, OK disabled and refused.
    Host(dialog).Run(std::vector {Host::Click("IDC_USE_DEF_POINT"), Host::Type("IDC_COMBO_POINT", "e")});
    dialog.ControlTextDidChange("IDC_COMBO_POINT");
    EXPECT_TRUE(dialog.Visible("IDC_INVALID_POINT"));
    EXPECT_FALSE(dialog.Enabled("IDOK"));
    // Called directly, past the disabled button, to show that OK checks the fields itself.
    EXPECT_FALSE(dialog.DialogOK());
    // Choosing a row fills in the text and checks it again, so the label goes away without a
    // separate text notification.
    dialog.ComboSelectionDidChange("IDC_COMBO_POINT", 1);
    EXPECT_EQ(dialog.Text("IDC_COMBO_POINT"), ",");
    EXPECT_FALSE(dialog.Visible("IDC_INVALID_POINT"));

    // A CIDR address fills the bounds.
    OVNumberRangeDialog address(u"");
    Host(address).Run(std::vector {Host::Click("IDC_IP"), Host::Click("IDC_IP_CIDR"), Host::Type("IDC_EDIT_IP", "10.0.0.0/30")});
    address.ControlTextDidChange("IDC_EDIT_IP");
    EXPECT_EQ(address.Text("IDC_EDIT_MIN"), "10.0.0.0");
    EXPECT_EQ(address.Text("IDC_EDIT_MAX"), "10.0.0.3");
    EXPECT_FALSE(address.Enabled("IDC_EDIT_MIN"));
    EXPECT_EQ(U16ToUtf8(address.Range().value_or(u"none")), "10.0.0.0/30");
    // A bracketed range typed there is no CIDR address: the bounds stay, OK is off.
    for (const char* typed : {"[1 , 5]", "10.0.0.1"}) {
        Host(address).Run(std::vector {Host::Type("IDC_EDIT_IP", typed)});
        address.ControlTextDidChange("IDC_EDIT_IP");
        EXPECT_EQ(address.Text("IDC_EDIT_MIN"), "10.0.0.0") << typed;
        EXPECT_EQ(address.Text("IDC_EDIT_MAX"), "10.0.0.3") << typed;
        // The bounds still show the last address that was read, so the range must not be built
        // from them; it is absent until the typed text reads as CIDR again.
        EXPECT_FALSE(address.Range().has_value()) << typed;
        EXPECT_FALSE(address.Enabled("IDOK")) << typed;
    }

    // A date format that does not read: the invalid-date label.
    OVNumberRangeDialog dates(u"[2024-01-02 ,  \"yyyy-MM-dd\" ]");
    EXPECT_EQ(dates.Mode(), NumRangeDates);
    EXPECT_EQ(dates.Check("IDC_USE_DEF_DATE"), 0);
    EXPECT_EQ(dates.Text("IDC_COMBO_DATE"), "yyyy-MM-dd");
    EXPECT_EQ(dates.Text("IDC_EDIT_MIN"), "2024-01-02");
    Host(dates).Run(std::vector {Host::Type("IDC_COMBO_DATE", "q")});
    dates.ControlTextDidChange("IDC_COMBO_DATE");
    EXPECT_TRUE(dates.Visible("IDC_INVALID_DATE"));
    EXPECT_FALSE(dates.Enabled("IDOK"));
    dates.ComboSelectionDidChange("IDC_COMBO_DATE", 3);
    EXPECT_EQ(dates.Text("IDC_COMBO_DATE"), "yyyy-MM-dd");
    EXPECT_FALSE(dates.Visible("IDC_INVALID_DATE"));
    // The text comes back exactly as it was given, including the doubled spaces and the empty
    // maximum.
    EXPECT_EQ(U16ToUtf8(dates.Range().value_or(u"none")), "[2024-01-02 ,  \"yyyy-MM-dd\" ]");
    EXPECT_TRUE(dates.Enabled("IDC_BROWSE_DATE"));
    // The example shows the installed clock's day in the first chosen format.
    ov::SetLocalTimeSource([] { return ov::CLocalTime {2024, 3, 6, 9, 10, 0, 0, 0}; });
    dates.ComboSelectionDidChange("IDC_COMBO_DATE", 8);
    ov::SetLocalTimeSource(nullptr);
    const std::string example = dates.Text("IDC_DATE_EXAMPLE");
    // Only the last 19 characters, the length of the date and time, are compared, so the words
    // before the example do not matter.
    EXPECT_EQ(example.substr(example.size() - 19), "2024-03-09 10:00:00") << "the first of two formats: " << example;
}

TEST_F(CSheetsTest, DontShowAgainIsKeptAndTheSheetsCompletionHasTheRangeOrNone)
{
    EXPECT_TRUE(OVNumberRange::ShowsDialog());
    std::function<void(bool)> done;
    std::shared_ptr<OVNumberRangeDialog> shown;
    OVNumberRange::CPresenter presenter;
    presenter.make = [](const std::u16string& range) { return std::make_shared<OVNumberRangeDialog>(range); };
    presenter.begin = [&](void*, std::shared_ptr<OVNumberRangeDialog> dialog, std::function<void(bool)> finished) {
        shown = std::move(dialog);
        done = std::move(finished);
        return true;
    };
    OVNumberRange::SetPresenter(presenter);
    std::vector<std::string> results;
    // A missing range is recorded as "none", so that Cancel and an absent sheet can be told from a
    // range text in one list.
    auto record = [&results](std::optional<std::u16string> range) { results.push_back(range ? U16ToUtf8(*range) : "none"); };
    int window = 0;
    OVNumberRange::BeginSheetForWindow(&window, u"[1 , 2]", record);
    ASSERT_TRUE(shown);
    done(false);
    EXPECT_EQ(results, std::vector<std::string> {"none"}) << "Cancel";
    OVNumberRange::BeginSheetForWindow(&window, u"[1 , 2]", record);
    // Only the maximum is typed; the minimum of 1 comes from the text passed to
    // BeginSheetForWindow, which gives "[1 , 100]".
    Host(*shown).Run(std::vector {Host::Type("IDC_EDIT_MAX", "100"), Host::Click("IDC_DONT_SHOW_AGAIN"), Host::Click("IDOK")});
    ASSERT_EQ(shown->Outcome(), std::optional(true));
    done(true);
    EXPECT_EQ(results.back(), "[1 , 100]");
    EXPECT_FALSE(OVNumberRange::ShowsDialog());
    // The setting is stored in the opposite sense: OVSkipNumRange is true when ShowsDialog is
    // false.
    EXPECT_EQ(OVUserDefaults::Standard().Bool("OVSkipNumRange"), std::optional(true));
    EXPECT_EQ(OVNumberRangeDialog(u"").Check("IDC_DONT_SHOW_AGAIN"), 1);
    // A fuzzy options sheet is no number range sheet, so the lookup by dialog has to answer with
    // nothing.
    EXPECT_FALSE(OVNumberRange::RangeOfDialog(std::make_shared<OVFuzzyOptionsDialog>().get()));
    OVNumberRange::SetShowsDialog(true);

    // Without a sheet the completion has none at once.
    OVNumberRange::SetPresenter({[](const std::u16string&) { return std::shared_ptr<OVNumberRangeDialog>(); }, nullptr});
    OVNumberRange::BeginSheetForWindow(&window, u"", record);
    EXPECT_EQ(results.back(), "none");
}

}  // namespace
