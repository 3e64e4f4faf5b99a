// The Join dialog in real windows under Xvfb, answered with xdotool clicks and keys: two
// tabs joined through the menu item's action with the second document preselected give a
// new window holding the rows of a model join; the macro export writes the byte-order mark
// and the statement of the dialog's values to a file typed into the chooser, and replaying
// that statement's arguments gives the same document text. The replay's names (empty, not
// found, the earlier of two tabs that both answer to a name), a failed replay that leaves
// no document, a name the export refuses, and the alert when no document has a mode.
//
// The macro engine does not exist yet: the recorded step is replayed through the runner
// with the statement's arguments, which is what the engine's step player will call.

#include "tests/app/csv/gtk/csv_dialogs_window_fixture.h"

#include "app/commands/gtk/command_actions.h"
#include "app/csv/join_macro.h"
#include "app/dialogs/gtk/dialog_popup.h"
#include "app/documents/document.h"
#include "app/documents/document_record.h"
#include "app/shell/strings.h"
#include "core/document/join/join_core.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace ov::gtk;
using ov::gtk::csvtest::AnswerMessage;
using ov::gtk::csvtest::CLargeFilePane;
using ov::gtk::csvtest::CsvDialogsWindowTest;
using ov::gtk::csvtest::MadeSince;
using ov::gtk::csvtest::OpenIds;
using ov::gtk::csvtest::TopLevelOnScreen;

/// A join of two separated-values texts on their first cells as the dialog's first use
/// asks it (heading lines kept as the first row, every column of both): each line of the
/// first text with every line of the second whose key equals its key, in the first text's
/// order; lines without a partner are left out.
std::string ModelJoin(const std::vector<std::vector<std::string>>& one, const std::vector<std::vector<std::string>>& two)
{
    std::string text;
    const auto row = [&text](const std::vector<std::string>& a, const std::vector<std::string>& b) {
        std::string line;
        for (const std::vector<std::string>* cells : {&a, &b})
            for (const std::string& cell : *cells)
                line += (line.empty() ? "" : ",") + cell;
        text += line + "\n";
    };
    row(one[0], two[0]);
    for (size_t i = 1; i < one.size(); ++i)
        for (size_t j = 1; j < two.size(); ++j)
            if (one[i][0] == two[j][0])
                row(one[i], two[j]);
    return text;
}

std::string FileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string Utf16LeBytes(const std::u16string& text)
{
    std::string bytes;
    for (char16_t c : text) {
        bytes += char(c & 0xFF);
        bytes += char(c >> 8);
    }
    return bytes;
}

/// The texts of a message dialog on screen over parent, then its OK; none when none came.
std::vector<std::string> AnswerMessageOver(GtkWindow* parent)
{
    GtkWindow* alert = TopLevelOnScreen(
        [parent](GtkWidget* w) { return GTK_IS_MESSAGE_DIALOG(w) && gtk_window_get_transient_for(GTK_WINDOW(w)) == parent; });
    return alert ? AnswerMessage(GTK_WIDGET(alert)) : std::vector<std::string>{};
}

/// The pop-up below root whose items include the VBScript kind's title.
GtkDropDown* KindPopUp(GtkWidget* root)
{
    if (GTK_IS_DROP_DOWN(root))
        if (GListModel* items = gtk_drop_down_get_model(GTK_DROP_DOWN(root)); items && GTK_IS_STRING_LIST(items))
            for (guint i = 0; i < g_list_model_get_n_items(items); ++i)
                if (std::string(gtk_string_list_get_string(GTK_STRING_LIST(items), i)) == "VBScript Files (*.vbov)")
                    return GTK_DROP_DOWN(root);
    for (GtkWidget* child = gtk_widget_get_first_child(root); child; child = gtk_widget_get_next_sibling(child))
        if (GtkDropDown* found = KindPopUp(child))
            return found;
    return nullptr;
}

