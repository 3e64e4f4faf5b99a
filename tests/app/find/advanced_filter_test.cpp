// The Advanced Filter sheet without a display: its controls, cells, validation and actions as
// one table of cases, its list commands as another, the copy and paste round trip through the
// condition-list text, and a seeded check of the list commands against a plain list.

#include "app/dialogs/model/dialog_text.h"
#include "app/find/advanced_filter.h"
#include "app/find/batch_items.h"
#include "app/settings/user_defaults.h"
#include "app/shell/beep.h"
#include "app/shell/folder_access.h"
#include "app/shell/strings.h"
#include "core/search/find_flags.h"
#include "tests/app/settings/settings_test_home.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <csignal>

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Host = COVHeadlessDialogHost;
using Conditions = std::vector<OVFilterCondition>;
using Sheet = std::shared_ptr<OVAdvancedFilterSheet>;

// The bit that makes a condition enabled: a condition made with flags 0 is copied as "off", one
// with this bit as "on". A case that passes its own flags must include it, or the sheet skips that
// condition when it validates.
constexpr uint64_t On = 1;
constexpr uint64_t LinkFile = uint64_t(1) << 53;

// The defaults describe a plain condition: enabled, column -1 (whole line), begin 0, end -1.
// Pasting a bare word gives the same values, so C(u"abc") can be compared directly with what the
// paste made.
OVFilterCondition C(std::u16string text, uint64_t flags = On, int32_t column = -1, int32_t begin = 0, int32_t end = -1)
{
    OVFilterCondition c = OVFilterCondition::ConditionWithString(std::move(text), flags);
    c.column = column;
    c.begin = begin;
    c.end = end;
    return c;
}

/// Puts HOME back, and closes a descriptor, however the case ends.
struct CRestore {
    // HOME is read when the object is constructed, so a case must declare its CRestore before it
    // calls setenv. The optional keeps an unset HOME apart from an empty one, and the destructor
    // unsets it again in the first case.
    std::optional<std::string> home = [] {
        const char* value = std::getenv("HOME");
        return value ? std::optional<std::string>(value) : std::nullopt;
    }();
    // -1 means there is nothing to close. A case that stores a descriptor here hands over its
    // ownership and must not close it itself.
    int fd = -1;
    CRestore() = default;
    // A copy would close the same descriptor a second time, by when the number could belong to
    // another file.
    CRestore(const CRestore&) = delete;
    CRestore& operator=(const CRestore&) = delete;
    ~CRestore()
    {
        if (home)
            ::setenv("HOME", home->c_str(), 1);
        else
            ::unsetenv("HOME");
        if (fd >= 0)
            ::close(fd);
    }
};

/// What one case sees: the sheet, its recorded hooks and a folder of its own.
struct CWorld {
    Sheet sheet;
    // Counted by the sound that the fixture or RunCases installs with OVSetBeepSound, not by a
    // hook of the sheet. A world without that sound would stay at 0.
    int beeps = 0;
    // Each entry is the message and its detail. Make leaves the list alone, so a case that counts
    // alerts over several sheets clears it first.
    std::vector<std::pair<std::string, std::string>> alerts;
    std::vector<Conditions> applied, abortedWith;
    // Empty until the sheet ends, then true for OK or Bookmark All and false for Cancel or Abort.
    // EXPECT_FALSE on the optional therefore checks that the sheet has not ended, while comparing
    // it with false checks that it ended without OK.
    std::optional<bool> completion;
    std::string clipboard;
    /// The next answers of the file choosers and the questions (nothing: cancel).
    std::optional<std::string> chosenFile;
    std::optional<std::string> savePath;
    std::string proposedName;
    // The answer to the import's question about the old conditions: 1 replaces them, 0 keeps them
    // and inserts the new ones, -1 cancels the import.
    int removeOld = 0;
    int asked = 0;
    // The other questions are answered at once, but this one is held back so that a case can look
    // at the flags while the question is still open, and then call it with 1 to confirm or 0 to
    // cancel.
    std::function<void(int)> pendingFuzzy;
    // The alert hook returns this value. False stands for a window that is not visible: nothing is
    // recorded in alerts, and the sheet has to beep to be noticed.
    bool alertsShown = true;
    std::vector<std::string> opened;
    fs::path folder;

    Host host() { return Host(*sheet); }
    // Replaces the sheet and forgets the results of the previous one: completion, applied and
    // abortedWith. Beeps, alerts, the clipboard, the chosen file and the count of questions carry
    // over, which lets a case copy in one sheet and paste in the next, but also means it must
    // reset those it counts.
    void Make(Conditions conditions, std::vector<std::string> headings = {}, bool handlers = true)
    {
        completion.reset();
        applied.clear();
        abortedWith.clear();
        sheet = OVAdvancedFilterSheet::InitWithConditionsHeadings(std::move(conditions), std::move(headings));
        ASSERT_TRUE(sheet);
        // Without handlers the sheet has nobody to call and can only end itself, which is the
        // second half of the Abort case.
        if (handlers) {
            sheet->applyHandler = [this](const Conditions& c) { applied.push_back(c); };
            sheet->abortHandler = [this](const Conditions& c) { abortedWith.push_back(c); };
        }
        sheet->SetCompletion([this](bool ok) { completion = ok; });
        COVAdvancedFilterHooks& h = sheet->hooks;
        h.alert = [this](const std::string& message, const std::string& detail) {
            if (alertsShown)
                alerts.emplace_back(message, detail);
            return alertsShown;
        };
        h.copyText = [this](const std::string& text) { clipboard = text; };
        // This hook and the file choosers call their continuation before they return, so a command
        // has finished by the next line of the case. The answer must therefore be in place before
        // the command is given.
        h.readText = [this](std::function<void(std::string)> done) { done(clipboard); };
        h.chooseOpenFile = [this](bool, std::function<void(std::optional<std::string>)> done) { done(chosenFile); };
        h.chooseSaveFile = [this](const std::string& name, std::function<void(std::optional<std::string>)> done) {
            proposedName = name;
            done(savePath);
        };
        h.askRemoveOld = [this](std::function<void(int)> done) {
            ++asked;
            done(removeOld);
        };
        h.confirmFuzzy = [this](std::function<void(int)> done) { pendingFuzzy = std::move(done); };
        h.openFiles = [this](const std::vector<std::string>& paths) { opened = paths; };
    }
    // The host is built anew for each run because Make swaps the sheet, and a host kept from
    // before would still refer to the old one.
    void Run(std::initializer_list<COVHostStep> steps) { Host(*sheet).Run(std::vector<COVHostStep>(steps)); }
    // Selects through the list rather than SetSelectedIndex, which takes a single row. This is how
    // a case gets several selected rows, or none with an empty set.
    void Select(COVIndexSet rows)
    {
        sheet->List().SetSelectedRows(std::move(rows));  // as the table's clicks do
    }
    std::vector<std::u16string> Strings() const
    {
        std::vector<std::u16string> out;
        for (const OVFilterCondition& c : sheet->Conditions())
            out.push_back(c.string);
        return out;
    }
    // at() throws for a missing row, so a case whose list came out too short fails here instead of
    // reading past the end.
    uint64_t Flags(size_t i) const { return sheet->Conditions().at(i).flags; }
    // The stream is a temporary that is flushed and closed at the end of its statement, so the
    // file is complete before its path is handed to the sheet. Binary mode keeps line ends and
    // encoding bytes as given.
    std::string Write(const std::string& name, const std::string& bytes) const
    {
        const fs::path path = folder / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }
};

class AdvancedFilterSheetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The files of the cases live below the test home's root, in a folder of their own, so a
        // case that counts directory entries sees nothing but what it wrote.
        m_world.folder = m_home.Root() / "files";
        fs::create_directories(m_world.folder);
        OVSetBeepSound([this] { ++m_world.beeps; });
    }
    // RunCases leaves behind a sound that refers to its last world, which is gone by now. It has
    // to be taken out here before anything else can beep.
    void TearDown() override { OVSetBeepSound(nullptr); }

    // Declared before m_world because members are destroyed in reverse order: the sheet goes
    // first, while the home it was made under still exists.
    CSettingsTestHome m_home;
    CWorld m_world;
};

struct CCase {
    const char* name;
    std::function<void(CWorld&)> run;
};

