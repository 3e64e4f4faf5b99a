// The checks of a save without any question: text its encoding cannot hold, the path, a
// folder, another open document's file, and a read that lost bytes.

#include "app/documents/document.h"
#include "app/documents/document_record.h"
#include "app/documents/document_list.h"
#include "app/documents/encodings.h"
#include "app/documents/silent_save.h"
#include "app/shell/strings.h"
#include "core/document/basic_doc.h"
#include "core/document/read/read_loss.h"
#include "core/document/save/save_driver.h"
#include "core/runtime/platform/safe_replace.h"
#include "core/runtime/platform/status.h"
#include "tests/app/documents/documents_test_support.h"
#include "tests/app/shell/app_test_home.h"
#include "tests/support/text/said_in_words.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

class SilentSaveTest : public testing::Test {
protected:
    void SetUp() override { StartCoreOnce(); }
    std::shared_ptr<COVDocument> OpenText(const std::string& name, const std::string& utf8)
    {
        auto doc = COVDocument::NewUntitled();
        std::string error;
        EXPECT_TRUE(doc->Open(m_folder.Write(name, utf8), 65001, error)) << error;
        return doc;
    }
    CAppTestHome m_home;
    CTestMainLoop m_loop;
    CTestFolder m_folder;
};

TEST_F(SilentSaveTest, TextTheEncodingCannotHoldIsRefused)
{
    struct CCase {
        const char* name;
        const char* text;
        uint32_t codePage;
        bool lost;
    } cases[] = {
        {"ASCII in Western", "plain text\nline two\n", 1252, false},
        {"the euro sign in Western", "\xE2\x82\xAC 5\n", 1252, false},
        {"Japanese in Western", "ok\n\xE6\x97\xA5\xE6\x9C\xAC\n", 1252, true},
        {"Japanese in Shift-JIS", "\xE6\x97\xA5\xE6\x9C\xAC\n", 932, false},
        {"an emoji in Shift-JIS", "\xF0\x9F\x98\x80\n", 932, true},
        {"an emoji in UTF-8", "\xF0\x9F\x98\x80\n", 65001, false},
        {"an emoji in UTF-16", "\xF0\x9F\x98\x80\n", 65537, false},
        {"a low byte in binary", "\xC3\xA9\n", 65539, false},
        {"a wide character in binary", "\xC4\x81\n", 65539, true},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::shared_ptr<COVDocument> doc = OpenText("text.txt", c.text);
        // The check before the save reads no line; the save's writer finds the loss.
        doc->CoreDocument()->m_nCodePage = c.codePage;
        EXPECT_EQ(OVSilentSaveCheck(*doc, m_folder.Path("out.txt")), EOVSilentSave::Ok);
        const std::string out = m_folder.Path("out.txt");
        std::filesystem::remove(out);
        doc->CoreDocument()->m_bSaveRefusesLoss = true;
        std::string error;
        EXPECT_EQ(doc->SaveAs(out, c.codePage, false, 0, error), !c.lost) << error;
        doc->CoreDocument()->m_bSaveRefusesLoss = false;
        EXPECT_EQ(std::filesystem::exists(out), !c.lost);
        if (c.lost) {
            EXPECT_EQ(doc->CoreDocument()->m_hrSave, StatusSaveWouldLoseText);
            EXPECT_EQ(doc->Path(), m_folder.Path("text.txt"));
            // Without the refusal the same save asks, and Save Anyway writes (the lost
            // characters replaced).
            OVSetAlertRunner([](const COVAlert&) { return 6; });
            EXPECT_TRUE(doc->SaveAs(out, c.codePage, false, 0, error)) << error;
            OVSetAlertRunner(nullptr);
        }
    }
}