class JoinWindowTest : public CsvDialogsWindowTest {
protected:
    void TearDown() override
    {
        OVUserDefaults::Standard().Remove("OVJoinCsvFlags");
        OVUserDefaults::Standard().Remove("OVJoinCsvSeparator");
        OVUserDefaults::Standard().Remove("OVJoinCsvColumn1");
        OVUserDefaults::Standard().Remove("OVJoinCsvColumn2");
        OVUserDefaults::Standard().Remove("OVJoinCsvLimit");
        CsvDialogsWindowTest::TearDown();
    }
    /// Two tabs of one window, the first selected (so the second was active before it).
    void OpenTwo(const std::string& bytes1, const std::string& bytes2)
    {
        for (const char* key : {"OVJoinCsvFlags", "OVJoinCsvSeparator", "OVJoinCsvColumn1", "OVJoinCsvColumn2", "OVJoinCsvLimit"})
            OVUserDefaults::Standard().Remove(key);
        OVUserDefaults::Standard().SetInt("OVOpenIn", 1);
        m_left = Open("left.csv", bytes1);
        m_right = Open("right.csv", bytes2);
        ASSERT_TRUE(m_left && m_right);
        ASSERT_EQ(OVDocumentWindow(m_right), OVDocumentWindow(m_left)) << "tabs of one window";
        // Results open in windows of their own (0: new documents in new windows).
        OVUserDefaults::Standard().SetInt("OVOpenIn", 0);
        ASSERT_TRUE(OVSelectDocument(m_left));
        ASSERT_TRUE(SpinUntil([&] { return OVCurrentDocumentId() == m_left; }));
    }
    static bool TypeTo(GtkWindow* window, const std::string& text)
    {
        return GtkTestXDo(Xid(GTK_WIDGET(window)), {"windowfocus", "--sync", "WID", "type", "--window", "WID", "--delay", "60", text});
    }
    static bool KeysTo(GtkWindow* window, const std::vector<std::string>& keys)
    {
        std::vector<std::string> args = {"windowfocus", "--sync", "WID", "key", "--window", "WID", "--delay", "60"};
        args.insert(args.end(), keys.begin(), keys.end());
        return GtkTestXDo(Xid(GTK_WIDGET(window)), args);
    }
    /// IDC_EXPORT clicked: the save chooser once its name field shows the proposed name and
    /// has the focus (typing before that would go to a field not yet set up).
    static GtkWindow* OpenChooser(OVCsvSheet& sheet)
    {
        if (!Click(sheet.Control("IDC_EXPORT")))
            return nullptr;
        GtkWindow* chooser = TopLevelOnScreen([](GtkWidget* w) { return GTK_IS_FILE_CHOOSER(w); });
        if (!chooser)
            return nullptr;
        const bool ready = SpinUntil([&] {
            GtkWidget* focus = gtk_window_get_focus(chooser);
            return focus && GTK_IS_EDITABLE(focus) && gtk_widget_get_mapped(focus) &&
                   std::string(gtk_editable_get_text(GTK_EDITABLE(focus))) == "Join.jsov";
        });
        EXPECT_TRUE(ready) << "the chooser's name field";
        return ready ? chooser : nullptr;
    }
    /// The whole name field replaced by name, then Return.
    static bool TypeName(GtkWindow* chooser, const std::string& name)
    {
        return KeysTo(chooser, {"ctrl+a"}) && TypeTo(chooser, name) && KeysTo(chooser, {"Return"});
    }
    /// Two small documents, the Join dialog on them through its action and its split-one
    /// kind picked from the pop-up of kinds; before: the documents open until then.
    void OpenSplitKind(std::set<uint64_t>& before, std::shared_ptr<OVCsvSheet>& sheet, OVJoinCsvDialog*& dialog)
    {
        ASSERT_NO_FATAL_FAILURE(OpenTwo("id,v\n1,a\n2,b\n", "id,w\n1;2,x\n"));
        before = OpenIds();
        sheet = Choose(m_left, "joinCsv");
        ASSERT_TRUE(sheet);
        dialog = dynamic_cast<OVJoinCsvDialog*>(sheet->CsvModel());
        ASSERT_TRUE(dialog);
        Pick(*sheet, "IDC_COMBO_WHERE", 3);
        ASSERT_TRUE(SpinUntil([&] { return dialog->Where() == 3; }));
    }
    /// A split kind's dialog open (`OpenSplitKind`) with the field id ready for typing.
    struct CSplitField {
        std::set<uint64_t> before;
        std::shared_ptr<OVCsvSheet> sheet;
        OVJoinCsvDialog* dialog = nullptr;
        GtkWidget* field = nullptr;
        GtkWidget* ok = nullptr;
    };
    void OpenSplitField(const char* id, CSplitField& f)
    {
        ASSERT_NO_FATAL_FAILURE(OpenSplitKind(f.before, f.sheet, f.dialog));
        f.field = f.sheet->Control(id);
        f.ok = f.sheet->Control("IDOK");
        ASSERT_TRUE(SpinUntil([&] { return gtk_widget_get_sensitive(f.field); }));
    }
    /// Cancel clicked: the dialog gone, no document made and no beep.
    void CancelLeavesNothing(OVCsvSheet& sheet, const std::set<uint64_t>& before)
    {
        ASSERT_TRUE(Click(sheet.Control("IDCANCEL")));
        ASSERT_TRUE(SpinUntil([&] { return !OVShownCsvSheet(); }));
        GtkTestSettle();
        EXPECT_EQ(OpenIds(), before);
        EXPECT_EQ(m_beeps, 0);
    }
    /// Closes a result document again.
    static void Close(uint64_t id)
    {
        OVMarkDocumentUnchanged(id);
        OVCloseDocument(id);
        SpinUntil([&] { return !OpenIds().count(id); });
    }

    uint64_t m_left = 0;
    uint64_t m_right = 0;
};

