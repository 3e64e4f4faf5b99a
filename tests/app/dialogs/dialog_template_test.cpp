// Dialog templates from the joined resources: the language with its fallback to English, the
// one-file path, sizes and rectangles in dialog units, menus, plug-in strings, tables, and
// the control records.

#include "app/dialogs/model/dialog_template.h"
#include "app/dialogs/model/text_measure.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

/// The fixture resources copied into a private folder that the resource search sees alone,
/// fixed metrics (unitX 1.75, unitY 1.875 points) and a chosen language; all undone after.
class DialogTemplateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X characters in place, so it needs a writable buffer. The string
        // then holds the real folder name.
        std::string pattern = (fs::temp_directory_path() / "ov-dialogs-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_folder = pattern;
        // The tests delete and rewrite resource files, so they work on a copy and leave the shared
        // test data as it is.
        fs::copy(fs::path(OV_TEST_DATA_DIR) / "app/dialogs/resources", m_folder);
        OVSetResourceFolders({m_folder.string() + "/"});
        // Files that were read stay cached for the process. Without this a test could get the
        // resources of the folder before it.
        OVForgetDialogResourcesForTest();
        OVSetDialogTextMeasure(std::make_shared<COVFixedTextMeasure>(13, 7, 12, -3));
        Language("en-US");
    }
    void TearDown() override
    {
        OVSetStringLanguage(nullptr, nullptr);
        OVSetDialogTextMeasure(nullptr);
        OVForgetDialogResourcesForTest();
        OVSetResourceFolders({});
        std::error_code ec;
        // The error code form does not throw, so a folder that cannot be removed does not fail the
        // test.
        fs::remove_all(m_folder, ec);
    }
    static void Language(const char* code) { OVSetStringLanguage(code, nullptr); }
    std::string File(const char* name) const { return (m_folder / name).string(); }

    fs::path m_folder;
};

TEST_F(DialogTemplateTest, ADialogOnlyInEnglishOpensInEnglishUnderAnotherLanguage)
{
    Language("de-DE");
    // The German resources do not have this dialog, so the lookup goes on to the English ones. A
    // dialog present in both, such as IDD_BOTH, comes from the chosen language.
    const auto english = OVDialogTemplate::TemplateNamed("IDD_ONLY_ENGLISH");
    ASSERT_TRUE(english);
    EXPECT_EQ(english->Caption(), "Go To Line");
    EXPECT_EQ(english->Name(), "IDD_ONLY_ENGLISH");
    const auto german = OVDialogTemplate::TemplateNamed("IDD_BOTH");
    ASSERT_TRUE(german);
    EXPECT_EQ(german->Caption(), "Beide (Deutsch)");
    // An object is a template only with a "controls" array: the German one has it, the
    // English one has not.
    EXPECT_EQ(OVDialogTemplate::TemplateNamed("IDD_NO_CONTROLS")->Caption(), "nichts");
    // English is the end of the search: an object refused here is not looked up in German,
    // although the German one was accepted just before.
    Language("en-US");
    EXPECT_FALSE(OVDialogTemplate::TemplateNamed("IDD_NO_CONTROLS"));
    EXPECT_FALSE(OVDialogTemplate::TemplateNamed("IDD_CONTROLS_NOT_ARRAY"));
    EXPECT_FALSE(OVDialogTemplate::TemplateNamed("IDD_UNKNOWN"));
}

TEST_F(DialogTemplateTest, OnePathForEveryLanguageStillChoosesTheSectionByCode)
{
    // The path replaces the search in the resource folders instead of adding to it. That is why
    // IDD_ONLY_ENGLISH, which the folder has, is not found while the path is set.
    OVDialogTemplate::SetDialogsPath(File("one-file.json"));
    Language("de-DE");
    EXPECT_EQ(OVDialogTemplate::TemplateNamed("IDD_BOTH")->Caption(), "one file, German");
    EXPECT_EQ(OVDialogTemplate::ToolbarImages(), (std::map<std::string, int64_t, std::less<>>{{"ID_ONE", 1}}));
    Language("en-US");
    EXPECT_EQ(OVDialogTemplate::TemplateNamed("IDD_BOTH")->Caption(), "one file, English");
    EXPECT_FALSE(OVDialogTemplate::TemplateNamed("IDD_ONLY_ENGLISH"));
    // An empty path brings back the search by folder, and the dialog is found again.
    OVDialogTemplate::SetDialogsPath(std::nullopt);
    EXPECT_TRUE(OVDialogTemplate::TemplateNamed("IDD_ONLY_ENGLISH"));
}