TEST_F(SilentSaveTest, PathsFoldersAndOtherDocumentsFiles)
{
    const std::shared_ptr<COVDocument> doc = OpenText("mine.txt", "mine\n");
    const std::shared_ptr<COVDocument> other = OpenText("other.txt", "other\n");
    CDocumentList::Shared().Add(doc);
    CDocumentList::Shared().Add(other);
    std::filesystem::create_directories(m_folder.Path("folder"));
    struct CCase {
        std::string path;
        EOVSilentSave check;
    } cases[] = {
        {m_folder.Path("new.txt"), EOVSilentSave::Ok},
        {m_folder.Path("mine.txt"), EOVSilentSave::Ok},
        {"relative.txt", EOVSilentSave::NotFilePath},
        {"", EOVSilentSave::NotFilePath},
        {std::string("/a\0b", 4), EOVSilentSave::NotFilePath},
        {m_folder.Path("folder"), EOVSilentSave::Folder},
        {m_folder.Path("other.txt"), EOVSilentSave::OtherDocumentsFile},
        {m_folder.Path("folder/../other.txt"), EOVSilentSave::OtherDocumentsFile},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(OVSilentSaveCheck(*doc, c.path), c.check);
    }
    EXPECT_EQ(OVSilentSaveWords(EOVSilentSave::OtherDocumentsFile), "another open document has this file");
    EXPECT_EQ(OVSilentSaveWords(EOVSilentSave::Ok), "");
    // A read that lost bytes asks before the text goes over its own file: refused silently.
    doc->CoreDocument()->m_bInvalidFound = 1;
    EXPECT_EQ(OVSilentSaveCheck(*doc, m_folder.Path("mine.txt")), EOVSilentSave::LossyRead);
    EXPECT_EQ(OVSilentSaveWords(EOVSilentSave::LossyRead, *doc),
              "saving over the file would change its bytes: bytes its encoding cannot read show as the "
              "replacement character (\uFFFD)");
    EXPECT_NE(OVSilentSaveWords(EOVSilentSave::LossyRead), OVSilentSaveWords(EOVSilentSave::TextWouldBeLost));
    // The refusal names the causes the read found, in the save question's words.
    struct CCause {
        uint8_t noted;
        const char* words;
    };
    const CCause causes[] = {
        {ReadLossNul, "saving over the file would change its bytes: a NUL byte shows as a space"},
        {ReadLossOtherOrderMark,
         "saving over the file would change its bytes: its UTF-16 byte order mark is the other byte order\u2019s"},
        {ReadLossOddLastByte,
         "saving over the file would change its bytes: the odd last byte of a UTF-16 file is left out"},
        {ReadLossNul | ReadLossOddLastByte, "saving over the file would change its bytes: a NUL byte shows as a "
                                            "space; the odd last byte of a UTF-16 file is left out"},
        {ReadLossRewritten, "saving over the file would change its bytes: some of its characters are written in "
                            "its encoding with other bytes than the file\u2019s"},
    };
    doc->CoreDocument()->m_bInvalidFound = 0;
    for (const CCause& c : causes) {
        doc->CoreDocument()->m_bTextNotFileBytes = c.noted;
        EXPECT_EQ(OVSilentSaveCheck(*doc, m_folder.Path("mine.txt")), EOVSilentSave::LossyRead);
        EXPECT_EQ(OVSilentSaveWords(EOVSilentSave::LossyRead, *doc), c.words);
    }
    doc->CoreDocument()->m_bTextNotFileBytes = 0;
    EXPECT_EQ(OVSilentSaveCheck(*doc, m_folder.Path("new.txt")), EOVSilentSave::Ok);
    CDocumentList::Shared().Remove(doc->Id());
    CDocumentList::Shared().Remove(other->Id());
}

// The reasons of a failed write in English words, never the path or a bare code.
TEST_F(SilentSaveTest, WriteFailuresInEnglishWords)
{
    struct CCase {
        int32_t status;
        std::string words;
    } cases[] = {
        {int32_t(ov::StatusFromErrno(EACCES)), ov::SystemErrorText(EACCES)},
        {int32_t(ov::StatusFromErrno(ENOSPC)), ov::SystemErrorText(ENOSPC)},
        {EIO, ov::SystemErrorText(EIO)},
        {StatusSaveWouldLoseText, "some text cannot be written in the document's encoding"},
        {StatusSaveSourceChanged, "the file the document reads its lines from changed on disk after it was opened"},
        {StatusSaveOverReadFile, "the document reads its text from this file while it is edited, so it can only "
                                 "be saved under another name"},
        {StatusSaveLineEndsOfFileBacked,
         "the document reads its text from its file, so a copy or a part of it keeps the file's line ends"},
        {StatusSaveWhileReading, "the document is still being read"},
        {StatusSaveAlreadyRunning, "the document is being saved already"},
        {StatusSaveCodePageNotWritable, "files are never written in this encoding"},
        {StatusSaveUnknownLineEnds, "the line ends asked for are none of CR LF, CR and LF"},
        {StatusSaveOverFilteredFile,
         "the document was opened through an open filter, so it cannot replace the file it was read from"},
        {StatusSavePortionFileShrank, "the larger file the document is a part of is now shorter than the part"},
        {StatusSaveLinesOverOwnFile, "lines of the document cannot replace the document's own file"},
        {int32_t(0x8007000Eu), "there was not enough memory"},
        {int32_t(0x80004004u), "the save was stopped"},
        {int32_t(0xA0000FFFu), "the file could not be written (error A0000FFF)"},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.words);
        EXPECT_FALSE(c.words.empty());
        EXPECT_EQ(OVSilentSaveFailureWords(c.status), c.words);
    }
}