TEST_F(JoinWindowTest, JoinThroughItsActionExportAndReplayGiveTheModelJoin)
{
    ASSERT_NO_FATAL_FAILURE(OpenTwo("id,v\n1,a\n2,b\n", "id,w\n2,y\n1,x\n"));
    const std::set<uint64_t> before = OpenIds();
    // CSV > Advanced > Join… clicked in the menu bar, as a user does.
    std::shared_ptr<OVCsvSheet> sheet = Choose(m_left, "joinCsv");
    ASSERT_TRUE(sheet);
    auto* dialog = dynamic_cast<OVJoinCsvDialog*>(sheet->CsvModel());
    ASSERT_TRUE(dialog);
    ASSERT_EQ(dialog->DocumentOf(0)->id, m_left);
    EXPECT_EQ(dialog->DocumentOf(1)->id, m_right) << "the second document preselected";
    GtkWidget* second = sheet->Control("IDC_COMBO_FILE2");
    ASSERT_TRUE(OV_IS_DIALOG_POP_UP(second));
    EXPECT_EQ(gtk_drop_down_get_selected(DropDownOf(OV_DIALOG_POP_UP(second))), 1u) << "shown in its pop-up";
    EXPECT_EQ(sheet->ListOf("IDC_LIST")->Model().Rows()->Count(), 4);

    // The macro export first: a name typed into the chooser, Return.
    const std::filesystem::path file = m_folder / "joined.jsov";
    GtkWindow* chooser = OpenChooser(*sheet);
    ASSERT_TRUE(chooser) << "the save chooser";
    EXPECT_EQ(gtk_window_get_transient_for(chooser), sheet->Window());
    ASSERT_TRUE(TypeName(chooser, file.string()));
    ASSERT_TRUE(SpinUntil([&] { return std::filesystem::exists(file) && !OVCsvDialogs::JoinExportPanel(); })) << "written";
    const std::string leftPath = OVDocumentOf(m_left)->Path(), rightPath = OVDocumentOf(m_right)->Path();
    const std::u16string select = Utf8ToU16(leftPath + ">1-," + rightPath + ">1-");
    const std::u16string statement =
        u"editor.Join(ovJoinIgnoreHeadings1 | ovJoinIgnoreHeadings2,\"" + Utf8ToU16(leftPath) + u"\",\":1\",\"" +
        Utf8ToU16(rightPath) + u"\",\":1\",\"" + select + u"\",\"\",0);\r\n";
    const std::optional<std::u16string> macro = dialog->MacroText(true);
    ASSERT_TRUE(macro);
    EXPECT_EQ(U16ToUtf8(*macro), U16ToUtf8(statement));
    EXPECT_EQ(FileBytes(file), "\xFF\xFE" + Utf16LeBytes(statement));
    EXPECT_TRUE(sheet->Shown()) << "the dialog stays open";

    // OK: a new window holds the joined rows.
    ASSERT_TRUE(Click(sheet->Control("IDOK")));
    const uint64_t made = MadeSince(before);
    ASSERT_NE(made, 0u) << OVStatusMessage(m_left);
    const std::string expected = ModelJoin({{"id", "v"}, {"1", "a"}, {"2", "b"}}, {{"id", "w"}, {"2", "y"}, {"1", "x"}});
    EXPECT_TRUE(SpinUntil([&] { return Text(made) == expected; })) << Text(made) << " | " << expected;
    EXPECT_NE(OVDocumentWindow(made), OVDocumentWindow(m_left)) << "in a new window";
    EXPECT_TRUE(SpinUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(OVDocumentWindow(made))); }));
    EXPECT_EQ(Text(m_left), "id,v\n1,a\n2,b\n") << "the sources are unchanged";
    EXPECT_EQ(Text(m_right), "id,w\n2,y\n1,x\n");
    EXPECT_EQ(m_beeps, 0);

    // The statement's arguments replayed in the sources' window give the same text.
    const std::set<uint64_t> again = OpenIds();
    const int32_t status = OVCsvDialogs::PlayJoinInWindow(OVDocumentWindow(m_left), ovJoinIgnoreHeadings1 | ovJoinIgnoreHeadings2,
                                                          Utf8ToU16(leftPath), u":1", Utf8ToU16(rightPath), u":1", select, u"", 0);
    ASSERT_EQ(status, 0);
    const uint64_t replayed = MadeSince(again);
    ASSERT_NE(replayed, 0u);
    EXPECT_EQ(Text(replayed), Text(made));
}