TEST_F(DialogTemplateTest, SizesAndRectanglesComeInPointsFromTheUnits)
{
    const auto dialog = OVDialogTemplate::TemplateNamed("IDD_ONLY_ENGLISH");
    ASSERT_TRUE(dialog);
    EXPECT_DOUBLE_EQ(dialog->UnitX(), 1.75);
    EXPECT_DOUBLE_EQ(dialog->UnitY(), 1.875);
    // ceil(200 × 1.75) + 6 by ceil(100 × 1.875) + 6.
    EXPECT_EQ(dialog->Size(), (COVSize{356, 194}));
    const std::vector<COVControlSpec>& controls = dialog->Controls();
    // The count is asserted first because the lines below index into the list without a check.
    ASSERT_EQ(controls.size(), 4u);
    EXPECT_EQ(controls[0].rect, (COVRect{12, 13, 140, 15}));
    EXPECT_EQ(controls[1].rect, (COVRect{12, 34, 210, 26}));
    // 87.5 rounds away from zero.
    EXPECT_EQ(controls[2].rect, (COVRect{152, 148, 88, 26}));

    rapidjson::Document negative;
    // Halves round away from zero on both sides: -2 × 1.75 = -3.5 gives -4, 4 × 1.875 = 7.5 gives
    // 8, and 2 × 1.75 = 3.5 gives 4.
    negative.Parse(R"({"r": [-2, 4, 2, 0]})");
    EXPECT_EQ(dialog->RectOf(negative), (COVRect{-4, 8, 4, 0}));

    const auto noSize = OVDialogTemplate::TemplateNamed("IDD_NO_SIZE");
    ASSERT_TRUE(noSize);
    // With no size both units count as 0, and only the fixed 6 points added to each side remain.
    EXPECT_EQ(noSize->Size(), (COVSize{6, 6}));
    EXPECT_EQ(noSize->Controls().at(0).rect, COVRect{});
    // Numbers missing at the end of "size" and "r" count as 0, and nothing is read past them.
    const auto shortNumbers = OVDialogTemplate::TemplateNamed("IDD_SHORT_NUMBERS");
    ASSERT_TRUE(shortNumbers);
    // A width of 40 units gives 40 × 1.75 + 6 = 76, while the absent height leaves 0 + 6 = 6. In
    // the rectangle below, 7 and 15 come from 4 × 1.75 and 8 × 1.875, and the two missing numbers
    // stay 0.
    EXPECT_EQ(shortNumbers->Size(), (COVSize{76, 6}));
    EXPECT_EQ(shortNumbers->Controls().at(0).rect, (COVRect{7, 15, 0, 0}));
}

