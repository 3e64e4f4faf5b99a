// The `.editorconfig` settings of a document's folder reach the document: at open (at once
// and in the background), at Save As into another folder, and when the option "Use
// .editorconfig" is turned off and on again. The document answers its line end, indent,
// tab width, trimming, final newline and line length from them, and saves in their charset
// and byte-order mark unless the file's own encoding wins.

#include "app/documents/document.h"
#include "app/documents/document_list.h"
#include "app/documents/encodings.h"
#include "app/documents/recent_files.h"

#include "app/shell/options.h"
#include "core/settings/edit_config.h"
#include "core/runtime/host/core_globals.h"
#include "tests/app/documents/documents_test_support.h"
#include "tests/app/shell/app_test_home.h"
#include "tests/support/poll_until.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <utility>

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

// The charset of the folder's settings and its byte-order mark are what Save writes, for
// a file opened by detection and edited; a file that begins with a mark, one opened in an
// encoding the user chose, and one saved in another encoding than the one proposed keep
// their own.
// What a user sees of a document after an Undo or Redo step: its text, whether it is
// changed, the steps Undo and Redo offer, the caret (x, y) the step gave and the selection
// it gave ("" for none: an empty span or a start on no line).
struct CSeen {
    std::u16string text;
    bool edited = false;
    int64_t undo = 0, redo = 0;
    std::pair<int64_t, int64_t> caret;
    std::string selection;
    bool operator==(const CSeen&) const = default;
};

std::string SelectionSeen(CPointU start, CPointU end)
{
    if (start.y < 0 || (start.x == end.x && start.y == end.y))
        return "";
    return "(" + std::to_string(start.x) + "," + std::to_string(start.y) + ")-(" + std::to_string(end.x) + "," +
           std::to_string(end.y) + ")";
}

void PrintTo(const CSeen& s, std::ostream* out)
{
    *out << testing::PrintToString(s.text) << (s.edited ? " changed" : " unchanged") << " undo " << s.undo
         << " redo " << s.redo << " caret (" << s.caret.first << "," << s.caret.second << ") selection \""
         << s.selection << "\"";
}

class EditorConfigCharsetTest : public EditorConfigOpenTest {
protected:
    static ov::HRESULT TypeAtStart(COVDocument& doc, const char16_t* text, int64_t line = 0)
    {
        CPointU start {0, line};
        return doc.CoreDocument()->InsertStringLogical(start, text, false, false, false, 0, 0,
                                                       CDocCore::CInsertOptions {});
    }
    void WriteCharset(const std::string& charset) const
    {
        m_folder.Write("project/.editorconfig", "root = true\n[*.txt]\ncharset = " + charset + "\n");
    }
    // Opens path in codePage, types "X" at the start of its line and saves it; answers its
    // bytes.
    std::string EditAndSave(const std::string& path, uint32_t codePage = OVAutoDetectCodePage, int64_t line = 0)
    {
        auto doc = COVDocument::NewUntitled();
        std::string error;
        EXPECT_TRUE(doc->Open(path, codePage, error)) << error;
        EXPECT_EQ(TypeAtStart(*doc, u"X", line), ov::S_OK);
        EXPECT_TRUE(doc->Save(error)) << error;
        EXPECT_FALSE(doc->IsEdited());
        doc->Close();
        return CTestFolder::Read(path);
    }
};