// Options chosen in the dialog by real clicks (Include all of document 1, the first partner
// only), over a first document holding a quoted cell with a separator: the new window holds
// the rows of that join (a missing partner written as separators), its caret at the start
// without a selection, marked as changed, and it offers no Undo: Ctrl+Z changes nothing
// there. The join touched neither source, nor what their panes show.
TEST_F(JoinWindowTest, OptionsClickedGiveTheirJoinAndTheNewDocumentOffersNoUndo)
{
    ASSERT_NO_FATAL_FAILURE(OpenTwo("id,v\n1,\"a,b\"\n2,B\n3,c\n", "id,w\n2,y\n1,x\n2,z\n"));
    const auto seen = [](uint64_t id) {
        const CViewData& d = View(id).m_ViewData;
        return "caret " + std::to_string(d.m_ptLogicalCaret.x) + "," + std::to_string(d.m_ptLogicalCaret.y) +
               (d.m_bSel ? " selection" : "") + " [" + Text(id) + "]";
    };
    const auto marked = [](uint64_t id) {
        return std::string(gtk_window_get_title(OVDocumentWindow(id))).find("\u2022") != std::string::npos;
    };
    const auto undoOffered = [this] {
        OVUpdateCommandStates();
        return bool(g_action_group_get_action_enabled(G_ACTION_GROUP(m_app), "undo"));
    };
    const std::string left = seen(m_left), right = seen(m_right);

    const std::set<uint64_t> before = OpenIds();
    std::shared_ptr<OVCsvSheet> sheet = Choose(m_left, "joinCsv");
    ASSERT_TRUE(sheet);
    auto* dialog = dynamic_cast<OVJoinCsvDialog*>(sheet->CsvModel());
    ASSERT_TRUE(dialog);
    for (const char* box : {"IDC_INCLUDE_ALL1", "IDC_UNIQUE_KEY2"}) {
        GtkWidget* check = sheet->Control(box);
        ASSERT_TRUE(GTK_IS_CHECK_BUTTON(check)) << box;
        ASSERT_FALSE(gtk_check_button_get_active(GTK_CHECK_BUTTON(check))) << box;
        ASSERT_TRUE(Click(check)) << box;
        ASSERT_TRUE(SpinUntil([&] { return gtk_check_button_get_active(GTK_CHECK_BUTTON(check)); })) << box;
    }
    ASSERT_TRUE(Click(sheet->Control("IDOK")));
    const uint64_t made = MadeSince(before);
    ASSERT_NE(made, 0u) << OVStatusMessage(m_left);
    const uint32_t chosen = ovJoinIncludeAll1 | ovJoinUniqueKey2;
    EXPECT_EQ(dialog->Flags() & chosen, chosen) << dialog->Flags();
    const std::string expected = "id,v,id,w\n1,\"a,b\",1,x\n2,B,2,y\n3,c,,\n";
    ASSERT_TRUE(SpinUntil([&] { return Text(made) == expected; })) << Text(made);
    ASSERT_TRUE(SpinUntil([&] {
        return OVCurrentDocumentId() == made && gtk_widget_get_mapped(GTK_WIDGET(OVDocumentWindow(made)));
    }));
    EXPECT_EQ(seen(made), "caret 0,0 [" + expected + "]");
    EXPECT_TRUE(OVDocumentOf(made)->CoreDocument()->m_bModified);
    EXPECT_TRUE(SpinUntil([&] { return marked(made); })) << gtk_window_get_title(OVDocumentWindow(made));
    EXPECT_FALSE(undoOffered()) << "the rows are the new document's text, not an edit";
    gtk_widget_grab_focus(GTK_WIDGET(OVTextViewOf(OVDocumentPanes(made).front())));
    ASSERT_TRUE(KeysTo(OVDocumentWindow(made), {"ctrl+z"}));
    GtkTestSettle();
    EXPECT_EQ(seen(made), "caret 0,0 [" + expected + "]") << "Ctrl+Z changes nothing";

    // The sources as they were.
    EXPECT_EQ(seen(m_left), left);
    EXPECT_EQ(seen(m_right), right);
    EXPECT_FALSE(marked(m_left));
    EXPECT_EQ(m_beeps, 0);
}

TEST_F(JoinWindowTest, ReplayNamesMissingDocumentsAndAFailedJoin)
{
    ASSERT_NO_FATAL_FAILURE(OpenTwo("k,v\n1,a\n", "k,w\n1,z\n"));
    GtkWindow* window = OVDocumentWindow(m_left);
    const std::set<uint64_t> before = OpenIds();
    struct CCase {
        const char* name;
        std::u16string document1, document2, select;
        int32_t status;
    };
    const CCase cases[] = {
        {"first_not_found", u"nope.csv", u"", u"", int32_t(0xA0000001u)},
        {"second_not_found", u"", u"/no/such.csv", u"", int32_t(0xA0000002u)},
        {"a_column_not_found_leaves_no_document", u"left.csv", u"right.csv", u"left.csv>nothing", int32_t(0xA0000007u)},
        {"a_document_of_neither_side", u"left.csv", u"left.csv", u"right.csv>:1", int32_t(0xA0000006u)},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OVCsvDialogs::PlayJoinInWindow(window, 0, c.document1, u":1", c.document2, u":1", c.select, u"", 0), c.status);
        GtkTestSettle();
        EXPECT_EQ(OpenIds(), before) << "no document is left behind";
    }

    // Empty names: the window's document (its current tab) with itself, whose columns an
    // empty select text gives once.
    ASSERT_EQ(OVCsvDialogs::PlayJoinInWindow(window, 0, u"", u":1", u"", u":1", u"", u"", 0), 0);
    const uint64_t self = MadeSince(before);
    ASSERT_NE(self, 0u);
    EXPECT_EQ(Text(self), "k,v\n1,a\n");
    Close(self);
    ASSERT_EQ(OVCsvDialogs::PlayJoinInWindow(window, 0, u"", u":1", u"", u":1", u"left.csv>:2,left.csv>:2", u"", 0), 0);
    const uint64_t twice = MadeSince(before);
    ASSERT_NE(twice, 0u);
    EXPECT_EQ(Text(twice), "v,v\na,a\n") << "left.csv: the window's document";
}

