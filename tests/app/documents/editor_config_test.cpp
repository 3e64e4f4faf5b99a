// The `.editorconfig` settings of a document's folder reach the document: at open (at once
// and in the background), at Save As into another folder, and when the option "Use
// .editorconfig" is turned off and on again. The document answers its line end, indent,
// tab width, trimming, final newline and line length from them.

#include "app/documents/document.h"
#include "app/documents/document_list.h"
#include "app/documents/encodings.h"
#include "app/documents/recent_files.h"

#include "app/shell/options.h"
#include "core/runtime/host/core_globals.h"
#include "tests/app/documents/documents_test_support.h"
#include "tests/app/shell/app_test_home.h"
#include "tests/support/poll_until.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

// What the document answers from its settings.
struct CAnswers {
    bool spaces = false;
    int tab = 0;
    uint8_t lineEnd = 0;
    uint8_t trim = 0;
    bool finalNewline = false;
    bool lengthSet = false;
    int32_t margin = 0;
    size_t files = 0;

    bool operator==(const CAnswers&) const = default;
};

std::ostream& operator<<(std::ostream& out, const CAnswers& a)
{
    return out << "{spaces " << a.spaces << ", tab " << a.tab << ", line end " << int(a.lineEnd) << ", trim "
               << int(a.trim) << ", final newline " << a.finalNewline << ", length set " << a.lengthSet
               << ", margin " << a.margin << ", files " << a.files << "}";
}

CAnswers AnswersOf(COVDocument& doc)
{
    const CBasicDoc& core = *doc.CoreDocument();
    return {core.IsInsertTabSpace(), core.GetConfigTabSpace(), core.GetConfigCrLfWrite(),
            core.GetConfigDeleteSpaceEnd(), core.GetConfigEnsureFinalNL(), core.IsECLineLengthSet(),
            core.GetConfigMargin(false), core.m_EditConfig.m_aFiles.size()};
}

constexpr char ProjectConfig[] = "root = true\n"
                                 "[*.txt]\n"
                                 "indent_style = space\n"
                                 "indent_size = 3\n"
                                 "end_of_line = crlf\n"
                                 "trim_trailing_whitespace = true\n"
                                 "insert_final_newline = true\n"
                                 "max_line_length = 50\n"
                                 "[log{10..20}.txt]\n"
                                 "tab_width = 7\n";

class EditorConfigOpenTest : public testing::Test {
protected:
    void SetUp() override
    {
        StartCoreOnce();
        std::filesystem::create_directories(m_folder.Path("project"));
        std::filesystem::create_directories(m_folder.Path("plain"));
        // The plain folder's file sets nothing and ends every walk there.
        m_folder.Write("plain/.editorconfig", "root = true\n");
        m_folder.Write("project/.editorconfig", ProjectConfig);
        SetUse(true);
        // What the document answers without any .editorconfig.
        const std::string plain = m_folder.Write("plain/a.txt", "text\n");
        m_plain = AnswersOf(*OpenFile(plain));
    }
    void TearDown() override { SetUse(false); }

    static void SetUse(bool on)
    {
        OVSetOptionInt("UseEditorconfig", on ? 1 : 0);
        OVApplyCoreOptions();
    }
    std::shared_ptr<COVDocument> OpenFile(const std::string& path)
    {
        auto doc = COVDocument::NewUntitled();
        std::string error;
        EXPECT_TRUE(doc->Open(path, OVAutoDetectCodePage, error)) << error;
        return doc;
    }
    // The answers the project's file gives a name matching only "[*.txt]".
    CAnswers Project() const
    {
        CAnswers a = m_plain;
        a.spaces = true;
        a.tab = 3;
        a.lineEnd = 1;
        a.trim = 1;
        a.finalNewline = true;
        a.lengthSet = true;
        a.margin = 50;
        a.files = 1;
        return a;
    }

    CAppTestHome m_home;
    CTestMainLoop m_loop;
    CTestFolder m_folder;
    CAnswers m_plain;
};