TEST_F(EditorConfigCharsetTest, SaveWritesTheFoldersCharsetUnlessTheFilesOwnWins)
{
    using namespace std::literals;
    struct CCase {
        const char* charset;
        std::string file;  // bytes on disk before
        uint32_t openIn;
        std::string saved;  // after "X" typed at the start of the line
        int64_t line = 0;
    };
    const CCase cases[] = {
        {"utf-16le", "caf\xC3\xA9\n", OVAutoDetectCodePage, "\xFF\xFEX\0c\0a\0f\0\xE9\0\n\0"s},
        {"utf-16be", "ab\n", OVAutoDetectCodePage, "\xFE\xFF\0X\0a\0b\0\n"s},
        {"utf-8-bom", "ab\n", OVAutoDetectCodePage, "\xEF\xBB\xBFXab\n"},
        {"latin1", "caf\xC3\xA9\n", OVAutoDetectCodePage, "Xcaf\xE9\n"},
        {"utf-8", "caf\xE9\n", 1252, "Xcaf\xE9\n"},
        {"utf-8", "ab\n", OVAutoDetectCodePage, "Xab\n"},
        // A charset name of the table: no mark.
        {"windows-1251", "\xD0\x96\n", OVAutoDetectCodePage, "X\xC6\n"},
        // The file's own mark wins.
        {"utf-16le", "\xEF\xBB\xBF" "ab\n", OVAutoDetectCodePage, "\xEF\xBB\xBFXab\n"},
        {"utf-8", "\xFF\xFE" "a\0b\0"s, OVAutoDetectCodePage, "\xFF\xFEX\0a\0b\0"s},
        // So does an encoding the user opened it in.
        {"utf-16le", "caf\xE9\n", 1252, "Xcaf\xE9\n"},
        // And one the text declares, which the next read follows: an HTML head's charset,
        // an XML declaration without an encoding (UTF-8), a coding line.
        {"utf-8", "<html><head><meta charset=\"windows-1252\"></head>\ncaf\xE9\n", OVAutoDetectCodePage,
         "<html><head><meta charset=\"windows-1252\"></head>\nXcaf\xE9\n", 1},
        {"latin1", "<?xml version=\"1.0\"?>\n<a>caf\xC3\xA9</a>\n", OVAutoDetectCodePage,
         "<?xml version=\"1.0\"?>\nX<a>caf\xC3\xA9</a>\n", 1},
        {"utf-16le", "# coding: windows-1252\ncaf\xE9\n", OVAutoDetectCodePage,
         "# coding: windows-1252\nXcaf\xE9\n", 1},
        // A declaration the edit took away no longer wins (the read after guesses anew).
        {"utf-16le", "<?xml version=\"1.0\"?>\n", OVAutoDetectCodePage,
         "\xFF\xFEX\0<\0?\0x\0m\0l\0 \0v\0e\0r\0s\0i\0o\0n\0=\0\"\0\x31\0.\0\x30\0\"\0?\0>\0\n\0"s},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.charset + (" after open in " + std::to_string(c.openIn)) + " of " + c.file);
        WriteCharset(c.charset);
        EXPECT_EQ(EditAndSave(m_folder.Write("project/f.txt", c.file), c.openIn, c.line), c.saved);
    }
    // With the option off the file keeps its encoding.
    WriteCharset("utf-16le");
    SetUse(false);
    EXPECT_EQ(EditAndSave(m_folder.Write("project/f.txt", "ab\n")), "Xab\n");
}

// The document's own encoding (what its file holds, what the status bar and agents are told)
// stays until a save; the encoding Save writes and the save panel proposes is the folder's
// charset; a Save As in another encoding is the user's choice, kept by later saves; a Save
// As in the encoding proposed into a folder with a charset takes that charset, also for a
// new document.
TEST_F(EditorConfigCharsetTest, TheProposedEncodingFollowsTheTargetsFolderAndAChoiceStays)
{
    using namespace std::literals;
    WriteCharset("utf-16le");
    auto doc = OpenFile(m_folder.Write("project/g.txt", "ab\n"));
    EXPECT_EQ(doc->CodePage(), 65001u) << "the file's own";
    EXPECT_FALSE(doc->Signature());
    EXPECT_EQ(doc->SaveEncoding(), (COVSaveEncoding {65537, true}));
    EXPECT_FALSE(doc->IsEdited()) << "the encoding to save in is no change of the text";
    std::string error;
    ASSERT_TRUE(doc->SaveAs(doc->Path(), 1252, false, 0, error)) << error;
    EXPECT_EQ(CTestFolder::Read(doc->Path()), "ab\n");
    EXPECT_EQ(doc->CodePage(), 1252u);
    EXPECT_EQ(doc->SaveEncoding(), (COVSaveEncoding {1252, false})) << "chosen in the panel: the choice stays";
    ASSERT_TRUE(doc->Save(error)) << error;
    EXPECT_EQ(CTestFolder::Read(doc->Path()), "ab\n");
    doc->Close();

    // A new document saved into the folder in the encoding proposed.
    auto fresh = COVDocument::NewUntitled();
    ASSERT_EQ(EditorConfigCharsetTest::TypeAtStart(*fresh, u"n"), ov::S_OK);
    const std::string target = m_folder.Path("project/new.txt");
    ASSERT_TRUE(fresh->SaveAs(target, OVProposedEncoding, false, 0, error)) << error;
    EXPECT_EQ(CTestFolder::Read(target), "\xFF\xFEn\0"s);
    EXPECT_EQ(fresh->CodePage(), 65537u);
    // Out of the folder in the encoding proposed: the one it has now.
    const std::string plain = m_folder.Path("plain/new.txt");
    ASSERT_TRUE(fresh->SaveAs(plain, OVProposedEncoding, false, 0, error)) << error;
    EXPECT_EQ(CTestFolder::Read(plain), "\xFF\xFEn\0"s);
    fresh->Close();
}

// An open in a chosen encoding that fails chooses nothing: only a read that took place
// makes the encoding the user's, so the document still follows the charset of a folder.
// The read fails as the encoding asked for has no converter (EUC-TW).
TEST_F(EditorConfigCharsetTest, AFailedOpenInAChosenEncodingChoosesNothing)
{
    WriteCharset("utf-16le");
    const std::string file = m_folder.Write("plain/other.txt", "caf\xE9\n");
    const std::string target = m_folder.Path("project/new.txt");
    auto doc = COVDocument::NewUntitled();
    std::string error;
    EXPECT_FALSE(doc->Open(file, 51950, error));
    ASSERT_EQ(TypeAtStart(*doc, u"n"), ov::S_OK);
    ASSERT_TRUE(doc->SaveAs(target, OVProposedEncoding, false, 0, error)) << error;
    EXPECT_EQ(CTestFolder::Read(target).substr(0, 4), std::string("\xFF\xFEn\0", 4));
    doc->Close();
}