// A script's texts the join hands the core as zero-terminated ones: a key, column text or
// split kind's separator holding U+0000 (which the core would read as its end: "a\0b" would
// split at "a"), or an empty separator of a split kind, is refused with its status before any
// document is looked for or made; a kind that does not split leaves its separator unused.
TEST_F(JoinWindowTest, ReplayRefusesTextsHoldingANulAndASplitWithoutSeparator)
{
    using namespace std::string_literals;
    ASSERT_NO_FATAL_FAILURE(OpenTwo("k,v\n1,a;b\n", "k,w\n1,z\n"));
    GtkWindow* window = OVDocumentWindow(m_left);
    const std::set<uint64_t> before = OpenIds();
    constexpr int32_t NulInText = int32_t(0xA00000BBu), NoSeparator = int32_t(0xA00000BCu);
    struct CCase {
        const char* name;
        uint32_t flags;
        std::u16string key1, key2, select, separator;
        int32_t status;
    };
    const CCase cases[] = {
        {"split_at_a_nul", ovJoinMatchSplitBoth, u":1", u":1", u"", u"a\0b"s, NulInText},
        {"split_at_a_lone_nul", ovJoinMatchSplitOne, u":1", u":1", u"", u"\0"s, NulInText},
        {"split_at_nothing", ovJoinMatchSplitBoth, u":1", u":1", u"", u"", NoSeparator},
        {"first_key_with_a_nul", 0, u":1\0x"s, u":1", u"", u"", NulInText},
        {"second_key_with_a_nul", 0, u":1", u"k\0"s, u"", u"", NulInText},
        {"select_with_a_nul", 0, u":1", u":1", u"left.csv>:2\0right.csv>:2"s, u"", NulInText},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OVCsvDialogs::PlayJoinInWindow(window, c.flags, u"left.csv", c.key1, u"right.csv", c.key2, c.select,
                                                 c.separator, 0),
                  c.status);
        EXPECT_EQ(OpenIds(), before) << "no document is made";
    }
    // The error's words name the character.
    EXPECT_NE(OVErrorCodeText(NulInText).find("U+0000"), std::string::npos);
    // A kind that does not split ignores a separator holding U+0000 and joins.
    ASSERT_EQ(OVCsvDialogs::PlayJoinInWindow(window, 0, u"left.csv", u":1", u"right.csv", u":1", u"", u"a\0b"s, 0), 0);
    const uint64_t joined = MadeSince(before);
    ASSERT_NE(joined, 0u);
    Close(joined);
    // A split kind at ";" splits the left key cells there.
    ASSERT_EQ(OVCsvDialogs::PlayJoinInWindow(window, ovJoinMatchSplitBoth, u"left.csv", u":1", u"right.csv", u":1",
                                             u"", u";", 0),
              0);
    const uint64_t split = MadeSince(before);
    ASSERT_NE(split, 0u);
    Close(split);
}

TEST_F(JoinWindowTest, AReplayNameTwoTabsAnswerToPicksTheEarlierTab)
{
    OVUserDefaults::Standard().SetInt("OVOpenIn", 1);
    std::filesystem::create_directories(m_folder / "one");
    std::filesystem::create_directories(m_folder / "two");
    const uint64_t first = Open("one/same.csv", "k,v\n1,first\n");
    const uint64_t second = Open("two/same.csv", "k,v\n1,second\n");
    ASSERT_TRUE(first && second);
    ASSERT_EQ(OVDocumentWindow(first), OVDocumentWindow(second));
    OVUserDefaults::Standard().Remove("OVOpenIn");
    ASSERT_TRUE(OVSelectDocument(first));
    const std::set<uint64_t> before = OpenIds();
    // "same.csv" is the file name of both and the display name of one at least: the first
    // tab (in the group's order from the window's document) wins.
    ASSERT_EQ(OVCsvDialogs::PlayJoinInWindow(OVDocumentWindow(first), 0, u"same.csv", u":1", u"same.csv", u":1", u"same.csv>:2",
                                             u"", 0),
              0);
    const uint64_t made = MadeSince(before);
    ASSERT_NE(made, 0u);
    EXPECT_EQ(Text(made), "v\nfirst\n");
}

// The save chooser showing a folder named in Latin-1 bytes and a name typed there: the macro file
// is written into that folder by its bytes (nothing under a name with U+FFFD).
TEST_F(JoinWindowTest, TheMacroIsExportedIntoAFolderNamedInBytesThatAreNotUtf8)
{
    ASSERT_NO_FATAL_FAILURE(OpenTwo("id,v\n1,a\n", "id,w\n1,x\n"));
    std::shared_ptr<OVCsvSheet> sheet = Choose(m_left, "joinCsv");
    ASSERT_TRUE(sheet);
    const std::filesystem::path raw = m_folder / "caf\xE9";
    std::filesystem::create_directories(raw);
    GtkWindow* chooser = OpenChooser(*sheet);
    ASSERT_TRUE(chooser) << "the save chooser";
    GFile* folder = g_file_new_for_path(raw.c_str());
    EXPECT_TRUE(gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), folder, nullptr));
    g_object_unref(folder);
    ASSERT_TRUE(TypeName(chooser, "joined.jsov"));
    const std::filesystem::path file = raw / "joined.jsov";
    ASSERT_TRUE(SpinUntil([&] { return std::filesystem::exists(file) && !OVCsvDialogs::JoinExportPanel(); })) << "written";
    const std::optional<std::u16string> macro = dynamic_cast<OVJoinCsvDialog*>(sheet->CsvModel())->MacroText(true);
    ASSERT_TRUE(macro);
    EXPECT_EQ(FileBytes(file), "\xFF\xFE" + Utf16LeBytes(*macro));
    EXPECT_FALSE(std::filesystem::exists(m_folder / "caf\xEF\xBF\xBD"));
    EXPECT_EQ(m_beeps, 0);
}