TEST_F(EditorConfigOpenTest, AnOpenedFileTakesTheSettingsOfItsFolder)
{
    ASSERT_FALSE(m_plain.spaces) << "the configuration indents with tabs";
    ASSERT_NE(m_plain.tab, 3);
    struct CCase {
        const char* name;
        CAnswers expected;
    };
    CAnswers log = Project();
    log.tab = 7;
    const CCase cases[] = {{"a.txt", Project()}, {"log15.txt", log}, {"log21.txt", Project()}, {"a.csv", m_plain}};
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = m_folder.Write(std::string("project/") + c.name, "text\n");
        auto doc = OpenFile(path);
        EXPECT_EQ(AnswersOf(*doc), c.expected);
        doc->Close();
    }
}

TEST_F(EditorConfigOpenTest, AReadInTheBackgroundTakesThemToo)
{
    const std::string path = m_folder.Write("project/b.txt", "text\n");
    auto doc = COVDocument::NewUntitled();
    bool finished = false;
    doc->OpenInBackground(path, OVAutoDetectCodePage, [&](bool ok, const std::string& error) {
        EXPECT_TRUE(ok) << error;
        finished = true;
    });
    ASSERT_TRUE(m_loop.RunUntil([&] { return finished; }));
    EXPECT_EQ(AnswersOf(*doc), Project());
    doc->Close();
}

// The option turned off or on while the worker reads: the worker's core is left alone and the
// document ends with the settings of the option as it is at the end.
TEST_F(EditorConfigOpenTest, TheOptionChangedDuringABackgroundReadHoldsAtItsEnd)
{
    CAnswers off = m_plain;
    off.files = 0;
    const struct {
        const char* name;
        bool useAtOpen;
        CAnswers expected;
    } cases[] = {{"turned_off", true, off}, {"turned_on", false, Project()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUse(c.useAtOpen);
        const std::string path = m_folder.Write(std::string("project/") + c.name + ".txt", "text\n");
        auto doc = COVDocument::NewUntitled();
        CDocumentList::Shared().Add(doc);
        bool finished = false;
        doc->OpenInBackground(path, OVAutoDetectCodePage, [&](bool ok, const std::string& error) {
            EXPECT_TRUE(ok) << error;
            finished = true;
        });
        // The read ends on the main loop, which has not run yet: the document is still read.
        ASSERT_TRUE(doc->Reading());
        SetUse(!c.useAtOpen);
        ASSERT_TRUE(m_loop.RunUntil([&] { return finished; }));
        EXPECT_EQ(AnswersOf(*doc), c.expected);
        CDocumentList::Shared().Remove(doc->Id());
        doc->Close();
    }
}

TEST_F(EditorConfigOpenTest, SaveAsIntoTheProjectTakesItsSettingsAndOutOfItDropsThem)
{
    auto doc = OpenFile(m_folder.Write("plain/c.txt", "text\n"));
    EXPECT_EQ(AnswersOf(*doc), m_plain);
    std::string error;
    ASSERT_TRUE(doc->SaveAs(m_folder.Path("project/c.txt"), doc->CodePage(), false, 0, error)) << error;
    EXPECT_EQ(AnswersOf(*doc), Project());
    ASSERT_TRUE(doc->SaveAs(m_folder.Path("plain/d.txt"), doc->CodePage(), false, 0, error)) << error;
    EXPECT_EQ(AnswersOf(*doc), m_plain);
    doc->Close();
}

TEST_F(EditorConfigOpenTest, TurningTheOptionOffAndOnRereadsEveryOpenDocument)
{
    auto doc = OpenFile(m_folder.Write("project/e.txt", "text\n"));
    CDocumentList::Shared().Add(doc);
    EXPECT_EQ(AnswersOf(*doc), Project());
    SetUse(false);
    CAnswers off = m_plain;
    off.files = 0;
    EXPECT_EQ(AnswersOf(*doc), off);
    // A file changed meanwhile is read again when the option comes back.
    m_folder.Write("project/.editorconfig", std::string(ProjectConfig) + "[e.txt]\nindent_size = 5\n");
    SetUse(true);
    CAnswers on = Project();
    on.tab = 5;
    EXPECT_EQ(AnswersOf(*doc), on);
    CDocumentList::Shared().Remove(doc->Id());
    doc->Close();
}

} // namespace