// A document saved in another encoding than it was read in: the bytes on disk are the new
// encoding's, the document is unchanged until an Undo takes it off the saved state, a save
// there writes the undone text in the new encoding, and Redo and Undo walk back and forth
// with the changed state following the saved point. After each step the text, the caret and
// the selection Undo and Redo give, the changed state and what Undo and Redo offer are
// compared with what the step should leave.
TEST_F(EditorConfigCharsetTest, UndoAndRedoAfterASaveInAnotherEncodingFollowTheSavedPoint)
{
    const auto seen = [](COVDocument& doc, CPointU caret, CPointU selStart, CPointU selEnd) {
        CBasicDoc& core = *doc.CoreDocument();
        return CSeen {core.GetText(), doc.IsEdited(), core.GetUndoGroupCount(false, 100),
                      core.GetUndoGroupCount(true, 100), {caret.x, caret.y}, SelectionSeen(selStart, selEnd)};
    };
    const auto undoRedo = [&seen](COVDocument& doc, bool redo) {
        CPointU caret, selStart, selEnd;
        bool f20 = false, f28 = false, f29 = false, refresh = false, f30 = false, f31 = false, cell = false;
        std::vector<CSel>* sels = nullptr;
        CBasicDoc& core = *doc.CoreDocument();
        core.GetEditState().m_bNewUndoGroup = true;
        EXPECT_TRUE(core.UndoRedo(caret, redo, selStart, selEnd, f20, f28, sels, false, f29, false, refresh, f30,
                                  f31, cell));
        EXPECT_TRUE(sels == nullptr || sels->size() <= 1) << "one selection";
        delete sels;
        return seen(doc, caret, selStart, selEnd);
    };
    const std::string path = m_folder.Write("plain/latin.txt", "caf\xE9\n");
    auto doc = COVDocument::NewUntitled();
    std::string error;
    ASSERT_TRUE(doc->Open(path, 1252, error)) << error;
    doc->CoreDocument()->GetEditState().m_bNewUndoGroup = true;
    ASSERT_EQ(TypeAtStart(*doc, u"X"), ov::S_OK);
    ASSERT_TRUE(doc->IsEdited());
    ASSERT_TRUE(doc->SaveAs(path, 65001, true, 0, error)) << error;
    EXPECT_EQ(CTestFolder::Read(path), "\xEF\xBB\xBFXcaf\xC3\xA9\n");
    EXPECT_EQ(doc->CodePage(), 65001u);
    EXPECT_TRUE(doc->Signature());
    // Between the steps no Undo or Redo gives a caret: the one the last step gave stands.
    const CPointU start {0, 0};
    EXPECT_EQ(seen(*doc, start, start, start), (CSeen {u"Xcaf\u00e9\n", false, 1, 0, {0, 0}, ""}));

    const CSeen undone {u"caf\u00e9\n", true, 0, 1, {0, 0}, ""};
    EXPECT_EQ(undoRedo(*doc, false), undone) << "undone past the save";
    ASSERT_TRUE(doc->Save(error)) << error;
    EXPECT_EQ(CTestFolder::Read(path), "\xEF\xBB\xBF" "caf\xC3\xA9\n") << "the new encoding stays";
    EXPECT_EQ(seen(*doc, start, start, start), (CSeen {u"caf\u00e9\n", false, 0, 1, {0, 0}, ""}));

    EXPECT_EQ(undoRedo(*doc, true), (CSeen {u"Xcaf\u00e9\n", true, 1, 0, {1, 0}, ""}));
    EXPECT_EQ(undoRedo(*doc, false), (CSeen {u"caf\u00e9\n", false, 0, 1, {0, 0}, ""}))
        << "back at the text saved last";
    EXPECT_EQ(CTestFolder::Read(path), "\xEF\xBB\xBF" "caf\xC3\xA9\n");
    doc->Close();
}

TEST(EditorConfigEncoding, TheCharsetGivesThePageAndTheMarkOnlyWhereOneIsWritten)
{
    struct CCase {
        uint32_t codePage;
        bool signature;
        bool use;
        std::optional<COVSaveEncoding> want;
    };
    const CCase cases[] = {
        {0, false, true, std::nullopt},
        {65537, true, false, std::nullopt},
        {65537, true, true, COVSaveEncoding {65537, true}},
        {65001, false, true, COVSaveEncoding {65001, false}},
        {1200, true, true, COVSaveEncoding {65537, true}},
        {1201, false, true, COVSaveEncoding {65538, false}},
        {1252, true, true, COVSaveEncoding {1252, false}},
        {50225, false, true, std::nullopt},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.codePage);
        CEditConfig settings;
        settings.m_nCodePage = c.codePage;
        settings.m_bSignature = c.signature;
        EXPECT_EQ(OVEditorConfigEncoding(settings, c.use), c.want);
    }
}

} // namespace