TEST_F(JoinWindowTest, TheExportRefusesANameWithADoubleQuote)
{
    OVUserDefaults::Standard().SetInt("OVOpenIn", 1);
    const uint64_t quoted = Open("say \"hi\".csv", "k,v\n1,a\n");
    ASSERT_NE(quoted, 0u);
    OVUserDefaults::Standard().Remove("OVOpenIn");
    std::shared_ptr<OVCsvSheet> sheet = Activate("joinCsv");
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(Click(sheet->Control("IDC_EXPORT")));
    const std::vector<std::string> texts = AnswerMessageOver(sheet->Window());
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts[0], "The name of the document " + OVDocumentOf(quoted)->Path() + " cannot be written into a macro.");
    EXPECT_FALSE(OVCsvDialogs::JoinExportPanel()) << "no chooser: nothing is written";
    EXPECT_TRUE(sheet->Shown());
}

TEST_F(JoinWindowTest, WithoutADocumentInAModeTheCriticalAlertSaysSo)
{
    const uint64_t plain = Open("plain.txt", "no columns\n", false);
    ASSERT_NE(plain, 0u);
    ASSERT_EQ(OVDocumentOf(plain)->CoreDocument()->m_nCsvMode, 0);
    // The alert waits for its answer inside the command: it is answered from the loop.
    std::vector<std::string> texts;
    bool critical = false;
    GtkWindow* parent = nullptr;
    struct CWatch {
        std::vector<std::string>* texts;
        bool* critical;
        GtkWindow** parent;
        static gboolean Look(gpointer data)
        {
            auto* w = static_cast<CWatch*>(data);
            GtkWidget* alert = OVOpenAlert();
            if (!alert || !gtk_widget_get_mapped(alert))
                return G_SOURCE_CONTINUE;
            GtkMessageType type = GTK_MESSAGE_OTHER;
            g_object_get(alert, "message-type", &type, nullptr);
            *w->critical = type == GTK_MESSAGE_ERROR;
            *w->parent = gtk_window_get_transient_for(GTK_WINDOW(alert));
            *w->texts = AnswerMessage(alert);
            return G_SOURCE_CONTINUE;
        }
    } watch{&texts, &critical, &parent};
    const auto run = [&](const std::function<void()>& command) {
        texts.clear();
        critical = false;
        parent = nullptr;
        const guint source = g_timeout_add(50, &CWatch::Look, &watch);
        command();
        SpinUntil([&] { return !texts.empty(); });
        g_source_remove(source);
    };
    // CSV > Advanced > Join… in the plain document's window.
    run([&] {
        std::vector<std::string> path;
        ClickMenuPath(plain, "joinCsv", std::nullopt, path);
    });
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts[0], "No CSV documents exist.");
    EXPECT_TRUE(critical);
    EXPECT_EQ(parent, OVDocumentWindow(plain)) << "a modal message on the pane's window";
    EXPECT_FALSE(OVShownCsvSheet()) << "no dialog";

    // The pane's window, not the window of the document active last.
    OVUserDefaults::Standard().SetInt("OVOpenIn", 0);
    const uint64_t other = Open("other.txt", "no columns either\n", false);
    ASSERT_NE(other, 0u);
    ASSERT_NE(OVDocumentWindow(other), OVDocumentWindow(plain));
    ASSERT_TRUE(SpinUntil([&] { return OVCurrentDocumentId() == other; }));
    run([&] { OVCsvDialogs::JoinCsvOf(std::make_shared<CLargeFilePane>(OVDocumentWindow(plain), plain)); });
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts[0], "No CSV documents exist.");
    EXPECT_EQ(parent, OVDocumentWindow(plain));
}

TEST_F(JoinWindowTest, TheMostRecentlyActiveOtherDocumentIsPreselectedAsDocumentTwo)
{
    OVUserDefaults::Standard().SetInt("OVOpenIn", 1);
    const uint64_t a = Open("a.csv", "id,v\n1,a\n");
    const uint64_t b = Open("b.csv", "id,w\n1,b\n");
    const uint64_t c = Open("c.csv", "id,x\n1,c\n");
    ASSERT_TRUE(a && b && c);
    ASSERT_EQ(OVDocumentWindow(b), OVDocumentWindow(a));
    ASSERT_EQ(OVDocumentWindow(c), OVDocumentWindow(a));
    OVUserDefaults::Standard().Remove("OVOpenIn");
    // The third candidate was active last before the first: it is document 2, not the second.
    for (uint64_t id : {b, c, a}) {
        ASSERT_TRUE(OVSelectDocument(id));
        ASSERT_TRUE(SpinUntil([&] { return OVCurrentDocumentId() == id; }));
    }
    std::shared_ptr<OVCsvSheet> sheet = Choose(a, "joinCsv");
    ASSERT_TRUE(sheet);
    auto* dialog = dynamic_cast<OVJoinCsvDialog*>(sheet->CsvModel());
    ASSERT_TRUE(dialog);
    ASSERT_EQ(dialog->DocumentOf(0)->id, a);
    EXPECT_EQ(dialog->DocumentOf(1)->id, c) << "the most recently active other document";
    GtkWidget* second = sheet->Control("IDC_COMBO_FILE2");
    ASSERT_TRUE(OV_IS_DIALOG_POP_UP(second));
    EXPECT_EQ(gtk_drop_down_get_selected(DropDownOf(OV_DIALOG_POP_UP(second))), 2u) << "the third candidate shown";
}

