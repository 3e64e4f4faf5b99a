// The Extract Frequent dialog without a display: what a first run shows and what stored
// choices bring back, the greyed boxes (cells outside a separated-values mode, case for the
// address types, selection only with all documents) and the flags OK gives, the ignore list's
// added, typed and deleted rows, refused line counts, a count past 32 bits, and the dictionary
// OK writes and Cancel leaves.

#include "app/csv/csv_frequent_dialog.h"

#include "app/settings/user_defaults.h"
#include "app/shell/beep.h"
#include "core/runtime/host/csv_modes.h"
#include "tests/app/settings/settings_test_home.h"

#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <climits>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using Host = COVHeadlessDialogHost;

/// What a dialog shows: the ticked type, the boxes (check and enabled), the count, the mode
/// and the list.
struct CShown {
    // ShownOf joins the ids of all ticked buttons here, so two buttons ticked at once give a
    // joined name such as IDC_CELLSIDC_EMAIL, which matches no expected value.
    std::string type;
    int8_t matchCase = 0;
    bool caseEnabled = false;
    int8_t selOnly = 0;
    bool selOnlyEnabled = false;
    int8_t openDoc = 0;
    bool cellsEnabled = false;
    std::string lines;
    // Zero-based row of the mode list; the dialog's CsvMode() counts from one instead, so row 2
    // here is mode 3 there.
    int32_t mode = -1;
    std::vector<std::string> rows;
    // Memberwise, so a field added here is compared at once; add it to the stream operator too, or
    // a failure will show two values that look the same.
    bool operator==(const CShown&) const = default;
};

// GoogleTest finds this operator by argument lookup and prints both sides of a failed EXPECT_EQ
// with it; without it a mismatch would be shown as raw bytes.
std::ostream& operator<<(std::ostream& out, const CShown& s)
{
    // The int casts matter because int8_t streams as a character: a cleared box would put a zero
    // byte in the message instead of the digit 0.
    out << "{" << s.type << " case " << int(s.matchCase) << (s.caseEnabled ? "" : " (grey)") << " sel " << int(s.selOnly)
        << (s.selOnlyEnabled ? "" : " (grey)") << " open " << int(s.openDoc) << " cells " << (s.cellsEnabled ? "on" : "grey")
        << " lines " << s.lines << " mode " << s.mode << " rows";
    for (const std::string& r : s.rows)
        out << " [" << r << "]";
    return out << "}";
}

CShown ShownOf(OVExtractFrequentDialog& d)
{
    CShown s;
    for (const char* id : OVExtractFrequentDialog::TypeButtons())
        if (d.Check(id) > 0)
            s.type += id;
    s.matchCase = d.Check("IDC_CASE");
    s.caseEnabled = d.Enabled("IDC_CASE");
    s.selOnly = d.Check("IDC_SEL_ONLY");
    s.selOnlyEnabled = d.Enabled("IDC_SEL_ONLY");
    s.openDoc = d.Check("IDC_OPEN_DOC");
    s.cellsEnabled = d.Enabled("IDC_CELLS");
    s.lines = d.Text("IDC_LINES");
    s.mode = d.Selected("IDC_COMBO_CSV");
    s.rows = d.List("IDC_LIST")->rows;
    return s;
}

/// The list as the user leaves it: rows selected, then a command.
void SelectRows(OVExtractFrequentDialog& d, COVIndexSet rows)
{
    // The selection is written before ListChanged, because that call names only the list and the
    // dialog has to read the new rows from it.
    d.List("IDC_LIST")->selection = std::move(rows);
    d.ListChanged("IDC_LIST");
}

class CsvFrequentDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The sound is a lambda holding this fixture, so TearDown must take it away again before
        // the fixture is destroyed.
        OVSetBeepSound([this] { ++m_beeps; });
        m_modes = g_SVArray;
        // The mode table is a global, so the real one is kept in m_modes and put back in TearDown.
        // The cases rely on these three entries in this order: index 0 is CSV, 1 is TSV, 2 is
        // Semicolon, and 9 is past the end.
        g_SVArray = {CSV(u"CSV", -1, u",", -1, true, true, 0, 16, 1, 0, false, 1, false, nullptr, u'"'),
                     CSV(u"TSV", -1, u"\t", -1, true, true, 0, 16, 1, 0, false, 1, false, nullptr, u'"'),
                     CSV(u"Semicolon", -1, u";", -1, true, true, 0, 16, 1, 0, false, 1, false, nullptr, u'"')};
    }
    void TearDown() override
    {
        OVSetBeepSound(nullptr);
        g_SVArray = m_modes;
    }
    // The assertion returns from this helper alone; a test that calls it runs on after a failed
    // store, with the failure recorded.
    static void Store(const char* json) { ASSERT_TRUE(OVUserDefaults::Standard().SetJson("OVExtractFrequent", json)); }
    // With nothing stored the returned document is a JSON null, so callers check IsObject before
    // they index it. Parse copies the strings into the document, which is why the text may go out
    // of scope here.
    static rapidjson::Document Stored()
    {
        rapidjson::Document doc;
        const std::optional<std::string> json = OVUserDefaults::Standard().Json("OVExtractFrequent");
        if (json)
            doc.Parse(json->c_str());
        return doc;
    }

    CSettingsTestHome m_home;
    std::vector<CSV> m_modes;
    int m_beeps = 0;
};

// What the dialog shows before the user touches it, from the stored dictionary (or none),
// the pane's selection and the document's mode.
TEST_F(CsvFrequentDialogTest, OpensWithTheStoredChoicesOrTheFirstRunOnes)
{
    struct CCase {
        const char* name;
        // Written to the settings as it stands, so a case can also hold an array, wrong types or
        // numbers out of range.
        const char* stored;  // null: none
        bool selected;
        int32_t csvIndex;
        CShown shown;
    };
    // In flags, 0x2 is the case tick, 0x8 selection only and 0x8000 all documents. A stored 10 is
    // 0x8 + 0x2: case comes back ticked, but selection only follows the selected argument, here
    // false. Stored 32768 is 0x8000 alone, so case is off, and selection only is off and greyed
    // although there is a selection.
    const CCase cases[] = {
        {"first run with a selection", nullptr, true, -1,
         {"IDC_WHOLE_LINES", 1, true, 1, true, 0, false, "100", 0, {}}},
        {"first run without one, in a TSV document", nullptr, false, 1,
         {"IDC_WHOLE_LINES", 1, true, 0, false, 0, true, "100", 1, {}}},
        {"stored cells outside a separated-values mode", R"({"type": 2, "flags": 0, "csv": 2})", true, -1,
         {"IDC_WHOLE_LINES", 0, true, 1, true, 0, false, "100", 2, {}}},
        {"stored cells in a CSV document: the document's mode wins", R"({"type": 2, "csv": 2})", false, 0,
         {"IDC_CELLS", 1, true, 0, false, 0, true, "100", 0, {}}},
        {"stored IPv6: case greyed with its tick", R"({"type": 4, "flags": 2})", false, -1,
         {"IDC_IPV6", 1, false, 0, false, 0, false, "100", 0, {}}},
        {"stored all documents: selection only off and greyed", R"({"flags": 32768, "lines": 7})", true, -1,
         {"IDC_WHOLE_LINES", 0, true, 0, false, 1, false, "7", 0, {}}},
        {"the stored selection bit is not used", R"({"flags": 10})", false, -1,
         {"IDC_WHOLE_LINES", 1, true, 0, false, 0, false, "100", 0, {}}},
        {"a mode index past the table, strings among other entries", R"({"csv": 9, "ignore": [1, "x", null, "y"]})", false,
         -1, {"IDC_WHOLE_LINES", 1, true, 0, false, 0, false, "100", 0, {"x", "y"}}},
        {"a negative mode index, a type no button stands for", R"({"csv": -2, "type": 9})", false, -1,
         {"IDC_WHOLE_LINES", 1, true, 0, false, 0, false, "100", 0, {}}},
        {"not a dictionary", R"([1, 2])", false, -1, {"IDC_WHOLE_LINES", 1, true, 0, false, 0, false, "100", 0, {}}},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts without a dictionary, otherwise one with a null stored text would open
        // with the choices of the case before it.
        OVUserDefaults::Standard().Remove("OVExtractFrequent");
        if (c.stored)
            Store(c.stored);
        OVExtractFrequentDialog dialog(nullptr, c.selected, c.csvIndex);
        EXPECT_EQ(ShownOf(dialog), c.shown);
        EXPECT_FALSE(dialog.Enabled("IDC_DELETE")) << "no row selected";
        EXPECT_EQ(dialog.List("IDC_LIST")->title, "Strings to ignore");
        EXPECT_TRUE(dialog.List("IDC_LIST")->multiple);
        EXPECT_EQ(dialog.List("IDC_LIST")->editableColumn, 0);
        EXPECT_FALSE(dialog.List("IDC_LIST")->checkable);
    }
    // The dialog is a temporary that dies at the end of this statement, so the items are held by
    // value and not by reference.
    const std::vector<std::string> items = OVExtractFrequentDialog(nullptr, false, -1).PopUpItems("IDC_COMBO_CSV");
    EXPECT_EQ(items, (std::vector<std::string>{"CSV", "TSV", "Semicolon"})) << "the modes in table order";
}