// A save that may have damaged the file names, in the alert and in the silent save's words,
// the file that keeps the old bytes in full, and says the document still holds its text.
TEST_F(SilentSaveTest, ADamagingSaveNamesTheFileThatKeepsTheOldBytes)
{
    const std::string kept = "/some/temporary folder/ovTab12Cd";
    for (const std::string& words : {OVSaveFailureText(ov::E_OLD_BYTES_KEPT_APART, kept),
                                     OVSilentSaveFailureWords(ov::E_OLD_BYTES_KEPT_APART, kept)}) {
        SCOPED_TRACE(words);
        EXPECT_NE(words.find("\u201c" + kept + "\u201d"), std::string::npos);
        EXPECT_NE(words.find("still holds its new text and stays modified"), std::string::npos);
        EXPECT_NE(words.find("save it again"), std::string::npos);
        EXPECT_FALSE(HoldsBareCode(words));
    }
    // Without a path the words say where to look.
    EXPECT_NE(OVSilentSaveFailureWords(ov::E_OLD_BYTES_KEPT_APART).find("begins with \u201covT\u201d"),
              std::string::npos);
    EXPECT_EQ(OVSaveFailureText(ov::E_OLD_BYTES_KEPT_APART), OVErrorCodeText(ov::E_OLD_BYTES_KEPT_APART));
}

// A page the editor never writes and one this system has no converter for are told apart
// when the encoding saved in is known.
TEST_F(SilentSaveTest, AMissingConverterIsToldApartFromAPageNeverWritten)
{
    constexpr uint32_t NoSuchPage = 12345;
    EXPECT_EQ(OVSilentSaveFailureWords(StatusSaveCodePageNotWritable, {}, NoSuchPage),
              "this system has no converter for this encoding");
    EXPECT_EQ(OVSilentSaveFailureWords(StatusSaveCodePageNotWritable, {}, 10001),
              "files are never written in this encoding");
    EXPECT_EQ(OVSilentSaveFailureWords(StatusSaveCodePageNotWritable), "files are never written in this encoding");
    const std::string missing = OVSaveFailureText(StatusSaveCodePageNotWritable, {}, NoSuchPage);
    EXPECT_EQ(missing.rfind("This system has no converter for this encoding. Choose another encoding in ", 0), 0u)
        << missing;
    EXPECT_NE(missing.find("Nothing was written."), std::string::npos);
    EXPECT_EQ(OVSaveFailureText(StatusSaveCodePageNotWritable, {}, 10001), OVSaveFailureText(StatusSaveCodePageNotWritable));
}

// A save refused for want of room in the temporary folder names that folder and says that
// nothing was changed, in the alert and in the silent save's words.
TEST_F(SilentSaveTest, NoRoomInTheTemporaryFolderNamesIt)
{
    const std::string folder = ov::TemporaryFolder();
    const std::string alert = OVSaveFailureText(ov::E_NO_ROOM_TO_KEEP_OLD_BYTES);
    const std::string silent = OVSilentSaveFailureWords(ov::E_NO_ROOM_TO_KEEP_OLD_BYTES);
    EXPECT_NE(alert.find("\u201c" + folder + "\u201d"), std::string::npos) << alert;
    EXPECT_NE(alert.find("Nothing was changed."), std::string::npos) << alert;
    EXPECT_NE(silent.find("\u201c" + folder + "\u201d lacks room"), std::string::npos) << silent;
    EXPECT_NE(silent.find("nothing was changed"), std::string::npos) << silent;
    EXPECT_FALSE(HoldsBareCode(alert));
    EXPECT_FALSE(HoldsBareCode(silent));
    EXPECT_NE(OVErrorCodeText(ov::E_NO_ROOM_TO_KEEP_OLD_BYTES).find("lacks room"), std::string::npos);
}

// Files moved on disk after they were opened: every other document is asked, by the
// identity it kept and by the one its path has now, so neither the saving document nor an
// earlier one in the list hides the holder.
TEST_F(SilentSaveTest, FilesMovedOnDiskStillBelongToTheirDocuments)
{
    const std::shared_ptr<COVDocument> doc = OpenText("mine.txt", "mine\n");
    const std::shared_ptr<COVDocument> other = OpenText("other.txt", "other\n");
    CDocumentList::Shared().Add(doc);
    CDocumentList::Shared().Add(other);
    // The other document's file now sits at the saving document's path.
    std::filesystem::rename(m_folder.Path("mine.txt"), m_folder.Path("gone.txt"));
    std::filesystem::rename(m_folder.Path("other.txt"), m_folder.Path("mine.txt"));
    EXPECT_EQ(OVSilentSaveCheck(*doc, m_folder.Path("mine.txt")), EOVSilentSave::OtherDocumentsFile);
    // A new file put at the other document's path, reached through a link.
    m_folder.Write("other.txt", "replaced\n");
    std::filesystem::create_symlink(m_folder.Path("other.txt"), m_folder.Path("link.txt"));
    EXPECT_EQ(OVSilentSaveCheck(*doc, m_folder.Path("link.txt")), EOVSilentSave::OtherDocumentsFile);
    EXPECT_EQ(OVSilentSaveCheck(*doc, m_folder.Path("gone.txt")), EOVSilentSave::Ok);
    CDocumentList::Shared().Remove(doc->Id());
    CDocumentList::Shared().Remove(other->Id());
}

}  // namespace