// Gives each case a fresh world, a folder named by its index and a beep counter at 0, so the cases
// can run in order without seeing each other. Only the folder of the base world is used.
void RunCases(CWorld& base, const std::vector<CCase>& cases)
{
    for (size_t i = 0; i < cases.size(); ++i) {
        const CCase& c = cases[i];
        // Puts the case's name into each failure message, since the cases share one test and the
        // line of a check alone would not tell which one ran.
        SCOPED_TRACE(c.name);
        CWorld world;
        world.folder = base.folder / std::to_string(i);
        fs::create_directories(world.folder);
        OVSetBeepSound([&world] { ++world.beeps; });
        // User defaults outlive a sheet. Without these two removals a case that clicked the close
        // box or switched the font would change the starting state of the next one.
        OVUserDefaults::Standard().Remove("OVAdvancedFilterClose");
        OVUserDefaults::Standard().Remove("OVAdvancedFilterFont");
        c.run(world);
    }
}

// ---- the sheet: controls, cells, validation, actions ---------------------------------------

TEST_F(AdvancedFilterSheetTest, SheetCases)
{
    const std::vector<CCase> cases = {
        {"an empty list without headings", [](CWorld& w) {
             // With no condition there is no current row, so each control that edits one must be
             // disabled. Enable All shows 0 here, not the mixed -1.
             w.Make({});
             EXPECT_EQ(w.sheet->Selected(), nullptr);
             for (const char* id : {"IDC_DELETE", "IDC_COMBO_COL", "IDC_CASE", "IDC_NONE", "IDC_FUZZY", "IDC_LINK_FILE",
                                    "IDC_LOGICAL_OR", "IDC_BEGIN", "IDC_LAST"})
                 EXPECT_FALSE(w.sheet->Enabled(id)) << id;
             EXPECT_EQ(w.sheet->Check("IDC_ENABLE_ALL"), 0);
             ASSERT_EQ(w.sheet->ColumnItems().size(), 2u);
             // The first number is the value stored in a condition's column, not a position in the
             // list: -1 for the whole line, -2 for a custom range. Real columns start at 0 and
             // follow these two entries.
             EXPECT_EQ(w.sheet->ColumnItems()[0], std::make_pair(-1, std::string("(Whole line)")));
             EXPECT_EQ(w.sheet->ColumnItems()[1], std::make_pair(-2, std::string("Custom")));
             EXPECT_EQ(w.sheet->Check("IDC_CLOSE_FINISHED"), 1) << "on while its default is absent";
         }},
        {"column 7 with three headings", [](CWorld& w) {
             w.Make({C(u"x", On, 7)}, {"A", "B", "C"});
             std::vector<std::string> titles;
             for (const auto& [tag, title] : w.sheet->ColumnItems())
                 titles.push_back(title);
             // Columns count from 0 and titles from 1. A condition on column 7 needs eight titles,
             // so the three given ones are continued with the numbers 4 to 8; otherwise the combo
             // box would have no entry for it.
             EXPECT_EQ(titles, (std::vector<std::string>{"(Whole line)", "Custom", "A", "B", "C", "4", "5", "6", "7", "8"}));
             // Two fixed entries come before the columns, so column 7 is entry 7 + 2 = 9.
             EXPECT_EQ(w.sheet->Selected("IDC_COMBO_COL"), 9);
             EXPECT_EQ(w.sheet->List().Rows()->Cell(0, 1), "8");
             // The same offset the other way: entry 3 is column 3 - 2 = 1, whose heading is B. The
             // list cell must follow the new column too.
             w.Run({Host::Select("IDC_COMBO_COL", 3), Host::Click("IDC_COMBO_COL")});
             EXPECT_EQ(OVAdvancedFilterSheet::InitWithConditionsColumns({}, 3)->Headings(),
                       (std::vector<std::string>{"1", "2", "3"}));
             EXPECT_EQ(w.sheet->Conditions()[0].column, 1);
             EXPECT_EQ(w.sheet->List().Rows()->Cell(0, 1), "B");
         }},
        {"custom range cells", [](CWorld& w) {
             // A custom range stores its begin from 0 and its end as the position after the last
             // character, while the cell counts from 1. So 3 and 8 read as 4...8. A begin of -1
             // with an end of 8 means the last 8 characters, and an end of -1 is open. With both
             // -1 there is no count to take from the end, so the range reads like one from 0.
             w.Make({C(u"a", On, -2, 3, 8), C(u"b", On, -2, -1, 8), C(u"c", On, -2, -1, -1), C(u"d", On, -2, 0, -1)});
             const COVDialogListModel& list = w.sheet->List();
             EXPECT_EQ(list.Rows()->Cell(0, 1), "Custom (4...8)");
             EXPECT_EQ(list.Rows()->Cell(1, 1), "Custom (*...8)");
             EXPECT_EQ(list.Rows()->Cell(2, 1), "Custom (1...*)");
             EXPECT_EQ(list.Rows()->Cell(3, 1), "Custom (1...*)");
             EXPECT_EQ(w.sheet->Text("IDC_BEGIN"), "4");
             EXPECT_EQ(w.sheet->Text("IDC_END"), "8");
             // Row 1 has the begin of -1, so the Last box is on. Its begin has no number to show,
             // which is why that field is empty and disabled while the end stays editable as the
             // count.
             w.sheet->SetSelectedIndex(1);
             EXPECT_EQ(w.sheet->Check("IDC_LAST"), 1);
             EXPECT_FALSE(w.sheet->Enabled("IDC_BEGIN"));
             EXPECT_TRUE(w.sheet->Enabled("IDC_END"));
             EXPECT_EQ(w.sheet->Text("IDC_BEGIN"), "");
         }},
        {"OK with close when finished off stays open", [](CWorld& w) {
             w.Make({C(u"alpha"), C(u"beta", On | ovFindLogicalOr)});
             // The box starts on because its default was removed, so one click turns it off and
             // writes the default at once, without waiting for OK.
             w.Run({Host::Click("IDC_CLOSE_FINISHED")});
             EXPECT_EQ(OVUserDefaults::Standard().Bool("OVAdvancedFilterClose"), false);
             EXPECT_FALSE(w.sheet->Enabled("IDC_ABORT"));
             w.Run({Host::Click("IDOK")});
             // With the close box off, OK runs the handler with the whole list, disabled
             // conditions included, and the sheet stays. The filter now counts as on, and that is
             // what enables Abort.
             ASSERT_EQ(w.applied.size(), 1u);
             EXPECT_EQ(w.applied[0], w.sheet->Conditions());
             EXPECT_FALSE(w.sheet->Finished());
             EXPECT_FALSE(w.sheet->Bookmark());
             EXPECT_TRUE(w.sheet->FilterOn());
             EXPECT_TRUE(w.sheet->Enabled("IDC_ABORT"));
         }},
        {"Bookmark All with close when finished off", [](CWorld& w) {
             // Set before Make because the new sheet must show the stored value from the start.
             OVUserDefaults::Standard().SetBool("OVAdvancedFilterClose", false);
             w.Make({C(u"alpha")});
             EXPECT_EQ(w.sheet->Check("IDC_CLOSE_FINISHED"), 0);
             // Bookmarking takes the same handler as OK, and only Bookmark() tells the two apart.
             // It leaves no filter behind, so FilterOn stays false and Abort has nothing to undo.
             w.Run({Host::Click("IDC_BOOKMARK_ALL")});
             EXPECT_EQ(w.applied.size(), 1u);
             EXPECT_TRUE(w.sheet->Bookmark());
             EXPECT_FALSE(w.sheet->FilterOn());
             EXPECT_FALSE(w.sheet->Enabled("IDC_ABORT"));
             EXPECT_FALSE(w.sheet->Finished());
         }},
        {"OK and Bookmark All with close when finished on end the sheet", [](CWorld& w) {
             w.Make({C(u"alpha")});
             // With the close box on, the handler is not called. The completion reports true, and
             // the caller reads the conditions and Bookmark() from the ended sheet, so an owner
             // must not count on both paths.
             w.Run({Host::Click("IDC_BOOKMARK_ALL")});
             EXPECT_TRUE(w.applied.empty());
             EXPECT_EQ(w.completion, true);
             EXPECT_TRUE(w.sheet->Bookmark());
             EXPECT_FALSE(w.sheet->Aborted());
             w.Make({C(u"alpha")});
             w.Run({Host::Click("IDOK")});
             EXPECT_EQ(w.completion, true);
             EXPECT_FALSE(w.sheet->Bookmark());
         }},
        {"Abort with and without a handler", [](CWorld& w) {
             w.Make({C(u"alpha")});
             // A new sheet takes the filter as off, so an owner that already shows filtered lines
             // has to say so before Abort can be clicked.
             w.sheet->SetFilterOn(true);
             EXPECT_TRUE(w.sheet->Enabled("IDC_ABORT"));
             w.Run({Host::Click("IDC_ABORT")});
             EXPECT_EQ(w.abortedWith.size(), 1u);
             EXPECT_FALSE(w.sheet->FilterOn());
             EXPECT_FALSE(w.sheet->Finished());
             // With a handler, Abort calls it, switches the filter off and keeps the sheet open.
             // Without one, the sheet ends with false and Aborted() set.
             w.Make({C(u"alpha")}, {}, false);
             w.sheet->SetFilterOn(true);
             w.Run({Host::Click("IDC_ABORT")});
             EXPECT_TRUE(w.sheet->Aborted());
             EXPECT_EQ(w.completion, false);
             // The completion may run once only. A late second response must not turn the false
             // already reported into true.
             w.sheet->EndWithResponse(1);
             EXPECT_EQ(w.completion, false) << "a second end does nothing";
         }},
        {"Cancel and Escape", [](CWorld& w) {
             w.Make({C(u"alpha")});
             // Escape ends the sheet with false like an abort without a handler, but Aborted()
             // stays false. That is how an owner knows to leave a running filter alone.
             w.Run({Host::Escape()});
             EXPECT_EQ(w.completion, false);
             EXPECT_FALSE(w.sheet->Aborted());
             EXPECT_TRUE(w.applied.empty());
         }},
        {"three selected rows take match case; Link File only the current one", [](CWorld& w) {
             w.Make({C(u"a"), C(u"b"), C(u"c"), C(u"d")});
             // The end of a Range is exclusive: 0 to 3 selects rows 0, 1 and 2, and row 3 is there
             // to show that an unselected row keeps its flags.
             w.Select(COVIndexSet::Range(0, 3));
             w.Run({Host::Click("IDC_CASE")});
             for (size_t i = 0; i < 3; ++i)
                 EXPECT_TRUE(w.Flags(i) & ovFindReplaceCase) << i;
             EXPECT_FALSE(w.Flags(3) & ovFindReplaceCase);
             EXPECT_EQ(w.sheet->List().Rows()->Cell(1, 2), "C");
             w.chosenFile = w.Write("words.txt", "alpha\n");
             w.Run({Host::Click("IDC_LINK_FILE")});
             // Linking replaces the condition's text with the chosen path. Done to all selected
             // rows it would wipe their texts, so only the current row, the first, is changed,
             // although three rows are selected.
             EXPECT_TRUE(w.Flags(0) & LinkFile);
             EXPECT_EQ(U16ToUtf8(w.sheet->Conditions()[0].string), *w.chosenFile);
             EXPECT_FALSE(w.Flags(1) & LinkFile);
             EXPECT_FALSE(w.Flags(2) & LinkFile);
             // The grant is kept by the class rather than by one sheet and goes by the exact path
             // that the chooser returned.
             EXPECT_TRUE(OVAdvancedFilterSheet::GrantedFiles().count(*w.chosenFile));
         }},
        {"bookmarked against unbookmarked, blocks, the newline kinds", [](CWorld& w) {
             w.Make({C(u"a", On | ovExFindBookmarkedOnly)});
             w.Run({Host::Click("IDC_UNBOOKMARKED")});
             EXPECT_EQ(w.Flags(0) & (ovExFindBookmarkedOnly | ovExFindUnbookmarkedOnly), ovExFindUnbookmarkedOnly);
             EXPECT_EQ(w.sheet->Check("IDC_BOOKMARKED"), 0);
             // The mask 3 << 46 covers bits 46 and 47. After a click on the begin box and one on
             // the end box only bit 47 is left, so the later click has cleared the earlier one.
             w.Run({Host::Click("IDC_BEGIN_FILTER"), Host::Click("IDC_END_FILTER")});
             EXPECT_EQ(w.Flags(0) & (uint64_t(3) << 46), uint64_t(1) << 47);
             EXPECT_FALSE(w.sheet->Enabled("IDC_CR_ONLY"));
             // Switching this on selects all four newline kinds, so the condition does not start
             // out matching none of them. The single boxes can be clicked only from here on, and
             // each then removes its own kind.
             w.Run({Host::Click("IDC_SPECIFY_NL")});
             const uint64_t kinds = ovExFindCrOnly | ovExFindLfOnly | ovExFindCrLf | ovExFindNLOthers;
             EXPECT_EQ(w.Flags(0) & kinds, kinds);
             EXPECT_TRUE(w.sheet->Enabled("IDC_CR_ONLY"));
             EXPECT_EQ(w.sheet->Check("IDC_LF_ONLY"), 1);
             w.Run({Host::Click("IDC_LF_ONLY")});
             EXPECT_EQ(w.Flags(0) & kinds, kinds & ~ovExFindLfOnly);
             EXPECT_EQ(w.sheet->List().Rows()->Cell(0, 2), "U > 01 3");
         }},
        {"fuzzy on an expression, confirmed and cancelled", [](CWorld& w) {
             w.Make({C(u"plain"), C(u"a+", On | ovFindReplaceRegExp)});
             w.Select(COVIndexSet::Range(0, 2));
             w.Run({Host::Click("IDC_FUZZY")});
             // Fuzzy and expression exclude each other, so the expression flag is already replaced
             // while the question is open. The sheet has to remember the old flags in case the
             // answer is no.
             EXPECT_EQ(w.Flags(1) & (ovFindReplaceRegExp | ovExFindFuzzy), ovExFindFuzzy) << "plain with fuzzy";
             ASSERT_TRUE(w.pendingFuzzy);
             // The exchange empties the member before the answer runs, so a later ASSERT_TRUE on
             // it proves that a new question was asked and not that an old one was left over.
             std::exchange(w.pendingFuzzy, nullptr)(1);
             EXPECT_TRUE(w.Flags(1) & ovExFindFuzzy);
             w.Run({Host::Click("IDC_REG_EXP")});
             EXPECT_EQ(w.Flags(0) & (ovFindReplaceRegExp | ovExFindFuzzy), ovFindReplaceRegExp);
             EXPECT_FALSE(w.sheet->Enabled("IDC_FUZZY")) << "an expression has no fuzzy box";
             // Cancelled: the expression comes back.
             w.Make({C(u"plain"), C(u"a+", On | ovFindReplaceRegExp)});
             w.Select(COVIndexSet::Range(0, 2));
             w.Run({Host::Click("IDC_FUZZY")});
             ASSERT_TRUE(w.pendingFuzzy);
             std::exchange(w.pendingFuzzy, nullptr)(0);
             // Cancel undoes the click for the whole selection: the plain row loses the fuzzy flag
             // it had just been given, and the expression row gets its expression flag back.
             EXPECT_EQ(w.Flags(0), On);
             EXPECT_EQ(w.Flags(1), On | ovFindReplaceRegExp);
             EXPECT_EQ(w.sheet->Check("IDC_FUZZY"), 0);
             EXPECT_EQ(w.sheet->List().Rows()->Cell(1, 2), "R");
         }},
        {"the kinds exclude each other", [](CWorld& w) {
             w.Make({C(u"x", On | ovExFindFuzzy)});
             // Each click sets its own kind and clears the one before, so the flags hold at most
             // one of them. IDC_NONE clears the kind and leaves the enabled bit, hence exactly On.
             w.Run({Host::Click("IDC_NUMBER_RANGE")});
             EXPECT_EQ(w.Flags(0) & (ovExFindNumberRange | ovExFindFuzzy), ovExFindNumberRange);
             w.Run({Host::Click("IDC_ESCAPE")});
             EXPECT_EQ(w.Flags(0) & (ovExFindNumberRange | ovFindReplaceEscSeq), ovFindReplaceEscSeq);
             w.Run({Host::Click("IDC_NONE")});
             EXPECT_EQ(w.Flags(0), On);
         }},
        {"begin and end fields holding 1, 0 and empty, and no whole number", [](CWorld& w) {
             // Rows 0 and 1 have custom ranges and row 2 covers the whole line. All three are
             // selected, so the same typing reaches all of them, and row 2 shows that a range is
             // written only where column is -2.
             w.Make({C(u"x", On, -2, 3, 8), C(u"y", On, -2, 1, 2), C(u"z", On, -1)});
             w.Select({0, 1, 2});
             struct CField {
                 const char* begin;
                 const char* end;
                 int32_t wantBegin, wantEnd;
             };
             // Typed positions count from 1, so 7 and 9 are stored as 6 and 9: the begin loses
             // one, the end does not. In both fields 0 and an empty text count as 1, which gives
             // begin 0 or end 1. Blanks around a number and a plus sign are accepted.
             for (const CField& f : {CField{"1", "0", 0, 1}, CField{"0", "", 0, 1}, CField{"", "5", 0, 5}, CField{"7", "9", 6, 9},
                                     CField{" 3 ", "+4", 2, 4}}) {
                 w.Run({Host::Type("IDC_BEGIN", f.begin)});
                 w.sheet->TextChanged("IDC_BEGIN");
                 w.Run({Host::Type("IDC_END", f.end)});
                 w.sheet->TextChanged("IDC_END");
                 for (size_t i : {0u, 1u}) {
                     EXPECT_EQ(w.sheet->Conditions()[i].begin, f.wantBegin) << f.begin;
                     EXPECT_EQ(w.sheet->Conditions()[i].end, f.wantEnd) << f.end;
                 }
                 EXPECT_EQ(w.sheet->Conditions()[2].begin, 0) << "not a custom range";
             }
             // A text that is not entirely a number must not be cut to its leading digits. The
             // field is marked, the condition keeps begin 2 from the last good entry " 3 ", and OK
             // is refused with an alert that quotes the text.
             for (const char* bad : {"12a", "1e9", "-", "0x10"}) {
                 w.Run({Host::Type("IDC_BEGIN", bad)});
                 w.sheet->TextChanged("IDC_BEGIN");
                 EXPECT_TRUE(w.sheet->FieldMarked("IDC_BEGIN")) << bad;
                 EXPECT_EQ(w.sheet->Conditions()[0].begin, 2) << bad << ": the range waits";
                 w.Run({Host::Click("IDOK")});
                 EXPECT_FALSE(w.completion) << bad;
                 ASSERT_FALSE(w.alerts.empty());
                 EXPECT_NE(w.alerts.back().first.find(bad), std::string::npos) << w.alerts.back().first;
             }
             // A good number takes the mark away and is written at once: 2 is stored as 1.
             w.Run({Host::Type("IDC_BEGIN", "2")});
             w.sheet->TextChanged("IDC_BEGIN");
             EXPECT_FALSE(w.sheet->FieldMarked("IDC_BEGIN"));
             EXPECT_EQ(w.sheet->Conditions()[0].begin, 1);
             // The Last box stores -1 as the begin and so overrides the typed number, which is why
             // the field is then disabled.
             w.Run({Host::Click("IDC_LAST")});
             EXPECT_EQ(w.sheet->Conditions()[0].begin, -1);
             EXPECT_FALSE(w.sheet->Enabled("IDC_BEGIN"));
         }},
        {"OR is disabled on the first row", [](CWorld& w) {
             w.Make({C(u"a"), C(u"b")});
             // A new sheet starts on its first row, which has no condition before it to be joined
             // with by OR. From the second row on the box can be used.
             EXPECT_FALSE(w.sheet->Enabled("IDC_LOGICAL_OR"));
             w.sheet->SetSelectedIndex(1);
             EXPECT_TRUE(w.sheet->Enabled("IDC_LOGICAL_OR"));
             w.Run({Host::Click("IDC_LOGICAL_OR")});
             EXPECT_TRUE(w.Flags(1) & ovFindLogicalOr);
             EXPECT_EQ(w.sheet->List().Rows()->Cell(1, 2), "O");
         }},
        {"an invalid range, enabled and disabled", [](CWorld& w) {
             // The flags of "abc" lack the enabled bit here, so validation passes over its bad
             // range. The same text with the bit set stops OK below.
             w.Make({C(u"ok"), C(u"abc", ovExFindNumberRange), C(u"[1,9]", On | ovExFindNumberRange)});
             w.Run({Host::Click("IDOK")});
             EXPECT_EQ(w.completion, true) << "a disabled bad range does not block";
             EXPECT_TRUE(w.alerts.empty());
             w.Make({C(u"ok"), C(u"abc", On | ovExFindNumberRange)});
             w.Run({Host::Click("IDOK")});
             EXPECT_FALSE(w.completion);
             ASSERT_EQ(w.alerts.size(), 1u);
             // The string table's entry, or the English text when the table has none.
             EXPECT_TRUE(w.alerts[0].first == "The number or date range cannot be read." ||
                         w.alerts[0].first == "An incorrect number/IP address range format was detected.")
                 << w.alerts[0].first;
             EXPECT_EQ(w.alerts[0].second, "abc");
             // The sheet moves to the condition that failed, so the user finds it even when
             // another row was selected before. The text of that condition is the alert's detail.
             EXPECT_EQ(w.sheet->SelectedIndex(), 1);
             EXPECT_EQ(w.sheet->List().SelectedRows(), COVIndexSet({1}));
             // Bookmark All goes through the same validation as OK. The count of exactly 1 also
             // shows that the alert shown before made no beep.
             w.alertsShown = false;  // the window is not visible: a beep instead
             w.Run({Host::Click("IDC_BOOKMARK_ALL")});
             EXPECT_EQ(w.beeps, 1);
             EXPECT_FALSE(w.completion);
         }},
        {"linked files: a missing path under ~, a folder, a socket, a readable file", [](CWorld& w) {
             // Must come before the setenv, since it records the HOME to go back to. Its
             // destructor runs on an early return from an ASSERT as well, so later cases never see
             // this folder as their home.
             CRestore restore;
             ::setenv("HOME", w.folder.c_str(), 1);
             // The condition keeps "~" in its text, but the check opens the expanded path and the
             // message names it, so the user sees which file was looked for.
             w.Make({C(u"~/missing.txt", On | LinkFile)});
             w.Run({Host::Click("IDOK")});
             ASSERT_EQ(w.alerts.size(), 1u);
             const std::string expanded = (w.folder / "missing.txt").string();
             EXPECT_EQ(w.alerts[0].first, "The file “" + expanded + "” does not exist.");
             EXPECT_EQ(w.alerts[0].second, expanded);
             fs::create_directories(w.folder / "dir");
             const std::string sock = (w.folder / "s").string();
             restore.fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             // sun_path is a small fixed array and snprintf cuts a longer path. The test folders
             // must stay short enough, or the socket would be bound under another name than the
             // one checked below.
             std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", sock.c_str());
             ASSERT_EQ(::bind(restore.fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
             // Both paths exist but neither is a regular file, so the message must say "cannot be
             // read" and not "does not exist".
             for (const std::string& path : {(w.folder / "dir").string(), sock}) {
                 w.alerts.clear();
                 w.Make({C(Utf8ToU16(path), On | LinkFile)});
                 w.Run({Host::Click("IDOK")});
                 ASSERT_EQ(w.alerts.size(), 1u) << path;
                 EXPECT_EQ(w.alerts[0].first, "The file “" + path + "” cannot be read.");
                 EXPECT_FALSE(w.completion);
             }
             w.Write("list.txt", "x\n");
             w.Make({C(u"~/list.txt", On | LinkFile)});
             w.Run({Host::Click("IDOK")});
             EXPECT_EQ(w.completion, true);
         }},
        {"Enable All: on, off and mixed", [](CWorld& w) {
             w.Make({C(u"a"), C(u"b", 0)});
             EXPECT_EQ(w.sheet->Check("IDC_ENABLE_ALL"), -1);
             // A click on the mixed state enables every row, and a click on the fully enabled
             // state disables every row. The mixed value -1 is only shown and never results from a
             // click.
             w.Run({Host::Click("IDC_ENABLE_ALL")});
             EXPECT_TRUE(w.sheet->Conditions()[1].Enabled());
             EXPECT_EQ(w.sheet->List().Checks(), (std::vector<int8_t>{1, 1}));
             w.Run({Host::Click("IDC_ENABLE_ALL")});
             EXPECT_FALSE(w.sheet->Conditions()[0].Enabled());
             // The row's box acts on the condition through the list and has to update Enable All
             // as well: one of two enabled makes it mixed again.
             w.sheet->List().BoxClicked(0, true);
             EXPECT_TRUE(w.sheet->Conditions()[0].Enabled()) << "the row's box";
             EXPECT_EQ(w.sheet->Check("IDC_ENABLE_ALL"), -1);
         }},
    };
    RunCases(m_world, cases);
}

// ---- the list commands ----------------------------------------------------------------------

TEST_F(AdvancedFilterSheetTest, ListCommandCases)
{
    // Asks for the enabled commands anew each time, because the set depends on the selection of
    // that moment. The first case captures it by reference, so it must live until RunCases
    // returns.
    const auto menu = [](CWorld& w) { return w.sheet->ListMenuEnabled(); };
    const std::vector<CCase> cases = {
        {"the moves and their enabling", [&](CWorld& w) {
             w.Make({C(u"a"), C(u"b"), C(u"c"), C(u"d"), C(u"e")});
             // The block starts at row 0, so only the downward moves are offered, although row 1
             // on its own could move up.
             w.Select({0, 1});
             EXPECT_TRUE(menu(w).count("IDC_DOWN") && menu(w).count("IDC_BOTTOM"));
             EXPECT_FALSE(menu(w).count("IDC_UP") || menu(w).count("IDC_TOP"));
             w.sheet->SetSelectedIndex(0);
             w.sheet->ListMenuCommand("IDC_DOWN");
             EXPECT_EQ(w.Strings(), (std::vector<std::u16string>{u"b", u"a", u"c", u"d", u"e"}));
             // Rows 1 and 3 of b a c d e are a and d. A move gathers separate rows into one block
             // in their old order, giving a d b c e, and the selection follows them to rows 0 and
             // 1.
             w.Select({1, 3});
             w.sheet->ListMenuCommand("IDC_TOP");
             EXPECT_EQ(w.Strings(), (std::vector<std::u16string>{u"a", u"d", u"b", u"c", u"e"}));
             EXPECT_EQ(w.sheet->List().SelectedRows(), COVIndexSet::Range(0, 2));
             w.sheet->ListMenuCommand("IDC_BOTTOM");
             EXPECT_EQ(w.Strings(), (std::vector<std::u16string>{u"b", u"c", u"e", u"a", u"d"}));
             EXPECT_TRUE(menu(w).count("IDC_UP") && !menu(w).count("IDC_DOWN"));
             w.sheet->ListMenuCommand("IDC_UP");
             EXPECT_EQ(w.Strings(), (std::vector<std::u16string>{u"b", u"c", u"a", u"d", u"e"}));
             w.Select({});
             EXPECT_FALSE(menu(w).count("ID_EDIT_COPY") || menu(w).count("IDC_DELETE") || menu(w).count("IDC_RENAME"));
             EXPECT_TRUE(menu(w).count("ID_EDIT_PASTE") && menu(w).count("IDC_IMPORT") && menu(w).count("IDC_EXPORT"));
             // The argument is the direction: -2 top, -1 up, 1 down, 2 bottom. The menu would not
             // offer the move without a selection, but a direct call has to leave the list alone
             // too.
             w.sheet->MoveSelected(-2);
             EXPECT_EQ(w.Strings(), (std::vector<std::u16string>{u"b", u"c", u"a", u"d", u"e"})) << "no selection: nothing";
         }},
        {"cut and paste of two rows", [](CWorld& w) {
             w.Make({C(u"a"), C(u"b", On | ovFindReplaceCase), C(u"c"), C(u"d")});
             w.Select({1, 2});
             w.sheet->ListMenuCommand("ID_EDIT_CUT");
             // One record per condition, ended by CR LF, with tabs between on or off, the text,
             // the column, the flags, the begin and the end. The flags field has a fixed width of
             // 14 characters where each flag has its own place, so blanks must not be trimmed.
             EXPECT_EQ(w.clipboard, "on\tb\t-1\t C            \t0\t-1\r\non\tc\t-1\t              \t0\t-1\r\n");
             EXPECT_EQ(w.Strings(), (std::vector<std::u16string>{u"a", u"d"}));
             // Rows 1 and 2 went, so d has moved up to row 1 and becomes current. Pasting inserts
             // before the current row, which puts b and c back in their old places; only the first
             // pasted row is selected afterwards.
             EXPECT_EQ(w.sheet->SelectedIndex(), 1) << "the row at the first removed index";
             w.sheet->ListMenuCommand("ID_EDIT_PASTE");
             EXPECT_EQ(w.Strings(), (std::vector<std::u16string>{u"a", u"b", u"c", u"d"}));
             EXPECT_EQ(w.sheet->List().SelectedRows(), COVIndexSet({1}));
             EXPECT_EQ(w.Flags(1), On | ovFindReplaceCase);
         }},
        {"copy with nothing selected copies the whole list", [](CWorld& w) {
             w.Make({C(u"a"), C(u"b", 0)});
             // Without a selection the copy falls back to all rows, disabled ones included, and
             // the first field keeps their state as "off".
             w.Select({});
             w.sheet->ListMenuCommand("ID_EDIT_COPY");
             EXPECT_EQ(w.clipboard, "on\ta\t-1\t              \t0\t-1\r\noff\tb\t-1\t              \t0\t-1\r\n");
         }},
        {"plain-text paste and empty text", [](CWorld& w) {
             w.Make({});
             // Text without tabs is a valid record: the missing fields take the values of a plain
             // enabled condition.
             w.clipboard = "abc";
             w.sheet->ListMenuCommand("ID_EDIT_PASTE");
             ASSERT_EQ(w.sheet->Conditions().size(), 1u);
             EXPECT_EQ(w.sheet->Conditions()[0], C(u"abc"));
             EXPECT_EQ(w.sheet->SelectedIndex(), 0);
             w.clipboard.clear();
             w.sheet->ListMenuCommand("ID_EDIT_PASTE");
             EXPECT_EQ(w.sheet->Conditions().size(), 1u);
             EXPECT_EQ(w.beeps, 0) << "empty text does nothing";
             // The paste command passes over an empty clipboard in silence, but the insertion
             // beneath it reports false and beeps when there is nothing to insert.
             EXPECT_FALSE(w.sheet->InsertConditionsOfText(u""));
             EXPECT_EQ(w.beeps, 1);
         }},
        {"import answered No, Yes and Cancel", [](CWorld& w) {
             // The second record is only a text, and the first has a shortened flags field. Both
             // must be read, so a list written by hand can be imported.
             const std::string file = w.Write("Filter.tsv", OVListFileData(u"on\tx\t-1\t C\t0\t-1\r\ny\r\n"));
             for (const int answer : {0, 1, -1}) {
                 SCOPED_TRACE(answer);
                 w.Make({C(u"a"), C(u"b")});
                 w.sheet->SetSelectedIndex(1);
                 w.chosenFile = file;
                 w.removeOld = answer;
                 w.asked = 0;
                 w.sheet->ListMenuCommand("IDC_IMPORT");
                 EXPECT_EQ(w.asked, 1);
                 // The results in order for No, Yes and Cancel. With row 1 current, No inserts
                 // before b and gives a x y b, Yes leaves only x y, and Cancel keeps a b.
                 const std::vector<std::vector<std::u16string>> want = {
                     {u"a", u"x", u"y", u"b"}, {u"x", u"y"}, {u"a", u"b"}};
                 EXPECT_EQ(w.Strings(), want[answer == 0 ? 0 : answer == 1 ? 1 : 2]);
             }
             EXPECT_EQ(w.Flags(0), On);
             w.Make({});
             w.asked = 0;
             // With nothing to lose, the question would be pointless, so the import goes straight
             // on. The flag letter of the first record arrives as match case.
             w.sheet->ImportFile(file);
             EXPECT_EQ(w.asked, 0) << "an empty list asks nothing";
             EXPECT_EQ(w.Strings(), (std::vector<std::u16string>{u"x", u"y"}));
             EXPECT_EQ(w.Flags(0), On | ovFindReplaceCase);
         }},
        {"an empty or undecodable file changes nothing", [](CWorld& w) {
             // The second content is a UTF-16 byte order mark and half a character. Its length is
             // given because a zero byte would otherwise end the string early.
             for (const std::string& bytes : {std::string(), std::string("\xFF\xFE\x00", 3)}) {
                 w.Make({C(u"a")});
                 w.asked = 0;
                 w.alerts.clear();
                 w.beeps = 0;
                 // Yes is the answer that would empty the list. If the sheet asked before it had
                 // read the file, the old condition would be lost and the check below would fail.
                 w.removeOld = 1;
                 w.sheet->ImportFile(w.Write("empty.tsv", bytes));
                 EXPECT_EQ(w.asked, 0);
                 EXPECT_EQ(w.Strings(), std::vector<std::u16string>{u"a"});
                 EXPECT_EQ(w.beeps, 1);
                 ASSERT_EQ(w.alerts.size(), 1u);
                 EXPECT_EQ(w.alerts[0].first, "The file has no filter conditions.");
             }
             w.sheet->ImportFile((w.folder / "none.tsv").string());
             EXPECT_EQ(w.Strings(), std::vector<std::u16string>{u"a"}) << "an unreadable file is ignored";
         }},
        {"export writes the list and proposes Filter.tsv", [](CWorld& w) {
             w.Make({C(u"alpha"), C(u"beta", On | ovFindLogicalOr)});
             w.savePath = (w.folder / "out.tsv").string();
             w.sheet->ListMenuCommand("IDC_EXPORT");
             EXPECT_EQ(w.proposedName, "Filter.tsv");
             const std::string bytes = CAppTestHome::Read(*w.savePath);
             EXPECT_EQ(OVListFileText(bytes), std::optional<std::u16string>(u"on\talpha\t-1\t              \t0\t-1\r\n"
                                                                            u"on\tbeta\t-1\t        O     \t0\t-1\r\n"));
             // The file starts with the little-endian UTF-16 byte order mark.
             EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
             w.beeps = 0;
             // A folder that does not exist makes the export return false and beep; it is not
             // created.
             EXPECT_FALSE(w.sheet->ExportTo((w.folder / "no" / "such" / "x.tsv").string()));
             EXPECT_EQ(w.beeps, 1);
         }},
        {"an export into a folder named in bytes that are not UTF-8 is imported back; its words are text", [](CWorld& w) {
             // The byte E9 alone is valid in a file name but not in UTF-8. Any detour of the path
             // through text would turn it into the replacement character EF BF BD and write to
             // another folder, which the checks below rule out.
             const fs::path raw = w.folder / "caf\xE9";  // Latin-1
             fs::create_directories(raw);
             w.Make({C(u"alpha"), C(u"beta", On | ovFindLogicalOr)});
             w.savePath = (raw / "out.tsv").string();
             w.sheet->ListMenuCommand("IDC_EXPORT");
             EXPECT_TRUE(fs::is_regular_file(raw / "out.tsv"));
             EXPECT_FALSE(fs::exists(w.folder / "caf\xEF\xBF\xBD"));
             w.Make({});
             w.sheet->ImportFile(*w.savePath);
             EXPECT_EQ(w.Strings(), (std::vector<std::u16string>{u"alpha", u"beta"}));
             w.alerts.clear();
             // The message is text, unlike the path itself, so here the odd byte has to be
             // replaced. OVDisplayText leaving the message unchanged shows that this has already
             // been done.
             EXPECT_FALSE(w.sheet->ExportTo((raw / "no" / "x.tsv").string()));
             ASSERT_EQ(w.alerts.size(), 1u);
             EXPECT_EQ(OVDisplayText(w.alerts[0].first), w.alerts[0].first) << "valid UTF-8";
             EXPECT_NE(w.alerts[0].first.find("caf\xEF\xBF\xBD/no/x.tsv"), std::string::npos) << w.alerts[0].first;
         }},
        {"a file whose path is not UTF-8 is refused in words by Link File and Add Linked File", [](CWorld& w) {
             // Kept as the condition's text it would name another file ("does not exist").
             const fs::path raw = w.folder / "caf\xE9";  // a Latin-1 folder
             fs::create_directories(raw);
             const std::string file = (raw / "words.txt").string();
             std::ofstream(file) << "alpha\n";
             w.Make({C(u"a"), C(u"b")});
             w.sheet->SetSelectedIndex(0);
             w.chosenFile = file;
             std::string words;
             // Returns false for a path that cannot be kept as text and fills in the words to
             // show. The sheet's two commands must give exactly these words, with no detail, since
             // the path is already in them.
             ASSERT_FALSE(OVLinkedPathText(file, words));
             const std::pair<std::string, std::string> refusal{words, ""};  // the path once, in the words
             w.alerts.clear();
             w.beeps = 0;
             w.Run({Host::Click("IDC_LINK_FILE")});
             ASSERT_EQ(w.alerts.size(), 1u);
             EXPECT_EQ(w.alerts[0], refusal);
             EXPECT_EQ(w.beeps, 1);
             EXPECT_NE(w.alerts[0].first.find("caf\xEF\xBF\xBD/words.txt"), std::string::npos) << w.alerts[0].first;
             // The refusal comes before any change: the text, the link flag and the granted files
             // are all as they were.
             EXPECT_EQ(w.Strings(), (std::vector<std::u16string>{u"a", u"b"}));
             EXPECT_FALSE(w.Flags(0) & LinkFile);
             EXPECT_FALSE(OVAdvancedFilterSheet::GrantedFiles().count(file));
             w.alerts.clear();
             w.sheet->ListMenuCommand("AddLinkedFile");
             ASSERT_EQ(w.alerts.size(), 1u);
             EXPECT_EQ(w.alerts[0], refusal);
             EXPECT_EQ(w.beeps, 2);
             EXPECT_EQ(w.Strings(), (std::vector<std::u16string>{u"a", u"b"})) << "nothing added";
             // A path in UTF-8 beside it is linked as before.
             const std::string text = w.Write("caf\xC3\xA9.txt", "alpha\n");
             w.chosenFile = text;
             w.alerts.clear();
             w.sheet->ListMenuCommand("AddLinkedFile");
             EXPECT_TRUE(w.alerts.empty());
             ASSERT_EQ(w.sheet->Conditions().size(), 3u);
             EXPECT_EQ(U16ToUtf8(w.sheet->Conditions()[2].string), text);
             EXPECT_TRUE(w.Flags(2) & LinkFile);
         }},
        {"the clipboard's size and the whole list's count are bounded", [](CWorld& w) {
             w.Make({C(u"a")});
             // One byte over the bound is enough for a refusal. It is checked before any record is
             // read, so the list stays whole.
             w.clipboard.assign(OVFolderAccess::MaxFileBytes + 1, 'x');
             w.sheet->ListMenuCommand("ID_EDIT_PASTE");
             EXPECT_EQ(w.Strings(), std::vector<std::u16string>{u"a"});
             ASSERT_EQ(w.alerts.size(), 1u);
             EXPECT_EQ(w.alerts[0].first, "The clipboard holds more than 16 MiB of text; nothing was pasted.");
             EXPECT_EQ(w.beeps, 1);
             // A refusal beeps once whether or not its alert could be shown; the fallback for a
             // hidden sheet must not add a second beep.
             w.alertsShown = false;
             w.sheet->ListMenuCommand("ID_EDIT_PASTE");
             EXPECT_EQ(w.beeps, 2) << "one beep with the sheet hidden too";
             w.alertsShown = true;
             w.clipboard.clear();
             // One short of the bound: one more record fits, two do not, by paste or by import.
             const size_t full = OVFilterConditionsMaxRecords;
             w.Make(Conditions(full - 1, C(u"x")));
             // Without a current row the paste appends, which is why the accepted record is found
             // at the back of the list.
             w.sheet->SetSelectedIndex(-1);
             const std::string refusal = "The list would hold more than 1,000,000 conditions; nothing was added.";
             w.alerts.clear();
             w.beeps = 0;
             // Two records would bring the list to one more than the bound. The paste is refused
             // as a whole and does not add the first one that would still fit.
             w.clipboard = "a\nb\n";
             w.sheet->ListMenuCommand("ID_EDIT_PASTE");
             EXPECT_EQ(w.sheet->Conditions().size(), full - 1);
             EXPECT_EQ(w.sheet->List().Rows()->Count(), int64_t(full - 1));
             ASSERT_EQ(w.alerts.size(), 1u);
             EXPECT_EQ(w.alerts[0].first, refusal);
             EXPECT_EQ(w.beeps, 1);
             w.clipboard = "a";
             w.sheet->ListMenuCommand("ID_EDIT_PASTE");
             ASSERT_EQ(w.sheet->Conditions().size(), full);
             EXPECT_EQ(w.sheet->Conditions().back().string, u"a");
             w.alerts.clear();
             // With No the new record is added to a list that is already full, so a single one is
             // refused. The import must apply the same bound as the paste.
             w.removeOld = 0;  // No: the old ones stay
             w.sheet->ImportFile(w.Write("one.tsv", OVListFileData(u"y\r\n")));
             EXPECT_EQ(w.sheet->Conditions().size(), full);
             ASSERT_EQ(w.alerts.size(), 1u);
             EXPECT_EQ(w.alerts[0].first, refusal);
             w.Make({});  // frees the big list before the next case
         }},
        {"a file over the read bound says so and changes nothing", [](CWorld& w) {
             w.Make({C(u"a")});
             const std::string path = w.Write("big.tsv", OVListFileData(u"x\r\n"));
             // Grows the file to one byte over the bound without writing that much data. The start
             // is still a valid list, so only the size can be the reason for the refusal, and it
             // comes before the question.
             fs::resize_file(path, OVFolderAccess::MaxFileBytes + 1);
             w.removeOld = 1;
             w.sheet->ImportFile(path);
             EXPECT_EQ(w.asked, 0);
             EXPECT_EQ(w.Strings(), std::vector<std::u16string>{u"a"});
             EXPECT_EQ(w.beeps, 1);
             ASSERT_EQ(w.alerts.size(), 1u);
             EXPECT_EQ(w.alerts[0].first, "The file “" + path + "” is larger than 16 MiB; it was not read.");
         }},
        {"an export the import could not read back, or one that fails, leaves the old file", [](CWorld& w) {
             const std::string old = w.Write("Filter.tsv", "old list");
             // A character takes two bytes in the file. With a bound of 16 MiB this is 4,194,305
             // characters or 8,388,610 bytes, so one condition fits, but two make 16,777,220 bytes
             // and pass the bound of 16,777,216.
             const std::u16string half(OVFolderAccess::MaxFileBytes / 4 + 1, u'z');
             w.Make({C(half), C(half)});
             EXPECT_FALSE(w.sheet->ExportTo(old));
             EXPECT_EQ(CAppTestHome::Read(old), "old list");
             ASSERT_EQ(w.alerts.size(), 1u);
             EXPECT_EQ(w.alerts[0].first, "The list is larger than a list file may be (16 MiB); it was not exported.");
             EXPECT_EQ(w.beeps, 1);
             // A write that fails part-way (the file size limit) after the replacement began.
             w.Make({C(std::u16string(4096, u'q'))});
             const auto exportLimited = [sheet = w.sheet, old] {
                 // Going over the size limit raises SIGXFSZ, which ends the process by default.
                 // Ignored, it makes the write itself fail, and that is the error the export has
                 // to handle.
                 std::signal(SIGXFSZ, SIG_IGN);
                 rlimit limit{};
                 limit.rlim_cur = limit.rlim_max = 1024;
                 ::setrlimit(RLIMIT_FSIZE, &limit);
                 // Leaves at once, without running the child's copy of the test program's exit
                 // work. The code is 0 when the export reported its failure and 1 when it claimed
                 // success.
                 std::_Exit(sheet->ExportTo(old) ? 1 : 0);
             };
             // In a child process of its own, whose limit the test process does not keep.
             const pid_t child = ::fork();
             ASSERT_GE(child, 0);
             if (child == 0)
                 exportLimited();
             int status = 0;
             ASSERT_EQ(::waitpid(child, &status, 0), child);
             EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the export failed in words";
             EXPECT_EQ(CAppTestHome::Read(old), "old list");
             // The old list must be the only entry, so a failed export also has to remove what it
             // had begun to write beside it.
             EXPECT_EQ(std::distance(fs::directory_iterator(w.folder), fs::directory_iterator()), 1)
                 << "no temporary file is left";
         }},
        {"deleting the last row and every row", [](CWorld& w) {
             w.Make({C(u"a"), C(u"b"), C(u"c")});
             w.sheet->SetSelectedIndex(2);
             w.sheet->ListMenuCommand("IDC_DELETE");
             // No row has moved into the place of the deleted last one, so the selection steps
             // back from 2 to the new last row, 1.
             EXPECT_EQ(w.sheet->SelectedIndex(), 1);
             w.sheet->ListMenuCommand("IDC_SELECT_ALL");
             w.Run({Host::Click("IDC_DELETE")});
             EXPECT_TRUE(w.sheet->Conditions().empty());
             EXPECT_EQ(w.sheet->SelectedIndex(), -1);
             EXPECT_FALSE(w.sheet->Enabled("IDC_CASE"));
             EXPECT_FALSE(w.sheet->Enabled("IDC_DELETE"));
             // On an empty list the call only beeps. The count of 1 shows that the two deletions
             // before it were silent.
             w.sheet->DeleteCondition();
             EXPECT_EQ(w.beeps, 1);
         }},
        {"adding conditions", [](CWorld& w) {
             w.Make({C(u"a"), C(u"b")});
             // The new condition goes after the current row, becomes current and opens its text
             // cell for typing. EndEdit must bring the typed text into the condition as well as
             // into the cell.
             w.Run({Host::Click("IDC_ADD")});
             EXPECT_EQ(w.Strings(), (std::vector<std::u16string>{u"a", u"", u"b"}));
             EXPECT_EQ(w.sheet->SelectedIndex(), 1);
             EXPECT_EQ(w.sheet->List().EditingCell(), (COVListCell{1, 0}));
             w.sheet->List().EndEdit("typed");
             EXPECT_EQ(w.sheet->Conditions()[1].string, u"typed");
             EXPECT_EQ(w.sheet->List().Rows()->Cell(1, 0), "typed");
         }},
        {"a linked file added while match case is on", [](CWorld& w) {
             w.Make({C(u"a", On | ovFindReplaceCase), C(u"b")});
             w.chosenFile = w.Write("words.txt", "x\n");
             w.sheet->ListMenuCommand("AddLinkedFile");
             ASSERT_EQ(w.sheet->Conditions().size(), 3u);
             // A linked file is added at the end although row 0 is current. It takes match case
             // over from that row and gets OR in addition, so it widens the filter instead of
             // narrowing it.
             EXPECT_EQ(w.Flags(2), On | ovFindReplaceCase | ovFindLogicalOr | LinkFile);
             EXPECT_EQ(w.sheet->SelectedIndex(), 2);
             EXPECT_TRUE(w.sheet->ListMenuEnabled().count("Open"));
             w.sheet->ListMenuCommand("Open");
             EXPECT_EQ(w.opened, std::vector<std::string>{*w.chosenFile});
         }},
        {"a cancelled file chooser", [](CWorld& w) {
             w.Make({C(u"a")});
             // No answer means cancel: the box must go back to off and the text must stay, since
             // the click comes before the file is known.
             w.chosenFile.reset();
             w.Run({Host::Click("IDC_LINK_FILE")});
             EXPECT_EQ(w.sheet->Check("IDC_LINK_FILE"), 0);
             EXPECT_FALSE(w.Flags(0) & LinkFile);
             EXPECT_EQ(w.sheet->Conditions()[0].string, u"a");
         }},
        {"the editor font flips its default", [](CWorld& w) {
             w.Make({C(u"a")});
             int redrawn = 0;
             w.sheet->hooks.fontChanged = [&redrawn] { ++redrawn; };
             EXPECT_FALSE(OVAdvancedFilterSheet::UseEditorFont());
             w.sheet->ListMenuCommand("EditorFont");
             EXPECT_TRUE(OVAdvancedFilterSheet::UseEditorFont());
             // One redraw for each flip. The setting belongs to the class and is stored as a
             // default, so it reaches other sheets as well.
             EXPECT_EQ(redrawn, 1);
             w.sheet->ListMenuCommand("EditorFont");
             EXPECT_FALSE(OVAdvancedFilterSheet::UseEditorFont());
         }},
    };
    RunCases(m_world, cases);
}

// Copy and paste through the condition-list text keeps every field of every condition.
TEST_F(AdvancedFilterSheetTest, CopyPasteRoundTripKeepsEveryField)
{
    // Chosen so that each field takes unusual values at least once: an enabled bit that is
    // missing, a column of -2, open begins and ends, and both block bits. The backslashes are
    // characters of the texts; a reader that turned them into a tab or a line end would break the
    // records.
    const Conditions conditions = {
        C(u"plain", On | ovFindReplaceCase | ovFindReplaceOnlyWord, 2, 0, -1),
        C(u"a\\t+", ovFindReplaceRegExp | ovFindNegative | ovFindLogicalOr, -2, 3, 8),
        C(u"[1,9]", On | ovExFindNumberRange | ovExFindBookmarkedOnly | (uint64_t(1) << 46), -2, -1, -1),
        C(u"~/words.txt", On | LinkFile | ovExFindUnbookmarkedOnly | (uint64_t(1) << 47), -1, 0, -1),
        C(u"nl", On | ovExFindMatchNL | ovExFindCrLf | ovExFindNLOthers | ovFindWholeString | ovExFindFuzzy, 0, 0, -1),
        C(u"esc\\n", On | ovFindReplaceEscSeq, 5, -1, 4),
    };
    m_world.Make(conditions);
    m_world.Select(COVIndexSet::Range(0, int64_t(conditions.size())));
    m_world.sheet->CopyConditions();
    // The clipboard belongs to the world and survives Make, so the paste has nothing but the text
    // to rebuild the conditions from.
    m_world.Make({});
    m_world.sheet->PasteConditions();
    EXPECT_EQ(m_world.sheet->Conditions(), conditions);
}

// A seeded run of the list commands against a plain list: after every step the rows, the
// checks, the selection and what the menu enables agree.
TEST_F(AdvancedFilterSheetTest, ListCommandsAgreeWithAPlainList)
{
    // The output of mt19937 is fixed by the standard, and taking remainders avoids the
    // distributions, whose results differ between libraries. A reported seed and step can
    // therefore be run again.
    for (const unsigned seed : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        m_world.Make({C(u"a"), C(u"b"), C(u"c")});
        // The plain list holds only text and enabled state, enough to follow order and checks. The
        // selected rows are kept beside it in ascending order, which front() and back() below rely
        // on; a new sheet starts with row 0 selected.
        std::vector<std::pair<std::u16string, bool>> want = {{u"a", true}, {u"b", true}, {u"c", true}};
        std::vector<size_t> selected = {0};
        int made = 0;
        for (int step = 0; step < 200; ++step) {
            const int op = int(random() % 6);
            if (op == 0) {  // select a random set
                selected.clear();
                COVIndexSet rows;
                for (size_t i = 0; i < want.size(); ++i)
                    if (random() % 3 == 0) {
                        selected.push_back(i);
                        rows.Add(int64_t(i));
                    }
                m_world.Select(rows);
            } else if (op == 1) {  // add after the current row
                // Worked out before AddCondition is called, from the selection as it still is.
                // Without a selection the row goes to the end.
                const size_t at = selected.empty() ? want.size() : selected.front() + 1;
                m_world.sheet->AddCondition();
                const std::u16string text = Utf8ToU16("n" + std::to_string(++made));
                // Closes the cell editor that the command opened. The running number makes each
                // added text different, so a row in the wrong place shows up.
                m_world.sheet->List().EndEdit(U16ToUtf8(text));
                want.insert(want.begin() + ptrdiff_t(at), {text, true});
                selected = {at};
            } else if (op == 2) {  // delete
                if (selected.empty()) {
                    m_world.sheet->DeleteCondition();
                } else {
                    // Erased from the back, so that removing one row does not shift the indexes of
                    // those still to go.
                    for (auto it = selected.rbegin(); it != selected.rend(); ++it)
                        want.erase(want.begin() + ptrdiff_t(*it));
                    const size_t first = selected.front();
                    m_world.sheet->DeleteCondition();
                    selected.clear();
                    if (!want.empty())
                        selected = {std::min(first, want.size() - 1)};
                }
            } else if (op == 3) {  // a move
                const int directions[] = {-2, -1, 1, 2};
                const int d = directions[random() % 4];
                m_world.sheet->MoveSelected(d);
                if (!selected.empty()) {
                    std::vector<std::pair<std::u16string, bool>> moved, rest;
                    // Splits the list into the selected rows and the others, each in their old
                    // order, so the move is one insertion into the rest.
                    for (size_t i = 0; i < want.size(); ++i)
                        (std::find(selected.begin(), selected.end(), i) != selected.end() ? moved : rest).push_back(want[i]);
                    const size_t first = selected.front();
                    // The place is counted in the rest, without the moved rows. For a b c d e with
                    // rows 1 and 3 selected, the rest is a c e; down inserts at min(1 + 1, 3) = 2
                    // and gives a c b d e. At either end the place is held inside the list, yet
                    // separate rows are still gathered.
                    const size_t at = d == -2 ? 0 : d == 2 ? rest.size() : d == -1 ? (first ? first - 1 : 0) : std::min(first + 1, rest.size());
                    rest.insert(rest.begin() + ptrdiff_t(at), moved.begin(), moved.end());
                    want = rest;
                    selected.clear();
                    for (size_t i = 0; i < moved.size(); ++i)
                        selected.push_back(at + i);
                }
            } else if (op == 4 && !want.empty()) {  // a row's box
                const size_t row = random() % want.size();
                // The plain list is flipped first, and its new value is what the box reports to
                // the sheet.
                want[row].second = !want[row].second;
                m_world.sheet->List().BoxClicked(int64_t(row), want[row].second);
            } else if (op == 5) {  // copy and paste before the current row
                m_world.sheet->CopyConditions();
                const std::vector<std::pair<std::u16string, bool>> copied = [&] {
                    if (selected.empty())
                        return want;
                    std::vector<std::pair<std::u16string, bool>> out;
                    for (const size_t i : selected)
                        out.push_back(want[i]);
                    return out;
                }();
                // Keeps the list to 40 rows, since pasting a whole copy doubles it. An empty copy
                // is passed over too. Leaving the step here is fine because a copy changes neither
                // the rows nor the selection.
                if (want.size() + copied.size() > 40 || copied.empty())
                    continue;
                m_world.sheet->PasteConditions();
                // The paste goes before the first selected row, whereas an added condition goes
                // after it. Only the first pasted row is selected then.
                const size_t at = selected.empty() ? want.size() : selected.front();
                want.insert(want.begin() + ptrdiff_t(at), copied.begin(), copied.end());
                selected = {at};
            }
            // Everything the user sees.
            const OVAdvancedFilterSheet& s = *m_world.sheet;
            // An ASSERT because the loop below indexes the sheet's conditions by the plain list's
            // size.
            ASSERT_EQ(s.Conditions().size(), want.size()) << "step " << step;
            std::vector<int8_t> checks;
            for (size_t i = 0; i < want.size(); ++i) {
                EXPECT_EQ(s.Conditions()[i].string, want[i].first) << step;
                EXPECT_EQ(s.Conditions()[i].Enabled(), want[i].second) << step;
                EXPECT_EQ(s.List().Rows()->Cell(int64_t(i), 0), U16ToUtf8(want[i].first)) << step;
                checks.push_back(want[i].second ? 1 : 0);
            }
            EXPECT_EQ(s.List().Checks(), checks) << step;
            COVIndexSet rows;
            for (const size_t i : selected)
                rows.Add(int64_t(i));
            // Stops the run at the first difference in the selection, since each later step would
            // start from it and report follow-up errors.
            ASSERT_EQ(s.List().SelectedRows(), rows) << "step " << step << " op " << op;
            EXPECT_EQ(s.SelectedIndex(), selected.empty() ? -1 : int64_t(selected.front()));
            EXPECT_EQ(s.Enabled("IDC_CASE"), !selected.empty());
            const size_t on = size_t(std::count_if(want.begin(), want.end(), [](const auto& r) { return r.second; }));
            // 0 when no row is enabled, which covers the empty list, 1 when all are, and -1 for a
            // mixture.
            EXPECT_EQ(s.Check("IDC_ENABLE_ALL"), on == 0 ? 0 : on == want.size() ? 1 : -1) << step;
            const std::set<std::string> menu = s.ListMenuEnabled();
            // Up depends on the first selected row and Down on the last, so a selection of rows 0
            // and 2 does not offer Up, although row 2 has room above it.
            EXPECT_EQ(menu.count("IDC_UP") == 1, !selected.empty() && selected.front() > 0);
            EXPECT_EQ(menu.count("IDC_DOWN") == 1, !selected.empty() && selected.back() + 1 < want.size());
        }
    }
}

}  // namespace