TEST_F(DialogTemplateTest, ControlsAreReadOnceIntoRecords)
{
    const auto dialog = OVDialogTemplate::TemplateNamed("IDD_KINDS");
    ASSERT_TRUE(dialog);
    const std::vector<COVControlSpec>& c = dialog->Controls();
    ASSERT_EQ(c.size(), 5u);
    EXPECT_EQ(c[0].kind, OVControlKind::Radio);
    EXPECT_EQ(c[0].text, "Save As");
    // The key is in lower case, and 5 is its place in the shown text "Save As", where the mark no
    // longer counts.
    EXPECT_EQ(c[0].accessKey, (COVAccessKey{U'a', 5}));
    EXPECT_EQ(c[0].style, uint32_t(OVStyleGroup | OVStyleHidden | OVStyleDisabled));
    // A kind that is not known does not lose the control: it becomes a placeholder that keeps its
    // id and the word it was given.
    EXPECT_EQ(c[1].kind, OVControlKind::Placeholder);
    EXPECT_EQ(c[1].kindWord, "frobnicator");
    EXPECT_EQ(c[1].id, "IDC_ODD");
    EXPECT_EQ(c[2].text, "Find");
    // The place is -1 when the key letter is not part of the shown text, so there is nothing to
    // underline, though the key still works as f.
    EXPECT_EQ(c[2].accessKey, (COVAccessKey{U'f', -1}));
    EXPECT_EQ(c[3].kind, OVControlKind::Label);
    EXPECT_EQ(c[3].text, "");
    EXPECT_EQ(c[3].accessKey, COVAccessKey{});
    EXPECT_EQ(c[4].kind, OVControlKind::Placeholder);
    // Unknown style words are dropped, known ones kept.
    EXPECT_EQ(OVDialogTemplate::TemplateNamed("IDD_ONLY_ENGLISH")->Controls()[1].style, uint32_t(OVStyleRight));
}

TEST(DialogAccessKey, IsTheCharacterAfterTheFirstSingleMark)
{
    // The place counts characters of the shown text, not bytes: the two-byte é before "&t" puts t
    // at 1. In "&&&Open" the first two marks make a literal "&" and the third marks the O, again
    // at 1. A space or é after the mark gives no key.
    const struct {
        const char* text;
        COVAccessKey key;
    } cases[] = {
        {"&Save", {U's', 0}},     {"Save &As", {U'a', 5}},   {"Find(&F)", {U'f', -1}}, {"R&&D", {}},
        {"&\xC3\xA9t\xC3\xA9", {}}, {"Trailing&", {}},       {"& x", {}},              {"&&&Open", {U'o', 1}},
        {"\xC3\xA9&t", {U't', 1}}, {"Options (&O)...", {U'o', -1}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OVAccessKeyOfText(c.text), c.key) << c.text;
}

TEST_F(DialogTemplateTest, MenusFallBackToEnglishMemberByMember)
{
    Language("de-DE");
    // A German menu without entries does not count as found, so the English one is taken.
    const auto german = OVDialogTemplate::MenuNamed("IDR_GERMAN_EMPTY");
    ASSERT_TRUE(german);
    ASSERT_EQ(german->size(), 1u);
    EXPECT_EQ((*german)[0].title, "English item");
    // When no language has entries the result is empty, not a menu of length 0, so a caller needs
    // only one check.
    EXPECT_FALSE(OVDialogTemplate::MenuNamed("IDR_EMPTY_EVERYWHERE"));
    EXPECT_FALSE(OVDialogTemplate::MenuNamed("IDR_UNKNOWN"));

    const auto menu = OVDialogTemplate::MenuNamed("IDR_LIST_POPUP");
    ASSERT_TRUE(menu);
    using Kind = COVMenuEntry::Kind;
    ASSERT_EQ(menu->size(), 5u);
    EXPECT_EQ((*menu)[0].kind, Kind::Item);
    // Menu titles come raw, with the access mark and the shortcut after the tab still in them.
    EXPECT_EQ((*menu)[0].title, "&Copy\tCtrl+C");
    EXPECT_EQ((*menu)[0].id, "ID_EDIT_COPY");
    EXPECT_EQ((*menu)[1].kind, Kind::Separator);
    // An id made of digits is handed over as text like any other id.
    EXPECT_EQ((*menu)[2].id, "1203");
    EXPECT_EQ((*menu)[3].kind, Kind::Submenu);
    // Entries of a submenu are held in its children and are not part of the five counted at the
    // top.
    ASSERT_EQ((*menu)[3].children.size(), 2u);
    EXPECT_EQ((*menu)[3].children[0].id, "ID_INNER");
    EXPECT_EQ((*menu)[3].children[1].kind, Kind::Separator);
    EXPECT_EQ((*menu)[4].kind, Kind::Separator);
}

TEST_F(DialogTemplateTest, PlugInStringsAndTablesComeFromTheirLanguage)
{
    Language("de-DE");
    EXPECT_EQ(OVDialogTemplate::StringNamedOfPlugIn("Empty", "Explorer"), "Leer");
    EXPECT_EQ(OVDialogTemplate::StringNamedOfPlugIn("Title", "Explorer"), "Explorer");
    EXPECT_FALSE(OVDialogTemplate::StringNamedOfPlugIn("Title", "Nobody"));
    // The top-level tables have no fallback.
    EXPECT_EQ(OVDialogTemplate::ToolbarImages(), (std::map<std::string, int64_t, std::less<>>{{"ID_FILE_OPEN", 7}}));
    Language("en-US");
    // The fallback goes one way only: German has a text for "Empty", but a lookup in English does
    // not borrow it.
    EXPECT_FALSE(OVDialogTemplate::StringNamedOfPlugIn("Empty", "Explorer"));
    EXPECT_EQ(OVDialogTemplate::ToolbarImages(),
              (std::map<std::string, int64_t, std::less<>>{{"ID_FILE_OPEN", 3}, {"ID_FILE_SAVE", 4}}));
    EXPECT_FALSE(OVDialogTemplate::TopLevelTable("$resize"));
}

TEST_F(DialogTemplateTest, AFileThatIsNotAnObjectIsReadOnceAndSaidOnce)
{
    const std::string path = File("not-an-object.json");
    OVDialogTemplate::SetDialogsPath(path);
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(OVDialogTemplate::TemplateNamed("IDD_BOTH"));
    // The temporary stream closes at the end of this statement, so the valid content is on disk
    // before the next lookup. That lookup still fails because the failed read was remembered.
    std::ofstream(path) << R"({"en-US": {"IDD_BOTH": {"controls": []}}})";
    EXPECT_FALSE(OVDialogTemplate::TemplateNamed("IDD_BOTH"));
    EXPECT_FALSE(OVDialogTemplate::MenuNamed("IDR_LIST_POPUP"));
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find(path), std::string::npos) << said;
    // The first and last places being equal means that the path was printed exactly once, although
    // three lookups failed.
    EXPECT_EQ(said.find(path), said.rfind(path)) << said;
    // Setting the path again empties the cache.
    OVDialogTemplate::SetDialogsPath(path);
    // An empty "controls" array is enough to make a template.
    EXPECT_TRUE(OVDialogTemplate::TemplateNamed("IDD_BOTH"));
}