// What OK gives and stores after the user's clicks, typing and list edits; a refused OK
// beeps and keeps the dialog with its contents.
TEST_F(CsvFrequentDialogTest, OkGivesTheChoicesOrRefusesWithABeep)
{
    struct CCase {
        const char* name;
        bool selected;
        int32_t csvIndex;
        std::function<void(OVExtractFrequentDialog&)> act;  // before OK
        // When false, the five fields after it are fillers: the loop goes on to the next case
        // before it reads them.
        bool accepted;
        uint64_t flags;
        int32_t type;
        int32_t lines;
        // Counted from one, as CsvMode() gives it, while the dictionary holds the row from zero:
        // choosing row 2 gives mode 3 and stores 2.
        int32_t mode;
        std::vector<std::string> ignore;
    };
    // The steps are captured by value because the returned function runs later, in the loop, when
    // the argument of this lambda is long gone.
    const auto steps = [](std::vector<COVHostStep> s) {
        return [s](OVExtractFrequentDialog& d) { Host(d).Run(s); };
    };
    // The flags are sums of the ticks: untouched with a selection is 0x2 + 0x8 = 0xA. With all
    // documents it is 0x8000 + 0x2 = 0x8002, even though the second step ticks selection only
    // again from code. A greyed case box still counts by its tick, so IPv4 gives 0x2, and IPv6
    // gives 0 after case was clicked off.
    const CCase cases[] = {
        {"untouched with a selection", true, -1, steps({}), true, 0xA, 0, 100, 1, {}},
        {"untouched without one", false, -1, steps({}), true, 0x2, 0, 100, 1, {}},
        {"IPv4 keeps the greyed case tick", false, -1, steps({Host::Click("IDC_IPV4")}), true, 0x2, 3, 100, 1, {}},
        {"IPv6 with case off", false, -1, steps({Host::Click("IDC_CASE"), Host::Click("IDC_IPV6")}), true, 0, 4, 100, 1, {}},
        {"all documents never adds the selection bit", true, -1,
         steps({Host::Click("IDC_OPEN_DOC"), Host::Check("IDC_SEL_ONLY", 1)}), true, 0x8002, 0, 100, 1, {}},
        {"selection only off", true, -1, steps({Host::Click("IDC_SEL_ONLY")}), true, 0x2, 0, 100, 1, {}},
        {"cells, e-mail: the last button on counts", false, 0,
         steps({Host::Click("IDC_CELLS"), Host::Check("IDC_EMAIL", 1)}), true, 0x2, 6, 100, 1, {}},
        {"no button on: whole lines", false, -1, steps({Host::Check("IDC_WHOLE_LINES", 0)}), true, 0x2, 0, 100, 1, {}},
        {"URIs, 25, the third mode", false, -1,
         steps({Host::Click("IDC_URI"), Host::Type("IDC_LINES", "25"), Host::Select("IDC_COMBO_CSV", 2)}), true, 0x2, 5, 25, 3,
         {}},
        {"two rows added, only the second typed", false, -1,
         [](OVExtractFrequentDialog& d) {
             // Both new rows are empty and only row 1 gets text; the expected list holds just that
             // one, so an empty row is left out of what OK gives.
             Host(d).Run(std::vector{Host::Click("IDC_ADD"), Host::Click("IDC_ADD")});
             d.ListEdited("IDC_LIST", 1, "the");
         },
         true, 0x2, 0, 100, 1, {"the"}},
        {"an edit of a row past the list is dropped", false, -1,
         [](OVExtractFrequentDialog& d) {
             Host(d).Run(std::vector{Host::Click("IDC_ADD")});
             d.ListEdited("IDC_LIST", 0, "a");
             d.ListEdited("IDC_LIST", 5, "b");
         },
         true, 0x2, 0, 100, 1, {"a"}},
        {"3000000000 is taken as the largest count, not wrapped", false, -1, steps({Host::Type("IDC_LINES", "3000000000")}),
         true, 0x2, 0, INT32_MAX, 1, {}},
        {"2^32 + 100 is the largest count, not 100", false, -1, steps({Host::Type("IDC_LINES", "4294967396")}), true, 0x2, 0,
         INT32_MAX, 1, {}},
        {"a count past 64 bits too", false, -1, steps({Host::Type("IDC_LINES", "99999999999999999999")}), true, 0x2, 0,
         INT32_MAX, 1, {}},
        {"2147483647 itself", false, -1, steps({Host::Type("IDC_LINES", " 2147483647")}), true, 0x2, 0, INT32_MAX, 1, {}},
        {"0 refused", false, -1, steps({Host::Type("IDC_LINES", "0")}), false, 0, 0, 0, 0, {}},
        {"-1 refused", false, -1, steps({Host::Type("IDC_LINES", "-1")}), false, 0, 0, 0, 0, {}},
        {"abc refused", false, -1, steps({Host::Type("IDC_LINES", "abc")}), false, 0, 0, 0, 0, {}},
        {"empty refused", false, -1, steps({Host::Type("IDC_LINES", "")}), false, 0, 0, 0, 0, {}},
        {"a negative past 64 bits refused", false, -1, steps({Host::Type("IDC_LINES", "-99999999999999999999")}), false, 0, 0,
         0, 0, {}},
        {"no mode chosen refused", false, -1, steps({Host::Select("IDC_COMBO_CSV", -1)}), false, 0, 0, 0, 0, {}},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        OVUserDefaults::Standard().Remove("OVExtractFrequent");
        OVExtractFrequentDialog dialog(nullptr, c.selected, c.csvIndex);
        c.act(dialog);
        // The count and the rows are taken after the case's edits and before OK, so a refusal can
        // be checked to have changed neither.
        const std::string typed = dialog.Text("IDC_LINES");
        const std::vector<std::string> rows = dialog.IgnoreRows();
        // Cleared after the edits so that only a beep from OK itself is counted.
        m_beeps = 0;
        Host(dialog).Run(std::vector{Host::Click("IDOK")});
        EXPECT_EQ(dialog.Finished(), c.accepted);
        EXPECT_EQ(m_beeps, c.accepted ? 0 : 1);
        if (!c.accepted) {
            EXPECT_EQ(dialog.Text("IDC_LINES"), typed) << "the dialog keeps its contents";
            EXPECT_EQ(dialog.IgnoreRows(), rows);
            EXPECT_FALSE(OVUserDefaults::Standard().Contains("OVExtractFrequent")) << "nothing stored";
            continue;
        }
        EXPECT_EQ(dialog.Flags(), c.flags);
        EXPECT_EQ(dialog.Type(), c.type);
        EXPECT_EQ(dialog.Lines(), c.lines);
        EXPECT_EQ(dialog.CsvMode(), c.mode);
        EXPECT_EQ(dialog.Ignore(), c.ignore);
        const rapidjson::Document stored = Stored();
        // This has to stop the test on failure, because the lookups by name below need an object;
        // indexing a JSON null trips an assertion inside RapidJSON.
        ASSERT_TRUE(stored.IsObject());
        EXPECT_EQ(stored["flags"].GetUint64(), c.flags);
        EXPECT_EQ(stored["type"].GetInt(), c.type);
        EXPECT_EQ(stored["lines"].GetInt(), c.lines);
        EXPECT_EQ(stored["csv"].GetInt(), c.mode - 1);
        std::vector<std::string> ignore;
        for (const rapidjson::Value& v : stored["ignore"].GetArray())
            ignore.emplace_back(v.GetString());
        EXPECT_EQ(ignore, c.ignore);
    }
}