TEST_F(JoinWindowTest, TheKindsExtensionReplacesAnExistingFileOnlyWhenTheUserSaysSo)
{
    ASSERT_NO_FATAL_FAILURE(OpenTwo("id,v\n1,a\n", "id,w\n1,x\n"));
    // The chooser answers the proposed name, which does not exist; the VBScript kind turns it
    // into a name that does, which the chooser never asked about.
    const std::filesystem::path proposed = m_folder / "Join.jsov", kept = m_folder / "Join.vbov";
    std::ofstream(kept, std::ios::binary) << "old";
    std::shared_ptr<OVCsvSheet> sheet = Choose(m_left, "joinCsv");
    ASSERT_TRUE(sheet);
    auto* dialog = dynamic_cast<OVJoinCsvDialog*>(sheet->CsvModel());
    ASSERT_TRUE(dialog);
    const std::optional<std::u16string> vbScript = dialog->MacroText(false);
    ASSERT_TRUE(vbScript);
    struct CCase {
        const char* name;
        GtkResponseType button;
        std::string bytes;
    };
    const CCase cases[] = {
        {"cancel_keeps_the_old_file", GTK_RESPONSE_CANCEL, "old"},
        {"replace_writes_the_macro", GTK_RESPONSE_ACCEPT, "\xFF\xFE" + Utf16LeBytes(*vbScript)},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        GtkWindow* chooser = OpenChooser(*sheet);
        ASSERT_TRUE(chooser);
        // The kind the user picks in the chooser's choice: its pop-up on screen.
        GtkDropDown* kinds = KindPopUp(GTK_WIDGET(chooser));
        ASSERT_TRUE(kinds);
        gtk_drop_down_set_selected(kinds, 1);
        ASSERT_TRUE(TypeName(chooser, proposed.string()));
        GtkWindow* question = TopLevelOnScreen(
            [&](GtkWidget* w) { return GTK_IS_MESSAGE_DIALOG(w) && gtk_window_get_transient_for(GTK_WINDOW(w)) == sheet->Window(); });
        ASSERT_TRUE(question) << "a question before the file is replaced";
        EXPECT_FALSE(OVCsvDialogs::JoinExportPanel());
        EXPECT_EQ(GtkTestStringProperty(question, "text"), "A file named “Join.vbov” already exists. Do you want to replace it?");
        EXPECT_EQ(FileBytes(kept), "old") << "nothing written before the answer";
        GtkWindow* gone = question;
        g_object_add_weak_pointer(G_OBJECT(gone), reinterpret_cast<gpointer*>(&gone));
        ASSERT_TRUE(Click(gtk_dialog_get_widget_for_response(GTK_DIALOG(question), c.button)));
        ASSERT_TRUE(SpinUntil([&] { return gone == nullptr; })) << "the question answered";
        EXPECT_EQ(FileBytes(kept), c.bytes);
        EXPECT_FALSE(std::filesystem::exists(proposed)) << "the name the kind replaced is not written";
        EXPECT_TRUE(sheet->Shown());
    }
}

TEST_F(JoinWindowTest, AJoinThatFailsAtOKLeavesNoDocumentAndSaysWhyInWords)
{
    ASSERT_NO_FATAL_FAILURE(OpenTwo("id,v\n1,a\n2,b\n", "id,w\n2,y\n1,x\n"));
    // A document showing a filter's lines only cannot be joined.
    long count = 0;
    ASSERT_EQ(View(m_left).Filter(u"1", 0, 0, 0, &count), 0);
    ASSERT_TRUE(OVDocumentOf(m_left)->CoreDocument()->IsFilterApplied());
    const std::set<uint64_t> before = OpenIds();
    std::shared_ptr<OVCsvSheet> sheet = Choose(m_left, "joinCsv");
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(Click(sheet->Control("IDOK")));
    ASSERT_TRUE(SpinUntil([&] { return !OVShownCsvSheet() && !OVStatusMessage(m_left).empty(); })) << "the dialog closed with a message";
    GtkTestSettle();
    EXPECT_EQ(OpenIds(), before) << "no document is left behind";
    EXPECT_EQ(OVStatusMessage(m_left), OVJoinFailureText(int32_t(0xA0000018u)));
    EXPECT_EQ(OVStatusMessage(m_left).find("Status number"), std::string::npos) << "in words: " << OVStatusMessage(m_left);
    EXPECT_EQ(m_beeps, 1);
    EXPECT_EQ(Text(m_right), "id,w\n2,y\n1,x\n");
}