TEST_F(DialogTemplateTest, MissingResourcesAreSaidOnceOnStandardError)
{
    // Both files go before the first lookup, as one already read would be answered from the cache.
    // The German file is removed too, so no dialogs file of either language is left.
    fs::remove(File("dialogs-en-US.json"));
    fs::remove(File("dialogs-de-DE.json"));
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(OVDialogTemplate::TemplateNamed("IDD_BOTH"));
    EXPECT_FALSE(OVDialogTemplate::TemplateNamed("IDD_BOTH"));
    const std::string said = ::testing::internal::GetCapturedStderr();
    const std::string line = "dialogs-en-US.json and dialogs.json are missing";
    EXPECT_NE(said.find(line), std::string::npos) << said;
    EXPECT_EQ(said.find(line), said.rfind(line)) << said;
}

TEST_F(DialogTemplateTest, ALanguageWithoutItsOwnFileReadsTheEnglishFallbackFile)
{
    // The English file is moved to the name without a language. French has no file of its own, and
    // the usual English file is gone, so only dialogs.json can supply the caption.
    fs::copy_file(File("dialogs-en-US.json"), File("dialogs.json"));
    fs::remove(File("dialogs-en-US.json"));
    Language("fr-FR");
    const auto dialog = OVDialogTemplate::TemplateNamed("IDD_ONLY_ENGLISH");
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->Caption(), "Go To Line");
}

}  // namespace