// Rows added start their edit; several selected rows go at once, exactly those; the delete
// button follows the selection; the next run shows what OK stored, Cancel stores nothing.
TEST_F(CsvFrequentDialogTest, TheIgnoreListAndTheNextRun)
{
    // 32770 is 0x8000 + 0x2, all documents and case. Type 5 is the sixth button, IDC_URI, and csv
    // 1 is the second row of the mode list.
    Store(R"({"ignore": ["a", "b", "c", "d", "e"], "flags": 32770, "type": 5, "lines": 12, "csv": 1})");
    OVExtractFrequentDialog dialog(nullptr, true, -1);
    EXPECT_EQ(ShownOf(dialog), (CShown{"IDC_URI", 1, true, 0, false, 1, false, "12", 1, {"a", "b", "c", "d", "e"}}));
    // The rows are not adjacent on purpose: of a, b, c, d, e these are b, d and e. Removing them
    // one at a time from the front would shift the later rows and take the wrong ones; a and c
    // must stay.
    SelectRows(dialog, COVIndexSet{1, 3, 4});
    EXPECT_TRUE(dialog.Enabled("IDC_DELETE"));
    Host(dialog).Run(std::vector{Host::Click("IDC_DELETE")});
    EXPECT_EQ(dialog.List("IDC_LIST")->rows, (std::vector<std::string>{"a", "c"}));
    EXPECT_FALSE(dialog.Enabled("IDC_DELETE")) << "nothing selected after the delete";
    // A selection past the rows removes nothing more.
    SelectRows(dialog, COVIndexSet{1, 7});
    // Two rows are left here, a and c. Row 1 is c and goes; row 7 does not exist and is passed
    // over.
    Host(dialog).Run(std::vector{Host::Click("IDC_DELETE")});
    EXPECT_EQ(dialog.List("IDC_LIST")->rows, (std::vector<std::string>{"a"}));

    // Kept to compare with the value after the add: the rows alone would not tell that the list
    // was also asked to redraw.
    const uint64_t generation = dialog.List("IDC_LIST")->generation;
    Host(dialog).Run(std::vector{Host::Click("IDC_ADD")});
    EXPECT_EQ(dialog.List("IDC_LIST")->rows, (std::vector<std::string>{"a", ""}));
    EXPECT_GT(dialog.List("IDC_LIST")->generation, generation) << "drawn again";
    EXPECT_EQ(dialog.List("IDC_LIST")->editRequest, 1) << "the new row's edit starts";
    EXPECT_EQ(dialog.List("IDC_LIST")->selection, COVIndexSet{1});
    dialog.ListEdited("IDC_LIST", 1, "q");
    EXPECT_EQ(dialog.List("IDC_LIST")->rows, (std::vector<std::string>{"a", "q"}));

    // Cancel: the stored dictionary is as it was.
    const std::optional<std::string> before = OVUserDefaults::Standard().Json("OVExtractFrequent");
    // The deletes and the typed q are dropped here, which the last dialog of this test shows
    // again: it still has all five stored rows.
    Host(dialog).Run(std::vector{Host::Click("IDCANCEL")});
    EXPECT_EQ(OVUserDefaults::Standard().Json("OVExtractFrequent"), before);

    // OK, then the next run opens with it.
    OVExtractFrequentDialog second(nullptr, false, -1);
    Host(second).Run(std::vector{Host::Click("IDC_IPV4"), Host::Type("IDC_LINES", "5"), Host::Select("IDC_COMBO_CSV", 2),
                                 Host::Click("IDC_ADD")});
    // The five stored rows are 0 to 4, so the row just added is row 5.
    second.ListEdited("IDC_LIST", 5, "z");
    Host(second).Run(std::vector{Host::Click("IDOK")});
    ASSERT_TRUE(second.Finished());
    OVExtractFrequentDialog third(nullptr, false, -1);
    // Mixes what was changed with what was carried over: the type, count, mode and z are new,
    // while the case tick and all documents come from the stored 32770. Case is greyed because of
    // the address type but keeps its tick.
    EXPECT_EQ(ShownOf(third), (CShown{"IDC_IPV4", 1, false, 0, false, 1, false, "5", 2, {"a", "b", "c", "d", "e", "z"}}));
}

// A button's position is the number stored as type, such as 2 for IDC_CELLS and 6 for IDC_EMAIL.
// Moving a button would change what already stored dictionaries mean.
TEST_F(CsvFrequentDialogTest, TheTypeButtonsInOrder)
{
    // Copied into strings so that the comparison goes by characters; as const char pointers the
    // ids would be compared by address.
    const std::vector<std::string> ids(OVExtractFrequentDialog::TypeButtons().begin(), OVExtractFrequentDialog::TypeButtons().end());
    EXPECT_EQ(ids, (std::vector<std::string>{"IDC_WHOLE_LINES", "IDC_WORDS", "IDC_CELLS", "IDC_IPV4", "IDC_IPV6", "IDC_URI",
                                             "IDC_EMAIL"}));
}

}  // namespace