// A split kind chosen by clicks in the pop-up of kinds: a separator typed as "a\0b" holds
// U+0000, which the join would read as the separator's end (splitting at "a" alone), so OK is
// disabled; ";" typed enables it again; Cancel leaves no document.
TEST_F(JoinWindowTest, ASplitKindsSeparatorHoldingANulKeepsOKDisabled)
{
    CSplitField f;
    ASSERT_NO_FATAL_FAILURE(OpenSplitField("IDC_SEP", f));
    ASSERT_TRUE(Click(f.field));
    ASSERT_TRUE(Keys(f.field, {"ctrl+a", "a", "backslash", "0", "b"}));
    ASSERT_TRUE(SpinUntil([&] { return f.dialog->Text("IDC_SEP") == "a\\0b"; })) << f.dialog->Text("IDC_SEP");
    EXPECT_TRUE(SpinUntil([&] { return !gtk_widget_get_sensitive(f.ok); })) << "OK disabled";
    ASSERT_TRUE(Keys(f.field, {"ctrl+a", "semicolon"}));
    EXPECT_TRUE(SpinUntil([&] { return gtk_widget_get_sensitive(f.ok); })) << "OK enabled again";
    ASSERT_NO_FATAL_FAILURE(CancelLeavesNothing(*f.sheet, f.before));
}

/// The bytes a join's pairs may take in the cases below, whatever the machine has free.
uint64_t SixteenGiB()
{
    return uint64_t(16) << 30;
}

// Two documents whose 200,000 lines share one key would pair into 4 * 10^10 rows, more than
// the 16 GiB a join may take here holds: OK clicked, the join is refused in words before it
// lists a pair (with "Unique key in the first document" on, the candidates it would weigh
// are refused in words of their own), the dialog closes with the message in the status
// bar, and no document is left.
TEST_F(JoinWindowTest, APairingMemoryCannotHoldIsRefusedInWordsAndLeavesNoDocument)
{
    const struct CRoom {
        PFN_JoinRoomSource saved = SetJoinRoomSource(&SixteenGiB);
        ~CRoom() { SetJoinRoomSource(saved); }
    } room;
    std::string one = "id,v\n", two = "id,w\n";
    for (int i = 0; i < 200000; ++i) {
        one += "same,a\n";
        two += "same,b\n";
    }
    ASSERT_NO_FATAL_FAILURE(OpenTwo(one, two));
    const std::set<uint64_t> before = OpenIds();
    const struct {
        bool unique1;
        ov::HRESULT status;
        const char* words;
    } rows[] = {{false, JoinTooManyPairs, "pair more lines than the memory free now"},
                {true, JoinTooManyCandidates, "weighs every line of the second document"}};
    for (const auto& row : rows) {
        std::shared_ptr<OVCsvSheet> sheet = Choose(m_left, "joinCsv");
        ASSERT_TRUE(sheet);
        OVJoinCsvDialog* dialog = dynamic_cast<OVJoinCsvDialog*>(sheet->CsvModel());
        ASSERT_TRUE(dialog);
        if ((dialog->Check("IDC_UNIQUE_KEY1") > 0) != row.unique1) {
            ASSERT_TRUE(Click(sheet->Control("IDC_UNIQUE_KEY1")));
        }
        ASSERT_TRUE(SpinUntil([&] { return (dialog->Check("IDC_UNIQUE_KEY1") > 0) == row.unique1; }));
        ASSERT_TRUE(Click(sheet->Control("IDOK")));
        const std::string words = OVErrorCodeText(int32_t(row.status));
        ASSERT_TRUE(SpinUntil([&] { return !OVShownCsvSheet() && OVStatusMessage(m_left) == words; }))
            << "the dialog closed with the message: " << OVStatusMessage(m_left);
        GtkTestSettle();
        EXPECT_EQ(OpenIds(), before) << "no document is left behind";
        const std::string said = OVStatusMessage(m_left);
        EXPECT_NE(said.find(row.words), std::string::npos) << said;
        EXPECT_EQ(said.find("Status number"), std::string::npos) << "in words: " << said;
        EXPECT_EQ(Text(m_right), two);
    }
}

// A split kind with its limit on: a limit typed as 0 keeps OK disabled (it was brought to 1
// without a word); 25 typed enables it again, and so does one past 1,000,000 (OK brings it
// down to 1,000,000).
TEST_F(JoinWindowTest, ASplitLimitBelowOneKeepsOKDisabled)
{
    CSplitField f;
    ASSERT_NO_FATAL_FAILURE(OpenSplitField("IDC_ENABLE_LIMIT", f));
    if (f.dialog->Check("IDC_ENABLE_LIMIT") <= 0) {
        ASSERT_TRUE(Click(f.field));
    }
    GtkWidget* limit = f.sheet->Control("IDC_LIMIT");
    ASSERT_TRUE(SpinUntil([&] { return gtk_widget_get_sensitive(limit); }));
    const struct {
        std::vector<std::string> keys;
        const char* shown;
        bool enabled;
    } rows[] = {{{"ctrl+a", "0"}, "0", false},
                {{"ctrl+a", "2", "5"}, "25", true},
                {{"ctrl+a", "minus", "3"}, "-3", false},
                {{"ctrl+a", "2", "0", "0", "0", "0", "0", "0"}, "2000000", true}};
    for (const auto& row : rows) {
        ASSERT_TRUE(Click(limit));
        ASSERT_TRUE(Keys(limit, row.keys));
        ASSERT_TRUE(SpinUntil([&] { return f.dialog->Text("IDC_LIMIT") == row.shown; })) << f.dialog->Text("IDC_LIMIT");
        EXPECT_TRUE(SpinUntil([&] { return gtk_widget_get_sensitive(f.ok) == row.enabled; })) << row.shown;
    }
    ASSERT_NO_FATAL_FAILURE(CancelLeavesNothing(*f.sheet, f.before));
}

}  // namespace
