// The save driver: adoption of the saved file, refusals, the portion write-back, append,
// and above all that a save failing at any system call leaves the target file and the
// document exactly as they were.

#include "core/document/save/save_driver.h"

#include "core/document/basic_doc.h"
#include "core/document/read/read_workers.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/codepage/multibyte_map.h"
#include "core/runtime/platform/safe_replace.h"
#include "core/runtime/platform/write_calls.h"
#include "tests/support/document/lines_of_text.h"
#include "tests/support/document/storages.h"
#include "tests/support/document/temp_folder_scope.h"
#include "tests/support/document/test_doc.h"
#include "tests/support/document/test_files.h"
#include "tests/support/document/write_faults.h"
#include "tests/support/without_file_powers.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class CAnsweringPrompt : public IDocPrompt {
public:
    int MessageId(uint32_t id, uint32_t type) override
    {
        m_asked.push_back(id);
        return (type & 4) ? m_nAnswer : 1;
    }
    // The lossy-save question: Yes, No or Cancel, with the path as its text.
    int MessageIdText(uint32_t id, const char16_t* text, uint32_t type) override
    {
        m_asked.push_back(id);
        m_texts.push_back(text ? text : u"");
        return (type & 0xF) == 3 ? m_nAnswer : 1;
    }
    std::vector<std::u16string> m_texts;
    int m_nAnswer = 6;
    std::vector<uint32_t> m_asked;
};

// A document object whose text comes from a string with its line ends.
class CSaveDoc : public CBasicDoc {
public:
    CSaveDoc() : CBasicDoc(nullptr, nullptr) { NewDocument(0); }
    explicit CSaveDoc(const std::u16string& text) : CSaveDoc() { SetText(text); }

    // Lines split at CR LF, CR and LF, each keeping its own line end.
    void SetText(const std::u16string& text) { ov::test::SetLinesOfText(*this, text); }

    // Lines read in place from a file, in place of the document's lines.
    ov::HRESULT LoadInPlace(const std::string& path, uint32_t codePage)
    {
        m_aLines.DeleteRange(0, GetLineCount());
        m_strPath = U16(path);
        // Single-byte pages decode through the document's byte table, as the read driver
        // sets it up.
        if (codePage != 65537 && codePage != 65538 && codePage != 65540) {
            const ov::CMultiByte* map = ov::g_MultiByteMap.Set(codePage);
            m_bSingleByteCP = map->m_bSingleByte;
            if (map->m_pMap && map->m_bSingleByte)
                std::copy(map->m_pMap, map->m_pMap + 256, m_aByteTable);
        }
        return LoadLinesInPlace(*this, m_strPath.c_str(), codePage);
    }

    // Everything a failed save must leave alone.
    struct CSnapshot {
        std::u16string text;
        std::vector<uint8_t> kinds;
        uint8_t defaultEnd;
        std::u16string path;
        uint32_t codePage, fileCodePage;
        uint8_t modified;
        uint64_t modifyCount;
        int64_t portionStart, portionEnd;
        bool operator==(const CSnapshot&) const = default;
    };
    CSnapshot Snapshot()
    {
        CSnapshot s{GetText(), {}, m_byDefReturnType, m_strPath, m_nCodePage, m_nFileCodePage, m_bModified,
                    m_nModifyCount.load(), m_nReadStart, m_nReadEnd};
        for (int64_t y = 0; y < GetLineCount(); ++y)
            s.kinds.push_back(RecordAt(y)->GetLineEnd());
        return s;
    }
};

class SaveDriver : public testing::Test {
protected:
    void SetUp() override
    {
        m_dir = fs::path(testing::TempDir()) /
                ("save_driver_" + std::to_string(::getpid()) + "_" +
                 testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }
    std::string PathOf(const char* name) const { return (m_dir / name).string(); }

    fs::path m_dir;
};

TEST_F(SaveDriver, InMemorySaveAdoptsTheFile)
{
    CSaveDoc doc(u"caf\u00e9\r\nline two\nend");
    doc.SetModifiedFlag(true);
    const std::string target = PathOf("new.txt");
    const int64_t size = doc.SaveFile(U16(target).c_str(), 65001, true, 0, false);
    EXPECT_EQ(size, 22);
    EXPECT_EQ(ReadAll(target), "\xEF\xBB\xBF" "caf\xC3\xA9\r\nline two\nend");
    EXPECT_EQ(doc.m_strPath, U16(target));
    EXPECT_EQ(doc.m_nCodePage, 65001u);
    EXPECT_TRUE(doc.m_bSignature);
    EXPECT_EQ(doc.m_bUntitled, 0);
    EXPECT_EQ(doc.m_bModified, 0);
    EXPECT_EQ(doc.m_nSavedSize, uint64_t(size));
    EXPECT_EQ(doc.m_hrSave, ov::S_OK);

    // Newline mode 3 writes LF and the records follow only after the save.
    EXPECT_EQ(doc.SaveFile(U16(target).c_str(), 1252, true, 3, false), 17);
    EXPECT_EQ(ReadAll(target), "caf\xE9\nline two\nend");
    EXPECT_FALSE(doc.m_bSignature);  // 1252 has none
    EXPECT_EQ(doc.RecordAt(0)->GetLineEnd(), LineEndLf);
    EXPECT_EQ(doc.m_byDefReturnType, LineEndLf);

    // A copy leaves the document on its file.
    const std::string copy = PathOf("copy.txt");
    EXPECT_EQ(doc.SaveFile(U16(copy).c_str(), 65001, false, 1, true), 20);
    EXPECT_EQ(doc.m_strPath, U16(target));
    EXPECT_EQ(doc.RecordAt(0)->GetLineEnd(), LineEndLf);  // the mode applies to the copy only
    EXPECT_EQ(doc.m_byDefReturnType, LineEndLf);
}

TEST_F(SaveDriver, RefusalsAndEdgeCases)
{
    CSaveDoc doc(u"abc");
    const std::string target = PathOf("t.txt");
    const std::u16string t16 = U16(target);
    EXPECT_EQ(doc.SaveFile(t16.c_str(), 50225, false, 0, false), -1);
    EXPECT_EQ(doc.SaveFile(t16.c_str(), 65001, false, 4, false), -1);
    EXPECT_FALSE(fs::exists(target));

    // A second save while one runs is refused.
    doc.m_bSaving = true;
    EXPECT_EQ(doc.SaveFile(t16.c_str(), 65001, false, 0, false), -1);
    doc.m_bSaving = false;

    // An open-filtered document may replace its own file only as a copy.
    WriteAll(target, "0123456789");
    doc.m_strPath = t16;
    doc.m_strOpenFilter.assign(1, u'x');
    EXPECT_EQ(doc.SaveFile(t16.c_str(), 65001, false, 0, false), -1);
    EXPECT_EQ(doc.SaveFile(t16.c_str(), 65001, false, 0, true), 3);
    doc.m_strOpenFilter.clear();
    // 10 bytes overwritten by 3.
    EXPECT_EQ(ReadAll(target), "abc");

    // SaveLines: never the document's own path; first = end writes signature, prefix and
    // suffix; append returns only what it added.
    EXPECT_EQ(doc.SaveLines(t16.c_str(), 65001, false, 0, 0, -1, nullptr, nullptr, false, false), -1);
    const std::string lines = PathOf("lines.txt");
    EXPECT_EQ(doc.SaveLines(U16(lines).c_str(), 65001, true, 0, 0, 0, u"<", u">", false, false), 5);
    EXPECT_EQ(ReadAll(lines), "\xEF\xBB\xBF<>");
    EXPECT_EQ(doc.SaveLines(U16(lines).c_str(), 65001, false, 0, 0, -1, u"[", u"]", true, false), 5);
    EXPECT_EQ(ReadAll(lines), "\xEF\xBB\xBF<>[abc]");
    EXPECT_EQ(doc.SaveLines(U16(lines).c_str(), 65001, false, 0, 2, 1, nullptr, nullptr, false, false), -1);
    EXPECT_EQ(doc.SaveLines(U16(lines).c_str(), 65001, false, 0, -1, 1, nullptr, nullptr, false, false), -1);
}

// Every refusal of a save or of a write of lines names its own reason in m_hrSave and
// harms nothing: the source, the target and the document stay as they were, and no
// temporary file is left.
TEST_F(SaveDriver, EachRefusalSetsItsOwnStatusAndWritesNothing)
{
    const std::string source = PathOf("source.txt"), other = PathOf("other.txt");
    const std::string sourceBytes = "first\r\nsecond\r\nthird";
    struct CCase {
        const char* name;
        bool fileBacked;                        // lines read in place from source
        std::function<void(CSaveDoc&)> setUp;   // the state that makes the call refuse
        std::function<int64_t(CSaveDoc&)> save; // the refused call
        ov::HRESULT status;
    };
    const std::u16string own = U16(source), elsewhere = U16(other);
    const std::u16string ownOtherSpelling = U16((m_dir / "." / "source.txt").string());
    const auto none = [](CSaveDoc&) {};
    const CCase cases[] = {
        {"file-backed over its own file", true, none,
         [&](CSaveDoc& d) { return d.SaveFile(own.c_str(), 65001, false, 0, false); }, StatusSaveOverReadFile},
        {"file-backed over its own file by another spelling", true, none,
         [&](CSaveDoc& d) { return d.SaveFile(ownOtherSpelling.c_str(), 65001, false, 0, false); },
         StatusSaveOverReadFile},
        {"file-backed copy over its own file", true, none,
         [&](CSaveDoc& d) { return d.SaveFile(own.c_str(), 65001, false, 0, true); }, StatusSaveOverReadFile},
        {"file-backed copy with a newline mode", true, none,
         [&](CSaveDoc& d) { return d.SaveFile(elsewhere.c_str(), 65001, false, 1, true); },
         StatusSaveLineEndsOfFileBacked},
        {"file-backed portion write-back with a newline mode", true, [](CSaveDoc& d) { d.m_nReadStart = 2; },
         [&](CSaveDoc& d) { return d.SaveFile(elsewhere.c_str(), 65001, false, 3, false); },
         StatusSaveLineEndsOfFileBacked},
        {"file-backed lines with a newline mode", true, none,
         [&](CSaveDoc& d) { return d.SaveLines(elsewhere.c_str(), 65001, false, 2, 0, -1, nullptr, nullptr, false,
                                               false); },
         StatusSaveLineEndsOfFileBacked},
        {"a document still being read", false, [](CSaveDoc& d) { d.m_bReading = 1; },
         [&](CSaveDoc& d) { return d.SaveFile(elsewhere.c_str(), 65001, false, 0, false); },
         StatusSaveWhileReading},
        {"lines of a document still being read", false, [](CSaveDoc& d) { d.m_bReading = 1; },
         [&](CSaveDoc& d) { return d.SaveLines(elsewhere.c_str(), 65001, false, 0, 0, -1, nullptr, nullptr, false,
                                               false); },
         StatusSaveWhileReading},
        {"a save already running", false, [](CSaveDoc& d) { d.m_bSaving = true; },
         [&](CSaveDoc& d) { return d.SaveFile(elsewhere.c_str(), 65001, false, 0, false); },
         StatusSaveAlreadyRunning},
        {"lines while a save runs", false, [](CSaveDoc& d) { d.m_bSaving = true; },
         [&](CSaveDoc& d) { return d.SaveLines(elsewhere.c_str(), 65001, false, 0, 0, -1, nullptr, nullptr, false,
                                               false); },
         StatusSaveAlreadyRunning},
        {"code page 50225", false, none,
         [&](CSaveDoc& d) { return d.SaveFile(elsewhere.c_str(), 50225, false, 0, false); },
         StatusSaveCodePageNotWritable},
        {"lines in code page 50225", false, none,
         [&](CSaveDoc& d) { return d.SaveLines(elsewhere.c_str(), 50225, false, 0, 0, -1, nullptr, nullptr, false,
                                               false); },
         StatusSaveCodePageNotWritable},
        {"Japanese (Mac), which does not write back what it reads", false, none,
         [&](CSaveDoc& d) { return d.SaveFile(elsewhere.c_str(), 10001, false, 0, false); },
         StatusSaveCodePageNotWritable},
        {"a code page without a converter", false, none,
         [&](CSaveDoc& d) { return d.SaveFile(elsewhere.c_str(), 12345, false, 0, true); },
         StatusSaveCodePageNotWritable},
        {"lines in a code page without a converter", false, none,
         [&](CSaveDoc& d) { return d.SaveLines(elsewhere.c_str(), 12345, false, 0, 0, -1, nullptr, nullptr, false,
                                               false); },
         StatusSaveCodePageNotWritable},
        {"a newline mode above 3", false, none,
         [&](CSaveDoc& d) { return d.SaveFile(elsewhere.c_str(), 65001, false, 4, false); },
         StatusSaveUnknownLineEnds},
        {"an open filter over its own file", false, [](CSaveDoc& d) { d.m_strOpenFilter = u"filter"; },
         [&](CSaveDoc& d) { return d.SaveFile(own.c_str(), 65001, false, 0, false); }, StatusSaveOverFilteredFile},
        {"a portion whose file shrank", false,
         [&](CSaveDoc& d) {
             d.m_nReadStart = 5;
             d.m_nReadEnd = int64_t(sourceBytes.size()) + 1;
         },
         [&](CSaveDoc& d) { return d.SaveFile(own.c_str(), 65001, false, 0, false); }, StatusSavePortionFileShrank},
        {"a portion whose file is gone", false,
         [&](CSaveDoc& d) {
             d.m_strPath = U16(PathOf("gone.txt"));
             d.m_nReadStart = 5;
         },
         [&](CSaveDoc& d) { return d.SaveFile(own.c_str(), 65001, false, 0, false); },
         ov::E_FILE_NOT_FOUND},
        {"lines over the document's own file", false, none,
         [&](CSaveDoc& d) { return d.SaveLines(own.c_str(), 65001, false, 0, 0, -1, nullptr, nullptr, false,
                                               false); },
         StatusSaveLinesOverOwnFile},
        {"lines from a negative line", false, none,
         [&](CSaveDoc& d) { return d.SaveLines(elsewhere.c_str(), 65001, false, 0, -1, 1, nullptr, nullptr, false,
                                               false); },
         ov::E_INVALIDARG},
        {"lines ending before they start", false, none,
         [&](CSaveDoc& d) { return d.SaveLines(elsewhere.c_str(), 65001, false, 0, 2, 1, nullptr, nullptr, false,
                                               false); },
         ov::E_INVALIDARG},
        {"no path", false, none, [](CSaveDoc& d) { return d.SaveFile(nullptr, 65001, false, 0, false); },
         ov::E_INVALIDARG},
        {"an empty path", false, none, [](CSaveDoc& d) { return d.SaveFile(u"", 65001, false, 0, false); },
         ov::E_INVALIDARG},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        WriteAll(source, sourceBytes);
        WriteAll(other, "the other file");
        CSaveDoc doc(u"edited\none\ntwo");
        if (c.fileBacked) {
            ASSERT_EQ(doc.LoadInPlace(source, 65001), ov::S_OK);
            ASSERT_TRUE(doc.ReadsLinesInPlace());
        } else {
            doc.m_strPath = own;
        }
        doc.SetModifiedFlag(true);
        c.setUp(doc);
        const CSaveDoc::CSnapshot before = doc.Snapshot();
        doc.m_hrSave = ov::S_OK;
        EXPECT_EQ(c.save(doc), -1);
        EXPECT_EQ(uint32_t(doc.m_hrSave), uint32_t(c.status));
        EXPECT_TRUE(doc.Snapshot() == before) << "the document stays as it was";
        EXPECT_EQ(ReadAll(source), sourceBytes);
        EXPECT_EQ(ReadAll(other), "the other file");
        EXPECT_EQ(CountTempFiles(m_dir), 0);
        doc.m_bReading = 0;
        doc.m_bSaving = false;
    }
    // The driver's own refusals are told apart from each other and from a plain failure.
    const ov::HRESULT driverStatuses[] = {StatusSaveOverReadFile,     StatusSaveLineEndsOfFileBacked,
                                        StatusSaveWhileReading,     StatusSaveAlreadyRunning,
                                        StatusSaveCodePageNotWritable, StatusSaveUnknownLineEnds,
                                        StatusSaveOverFilteredFile, StatusSavePortionFileShrank,
                                        StatusSaveLinesOverOwnFile, StatusSaveWouldLoseText,
                                        StatusSaveInOtherEncoding,  StatusSaveSourceChanged};
    for (size_t i = 0; i < std::size(driverStatuses); ++i) {
        EXPECT_TRUE(ov::Failed(driverStatuses[i]));
        EXPECT_NE(driverStatuses[i], ov::E_FAIL);
        for (size_t j = i + 1; j < std::size(driverStatuses); ++j)
            EXPECT_NE(driverStatuses[i], driverStatuses[j]) << i << " " << j;
    }
}

TEST_F(SaveDriver, SymlinkTargetIsReplacedAndKeepsItsMode)
{
    const std::string real = PathOf("real.txt"), link = PathOf("link.txt");
    WriteAll(real, "old");
    ASSERT_EQ(::chmod(real.c_str(), 0640), 0);
    fs::create_symlink(real, link);
    CSaveDoc doc(u"new text");
    EXPECT_EQ(doc.SaveFile(U16(link).c_str(), 65001, false, 0, false), 8);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ReadAll(real), "new text");
    EXPECT_EQ(StatOf(real).st_mode & 07777, 0640u);
}

TEST_F(SaveDriver, PortionIsWrittenBackIntoItsFile)
{
    std::string bytes;
    for (int i = 0; i < 5000; ++i)
        bytes += char('a' + i % 26);
    const std::string file = PathOf("big.txt");
    WriteAll(file, bytes);
    CSaveDoc doc(u"PORTION");
    doc.m_strPath = U16(file);
    doc.m_nReadStart = 1000;
    doc.m_nReadEnd = 2000;
    EXPECT_EQ(doc.SaveFile(U16(file).c_str(), 65001, true, 0, false), 1000 + 7 + 3000);
    EXPECT_EQ(ReadAll(file), bytes.substr(0, 1000) + "PORTION" + bytes.substr(2000));  // no signature
    EXPECT_EQ(doc.m_nReadStart, 1000);
    EXPECT_EQ(doc.m_nReadEnd, 1007);
    EXPECT_EQ(CountTempFiles(m_dir), 0);

    // A file that shrank below the portion's end is refused.
    WriteAll(file, bytes.substr(0, 1003));
    EXPECT_EQ(doc.SaveFile(U16(file).c_str(), 65001, false, 0, false), -1);
    EXPECT_EQ(ReadAll(file), bytes.substr(0, 1003));

    // Saved as a file of its own, the document stops being a portion.
    const std::string own = PathOf("own.txt");
    EXPECT_EQ(doc.SavePortionAs(U16(own).c_str(), 65001, false, 0), 7);
    EXPECT_EQ(ReadAll(own), "PORTION");
    EXPECT_EQ(doc.m_nReadStart, 0);
    EXPECT_EQ(doc.m_nReadEnd, -1);
}

struct CFaultCase {
    EWriteCall kind;
    uint32_t k;
};

const CFaultCase FaultCases[] = {
    {EWriteCall::Open, 1},   {EWriteCall::Open, 2},   {EWriteCall::Pwrite, 1}, {EWriteCall::Fsync, 1},
    {EWriteCall::Fchown, 1}, {EWriteCall::Fchmod, 1}, {EWriteCall::Close, 1},  {EWriteCall::Close, 2},
    {EWriteCall::Rename, 1},
};

// A save failing at each system call in turn: -1, the target's bytes, mode and inode as
// they were, no temporary file left, the document unchanged; without the fault it works.
TEST_F(SaveDriver, EachFailingCallLeavesTargetAndDocumentAsTheyWere)
{
    enum class EKind { Memory, InPlace, TempFile, Portion };
    std::string source;
    for (int i = 0; i < 300; ++i)
        source += "line " + std::to_string(i) + (i % 3 ? "\r\n" : "\n");
    for (const EKind kind : {EKind::Memory, EKind::InPlace, EKind::TempFile, EKind::Portion}) {
        for (const uint8_t mode : {uint8_t(0), uint8_t(3)}) {
            if (mode != 0 && kind != EKind::Memory)
                continue;  // file-backed copies and portions keep their line ends
            for (const CFaultCase& c : FaultCases) {
                SCOPED_TRACE(testing::Message() << "kind " << int(kind) << " mode " << int(mode) << " call "
                                                << int(c.kind) << " #" << c.k);
                const std::string target = PathOf("target.txt");
                const std::string src = PathOf("source.txt");
                WriteAll(target, "the old target\n");
                ASSERT_EQ(::chmod(target.c_str(), 0604), 0);
                WriteAll(src, source);
                CSaveDoc doc;
                if (kind == EKind::InPlace) {
                    ASSERT_EQ(doc.LoadInPlace(src, 65001), ov::S_OK);
                } else {
                    doc.SetText(U16(source));
                }
                if (kind == EKind::TempFile) {
                    doc.m_TempLineFile.SetGeometryForTest(12, 4);
                    ASSERT_EQ(doc.SetWriteTempSub(), 1);
                    doc.m_nFileCodePage = 65001;
                }
                std::string writeTo = target;
                if (kind == EKind::Portion) {
                    WriteAll(target, source + source);
                    doc.m_strPath = U16(target);
                    doc.m_nReadStart = int64_t(source.size());
                    doc.m_nReadEnd = int64_t(source.size()) + 100;
                }
                const std::string before = ReadAll(writeTo);
                const struct stat statBefore = StatOf(writeTo);
                const CSaveDoc::CSnapshot snapshot = doc.Snapshot();
                {
                    CWriteFaultInjector faults;
                    faults.FailAt(c.kind, c.k, EIO);
                    EXPECT_EQ(doc.SaveFile(U16(writeTo).c_str(), 65001, false, mode, false), -1);
                }
                EXPECT_EQ(ReadAll(writeTo), before);
                const struct stat statAfter = StatOf(writeTo);
                EXPECT_EQ(statAfter.st_ino, statBefore.st_ino);
                EXPECT_EQ(statAfter.st_mode, statBefore.st_mode);
                EXPECT_EQ(CountTempFiles(m_dir), 0);
                EXPECT_TRUE(doc.Snapshot() == snapshot);
                EXPECT_GT(doc.SaveFile(U16(writeTo).c_str(), 65001, false, mode, false), 0);
                EXPECT_EQ(StatOf(writeTo).st_mode & 07777, 0604u);
            }
        }
    }
}

// A document read in place in a page the editor cannot write (Japanese (Mac) does not write
// back what it reads) is still saved in that page while every line is copied as it lies;
// a line that must be encoded refuses the save in words and nothing is written. Text held
// in memory refuses before anything is written.
TEST_F(SaveDriver, AReadInPlacePageWithoutAnEncoderIsSavedWhileItsLinesAreCopied)
{
    std::string source;
    for (int i = 0; i < 200; ++i)
        source += "line " + std::to_string(i) + (i % 4 ? "\r\n" : "\n");
    const std::string src = PathOf("mac.txt"), copy = PathOf("copy.txt");
    WriteAll(src, source);
    CSaveDoc doc;
    ASSERT_EQ(doc.LoadInPlace(src, 10001), ov::S_OK);
    doc.m_nCodePage = doc.m_nFileCodePage = 10001;
    EXPECT_GT(doc.SaveFile(U16(copy).c_str(), 10001, false, 0, true), 0) << std::hex << doc.m_hrSave;
    EXPECT_TRUE(ReadAll(copy) == source);
    fs::remove(copy);
    // Another page is refused at once.
    EXPECT_EQ(doc.SaveFile(U16(copy).c_str(), 10002, false, 0, true), -1);
    EXPECT_EQ(doc.m_hrSave, StatusSaveCodePageNotWritable);
    // An edited line must be encoded.
    CPointU at{0, 7};
    CSaveDoc::CInsertOptions options;
    const char16_t* typed = u"x";
    options.m_pEnd = typed + 1;
    ASSERT_EQ(doc.InsertStringLogical(at, typed, false, false, true, 0, 0, options), ov::S_OK);
    for (const bool refusesLoss : {false, true}) {
        SCOPED_TRACE(refusesLoss);
        doc.m_bSaveRefusesLoss = refusesLoss;
        EXPECT_EQ(doc.SaveFile(U16(copy).c_str(), 10001, false, 0, true), -1);
        EXPECT_EQ(doc.m_hrSave, StatusSaveCodePageNotWritable);
        EXPECT_FALSE(fs::exists(copy));
        EXPECT_EQ(CountTempFiles(m_dir), 0);
    }
    CSaveDoc memory(u"held in memory");
    EXPECT_EQ(memory.SaveFile(U16(copy).c_str(), 10001, false, 0, true), -1);
    EXPECT_EQ(memory.m_hrSave, StatusSaveCodePageNotWritable);
    EXPECT_FALSE(fs::exists(copy));
}

// A save rewriting a hard-linked file in place whose every write to it fails, so the old
// bytes cannot be put back either: the status says so, the document names the file that
// keeps the old bytes (in the temporary folder, holding them whole) and stays modified with
// its text, and a later save that works writes that text.
TEST_F(SaveDriver, ACopyOverThatCannotPutTheOldBytesBackNamesWhereTheyAreKept)
{
    const fs::path temp = m_dir / "temp";
    CTempFolderScope scope(temp);
    const std::string target = PathOf("target.txt"), other = PathOf("other.txt");
    const std::string old = "the old bytes of a linked file\n";
    const auto prepare = [&] {
        fs::remove(other);
        WriteAll(target, old);
        ASSERT_EQ(::link(target.c_str(), other.c_str()), 0);
    };
    // A clean save counts the writes: the last one is the only write to the target.
    prepare();
    uint32_t writes = 0;
    {
        CSaveDoc counted(u"new text\r\nof the document");
        CWriteFaultInjector counter;
        ASSERT_GT(counted.SaveFile(U16(target).c_str(), 65001, false, 0, false), 0);
        writes = counter.Calls(EWriteCall::Pwrite);
    }
    ASSERT_GE(writes, 2u) << "the kept copy and the target are written";
    prepare();
    CSaveDoc doc(u"new text\r\nof the document");
    doc.SetModifiedFlag(true);
    const std::u16string text = doc.GetText();
    {
        CWriteFaultInjector faults;
        faults.FailAt(EWriteCall::Pwrite, writes, ENOSPC, true);
        EXPECT_EQ(doc.SaveFile(U16(target).c_str(), 65001, false, 0, false), -1);
    }
    EXPECT_EQ(doc.m_hrSave, ov::E_OLD_BYTES_KEPT_APART);
    ASSERT_FALSE(doc.m_strSaveKeptPath.empty());
    EXPECT_EQ(fs::path(doc.m_strSaveKeptPath).parent_path(), temp);
    EXPECT_EQ(ReadAll(doc.m_strSaveKeptPath), old);
    EXPECT_NE(doc.m_bModified, 0);
    EXPECT_TRUE(doc.GetText() == text);
    fs::remove(doc.m_strSaveKeptPath);
    EXPECT_EQ(CountTempFiles(temp), 0);
    EXPECT_EQ(CountTempFiles(m_dir), 0);
    // Saving again writes the text through both names, and no kept file is named any more.
    EXPECT_GT(doc.SaveFile(U16(target).c_str(), 65001, false, 0, false), 0);
    EXPECT_TRUE(doc.m_strSaveKeptPath.empty());
    EXPECT_EQ(ReadAll(other), "new text\r\nof the document");
    EXPECT_EQ(doc.m_bModified, 0);
}

// The report clock of this progress never holds a report back (each check finds its last
// report long past), so every piece of a copy-over is told; the stopAt-th report answers
// "cancel" (0: none does).
class CEveryPieceProgress : public CDocProgress {
public:
    explicit CEveryPieceProgress(int stopAt) : m_nStopAt(stopAt) { m_nLastTime = INT64_MIN / 2; }
    bool ReportPos(int64_t pos, int64_t total, bool usePart) override
    {
        CDocProgress::ReportPos(pos, total, usePart);
        m_nLastTime = INT64_MIN / 2;
        totals.push_back(m_nTotal);
        positions.push_back(pos);
        items.push_back(m_nItems);
        return m_nStopAt < 0 || int(totals.size()) != m_nStopAt;
    }
    void EnableCancel(bool enable, bool) override { cancelTurned.push_back(enable); }
    std::vector<int64_t> totals;     // the item total at each report
    std::vector<int64_t> positions;  // the position told at each report
    std::vector<int64_t> items;      // the items counted at each report
    std::vector<bool> cancelTurned;  // EnableCancel calls: on or off

private:
    int m_nStopAt;
};

// A save over a hard-linked file copies the old bytes apart and the new ones over it, one
// MiB piece at a time: each piece is told to the document's progress (the progress window
// shows a long copy), and a Cancel at any of them leaves the file and the document as they
// were, with the status of a cancel (told "The document was not saved.").
TEST_F(SaveDriver, TheCopiesOfACopyOverShowProgressAndCancelLeavesTheFile)
{
    const fs::path temp = m_dir / "temp";
    CTempFolderScope scope(temp);
    const std::string target = PathOf("target.txt"), other = PathOf("other.txt");
    const std::string old(2 * 1048576 + 99, 'o');
    const auto prepare = [&] {
        fs::remove(other);
        WriteAll(target, old);
        ASSERT_EQ(::link(target.c_str(), other.c_str()), 0);
    };
    std::u16string text;
    for (int y = 0; y < 48; ++y)
        text += std::u16string(65536, u'n') + u"\n";
    // 3 MiB and 48 bytes of new text: 3 pieces of the old bytes and 4 of the new.
    prepare();
    {
        CSaveDoc doc(text);
        CEveryPieceProgress progress(0);
        doc.m_pProgress = &progress;
        ASSERT_GT(doc.SaveFile(U16(target).c_str(), 65001, false, 0, false), 0);
        EXPECT_EQ(progress.totals, std::vector<int64_t>(7, 7)) << "the pieces of both copies";
        EXPECT_EQ(progress.positions, (std::vector<int64_t> {1, 2, 3, 4, 5, 6, 7}));
        EXPECT_EQ(progress.items, progress.positions) << "an item a piece, told as the position";
        EXPECT_TRUE(progress.cancelTurned.empty()) << "a guarded copy keeps its Cancel";
        EXPECT_EQ(ReadAll(other).size(), text.size());
        doc.m_pProgress = nullptr;
    }
    for (int stopAt = 1; stopAt <= 7; ++stopAt) {
        SCOPED_TRACE(stopAt);
        prepare();
        CSaveDoc doc(text);
        doc.SetModifiedFlag(true);
        const CSaveDoc::CSnapshot before = doc.Snapshot();
        CEveryPieceProgress progress(stopAt);
        doc.m_pProgress = &progress;
        EXPECT_EQ(doc.SaveFile(U16(target).c_str(), 65001, false, 0, false), -1);
        doc.m_pProgress = nullptr;
        EXPECT_EQ(uint32_t(doc.m_hrSave), 0x80004004u);
        EXPECT_TRUE(doc.Snapshot() == before);
        EXPECT_TRUE(ReadAll(other) == old);
        EXPECT_TRUE(doc.m_strSaveKeptPath.empty());
        EXPECT_EQ(CountTempFiles(temp), 0);
        EXPECT_EQ(CountTempFiles(m_dir), 0);
    }
}

// A target the process may write but not read is copied over without its old bytes kept
// (nothing could put them back): the copy is still told to the progress, its Cancel is
// turned off first, and a Cancel answered anyway does not stop it (the save is whole and
// says so). Root writes past modes: the save runs where the modes decide.
TEST_F(SaveDriver, AnUnguardedCopyOverTurnsTheCancelOffAndGoesOn)
{
    const fs::path temp = m_dir / "temp";
    CTempFolderScope scope(temp);
    const std::string target = PathOf("written-only.txt"), other = PathOf("other.txt");
    WriteAll(target, std::string(1048576 + 5, 'o'));
    ASSERT_EQ(::link(target.c_str(), other.c_str()), 0);
    ASSERT_EQ(::chmod(target.c_str(), 0200), 0);
    std::u16string text;
    for (int y = 0; y < 40; ++y)
        text += std::u16string(65536, u'n') + u"\n";
    ov::test::RunWhereModesDecide([&] {
        CSaveDoc doc(text);
        CEveryPieceProgress progress(1);
        doc.m_pProgress = &progress;
        EXPECT_GT(doc.SaveFile(U16(target).c_str(), 65001, false, 0, false), 0) << std::hex << doc.m_hrSave;
        doc.m_pProgress = nullptr;
        EXPECT_EQ(progress.cancelTurned, std::vector<bool> {false}) << "turned off before the first piece";
        EXPECT_EQ(progress.positions, (std::vector<int64_t> {1, 2, 3})) << "only the new bytes' pieces";
        EXPECT_EQ(progress.totals, std::vector<int64_t>(3, 3));
    });
    ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
    EXPECT_EQ(ReadAll(other).size(), text.size()) << "the whole new text in place";
    EXPECT_EQ(CountTempFiles(temp), 0);
    EXPECT_EQ(CountTempFiles(m_dir), 0);
}

TEST_F(SaveDriver, FailedFolderSyncIsReportedAndTheDocumentAdopts)
{
    const std::string target = PathOf("t.txt");
    WriteAll(target, "old");
    CSaveDoc doc(u"new");
    CWriteFaultInjector faults;
    faults.FailAt(EWriteCall::Fsync, 2, EIO);
    EXPECT_EQ(doc.SaveFile(U16(target).c_str(), 65001, false, 0, false), 3);
    EXPECT_EQ(doc.m_hrSave, ov::S_FOLDER_NOT_SYNCED);
    EXPECT_EQ(ReadAll(target), "new");
    EXPECT_EQ(doc.m_strPath, U16(target));
}

TEST_F(SaveDriver, FileBackedDocumentsKeepTheirFile)
{
    const std::string src = PathOf("src.txt"), other = PathOf("other.txt");
    WriteAll(src, "a\r\nb\r\nc");
    CSaveDoc doc;
    ASSERT_EQ(doc.LoadInPlace(src, 65001), ov::S_OK);
    // Never over its own file, also by another spelling; no copy with a newline mode.
    EXPECT_EQ(doc.SaveFile(U16(src).c_str(), 65001, false, 0, true), -1);
    EXPECT_EQ(doc.SaveFile(U16((m_dir / "." / "src.txt").string()).c_str(), 65001, false, 0, false), -1);
    EXPECT_EQ(doc.SaveFile(U16(other).c_str(), 65001, false, 1, true), -1);
    // Without copy the save converts the document's line ends and leaves it on its file.
    EXPECT_EQ(doc.SaveFile(U16(other).c_str(), 65001, false, 3, false), 5);
    EXPECT_EQ(ReadAll(other), "a\nb\nc");
    EXPECT_EQ(doc.m_strPath, U16(src));
    EXPECT_EQ(doc.RecordAt(0)->GetLineEnd(), LineEndLf);

    // Another program rewrites the source: nothing is written.
    WriteAll(src, "a\r\nXX\r\nc");
    fs::remove(other);
    EXPECT_EQ(doc.SaveFile(U16(other).c_str(), 65001, false, 0, false), -1);
    EXPECT_EQ(doc.m_hrSave, StatusSaveSourceChanged);
    EXPECT_FALSE(fs::exists(other));
}

// Saving a copy changes nothing in the open document, whatever the newline mode and
// wherever its text is: a later plain save gives the original bytes back. A document
// whose lines are left in the file refuses a copy with a newline mode.
TEST_F(SaveDriver, CopyLeavesTheDocumentAsItWas)
{
    const std::string original = "a\nb\r\nc";
    for (const CTextStorage& s : TextStorages) {
        for (const uint8_t mode : {uint8_t(0), uint8_t(1), uint8_t(2), uint8_t(3)}) {
            SCOPED_TRACE(testing::Message() << s.name << " mode " << int(mode));
            const std::string src = PathOf("src.txt"), copy = PathOf("copy.txt"), again = PathOf("again.txt");
            WriteAll(src, original);
            fs::remove(copy);
            CSaveDoc doc;
            ASSERT_EQ(OpenInStorage(doc, U16(src).c_str(), 65001, s), int64_t(original.size()));
            ASSERT_TRUE(IsInStorage(doc, s));
            const CSaveDoc::CSnapshot before = doc.Snapshot();
            const int64_t written = doc.SaveFile(U16(copy).c_str(), 65001, false, mode, true);
            const bool fileBacked = s.readMode == 1;
            if (fileBacked && mode != 0) {
                EXPECT_EQ(written, -1);
                EXPECT_FALSE(fs::exists(copy));
            } else {
                const char* ends[] = {nullptr, "\r\n", "\r", "\n"};
                const std::string expected =
                    mode == 0 ? original : std::string("a") + ends[mode] + "b" + ends[mode] + "c";
                EXPECT_EQ(written, int64_t(expected.size()));
                EXPECT_EQ(ReadAll(copy), expected);
            }
            EXPECT_EQ(doc.Snapshot(), before);
            EXPECT_EQ(doc.SaveFile(U16(again).c_str(), 65001, false, 0, true), int64_t(original.size()));
            EXPECT_EQ(ReadAll(again), original);
        }
    }
}

TEST_F(SaveDriver, LossyLoadAsksBeforeReplacingItsOwnFile)
{
    const std::string file = PathOf("lossy.txt");
    WriteAll(file, "a\xFF" "b");
    // Cancel (2) and "another encoding" (No, 7) write nothing and say which; Yes (6) saves.
    for (const int answer : {2, 7, 6}) {
        SCOPED_TRACE(answer);
        CSaveDoc doc(u"a\ufffdb");
        CAnsweringPrompt prompt;
        prompt.m_nAnswer = answer;
        doc.m_pPrompt = &prompt;
        doc.m_strPath = U16(file);
        doc.m_bTextNotFileBytes = 1;  // the reader's note of a byte that did not decode
        const int64_t result = doc.SaveFile(U16(file).c_str(), 65001, false, 0, false);
        EXPECT_EQ(prompt.m_asked, std::vector<uint32_t>{MessageSaveAfterLossyLoad});
        EXPECT_EQ(prompt.m_texts, std::vector<std::u16string>{U16(file)}) << "the question names the file";
        if (answer != 6) {
            EXPECT_EQ(result, -1);
            EXPECT_EQ(ReadAll(file), "a\xFF" "b");
            EXPECT_EQ(doc.m_hrSave, answer == 7 ? StatusSaveInOtherEncoding : ov::E_ABORT);
        } else {
            EXPECT_EQ(result, 5);
            EXPECT_EQ(ReadAll(file), "a\xEF\xBF\xBD" "b");
        }
    }
}

TEST_F(SaveDriver, DefaultCharactersAreCountedForTheHost)
{
    CSaveDoc doc(u"ok\nx\u4e2dy");
    const std::string target = PathOf("lossy1252.txt");
    EXPECT_EQ(doc.SaveFile(U16(target).c_str(), 1252, false, 0, true), 6);
    EXPECT_EQ(ReadAll(target), "ok\nx?y");
    EXPECT_EQ(doc.m_nSaveLossyChars, 1u);
    EXPECT_EQ(doc.m_ySaveLossy, 1);
    EXPECT_EQ(doc.m_xSaveLossy, 1);
}

}  // namespace

namespace {

// Every supported target, each line end shape and storage: a document saved from memory,
// the same bytes read in place and saved again, and the same text held in the temporary
// line file give identical files; editing one line of the file-backed document changes
// exactly that line's bytes.
TEST_F(SaveDriver, RoundTripsAcrossCodePagesLineEndsAndStorages)
{
    struct Page {
        uint32_t codePage;
        std::u16string extra;  // characters of the page beyond ASCII
    };
    const Page pages[] = {
        {65001, u"\u00e9\u4e2d\xd83d\xde00"}, {65537, u"\u00e9\u4e2d"}, {65538, u"\u00e9\u4e2d"},
        {65539, u"\u00e9"}, {1250, u"\u0141"}, {1252, u"\u00e9"}, {28591, u"\u00e9"}, {10000, u"\u00e9"},
        {932, u"\u3042"}, {936, u"\u4e2d"}, {949, u"\uac00"}, {950, u"\u4e2d"}, {54936, u"\u4e2d"},
        {51932, u"\u3042"}, {50220, u"\u3042"}, {65000, u"\u00e9"},
    };
    const std::vector<std::u16string> shapes = {u"\r\n", u"\r", u"\n", u"mixed"};
    // This test is about bytes: syncs to the device would only make it slow.
    ov::CWriteFileCalls noSync = ov::DefaultWriteFileCalls();
    noSync.pfnFsync = [](int) { return 0; };
    ov::CScopedWriteFileCalls scope(noSync);
    for (const Page& page : pages) {
        for (const std::u16string& shape : shapes) {
            for (const bool finalEnd : {false, true}) {
                for (const bool signature : {false, true}) {
                    SCOPED_TRACE(testing::Message() << page.codePage << " shape " << shape.size() << " final "
                                                    << finalEnd << " bom " << signature);
                    std::u16string text;
                    const char16_t* mixed[] = {u"\r\n", u"\n", u"\r"};
                    for (int i = 0; i < 6; ++i) {
                        text += u"line " + std::u16string(1, char16_t(u'0' + i)) + (i % 2 ? page.extra : u"");
                        if (i < 5 || finalEnd)
                            text += shape == u"mixed" ? mixed[i % 3] : shape;
                    }
                    CSaveDoc memory(text);
                    const std::string first = PathOf("memory.out");
                    ASSERT_GT(memory.SaveFile(U16(first).c_str(), page.codePage, signature, 0, true), 0);
                    const std::string bytes = ReadAll(first);

                    CSaveDoc inPlace;
                    ASSERT_EQ(inPlace.LoadInPlace(first, page.codePage), ov::S_OK);
                    const std::string second = PathOf("inplace.out");
                    inPlace.m_bSignature = signature;
                    ASSERT_GT(inPlace.SaveFile(U16(second).c_str(), page.codePage, false, 0, true), 0);
                    EXPECT_TRUE(ReadAll(second) == bytes);

                    CSaveDoc temp(text);
                    temp.m_TempLineFile.SetGeometryForTest(12, 4);
                    ASSERT_EQ(temp.SetWriteTempSub(), 1);
                    temp.m_nFileCodePage = page.codePage;
                    const std::string third = PathOf("temp.out");
                    ASSERT_GT(temp.SaveFile(U16(third).c_str(), page.codePage, signature, 0, true), 0);
                    EXPECT_TRUE(ReadAll(third) == bytes);

                    // One edited line: the bytes of that line only change.
                    CStrLine* rec = inPlace.GetStrLine(3);
                    ASSERT_NE(rec, nullptr);
                    int32_t at = 0;
                    ASSERT_EQ(rec->TryInsertString(&inPlace, u"X", 1, at, 3, nullptr), ov::S_OK);
                    rec->MarkEdited(&inPlace);
                    CStrLine* expectedRec = memory.GetStrLine(3);
                    at = 0;
                    ASSERT_EQ(expectedRec->TryInsertString(&memory, u"X", 1, at, 3, nullptr), ov::S_OK);
                    const std::string expected = PathOf("expected.out");
                    ASSERT_GT(memory.SaveFile(U16(expected).c_str(), page.codePage, signature, 0, true), 0);
                    ASSERT_GT(inPlace.SaveFile(U16(second).c_str(), page.codePage, false, 0, true), 0);
                    EXPECT_TRUE(ReadAll(second) == ReadAll(expected));
                }
            }
        }
    }
}

}  // namespace

namespace {

// Code page 65540 keeps bytes as rows of hexadecimal text: a file read in place with 16, 32
// or 100 bytes a row saves back byte for byte, and the same rows held in memory give the
// same bytes.
TEST_F(SaveDriver, HexRowsRoundTripAtEveryRowWidth)
{
    std::string bytes;
    for (int i = 0; i < 1000; ++i)
        bytes += char((i * 37 + 11) & 0xFF);  // every value, line-end bytes included
    const std::string source = PathOf("bytes.bin");
    WriteAll(source, bytes);
    for (const uint32_t width : {16u, 32u, 100u}) {
        SCOPED_TRACE(width);
        CSaveDoc inPlace;
        inPlace.m_aLines.DeleteRange(0, inPlace.GetLineCount());
        inPlace.m_strPath = U16(source);
        ASSERT_EQ(LoadLinesInPlace(inPlace, U16(source).c_str(), 65540, width), ov::S_OK);
        const std::string out = PathOf("hex.out");
        EXPECT_EQ(inPlace.SaveFile(U16(out).c_str(), 65540, false, 0, true), int64_t(bytes.size()));
        EXPECT_TRUE(ReadAll(out) == bytes);

        std::u16string rows;
        static const char Digits[] = "0123456789ABCDEF";
        for (size_t i = 0; i < bytes.size(); ++i) {
            const unsigned char b = static_cast<unsigned char>(bytes[i]);
            if (i % width == 0 && i != 0)
                rows += u'\n';
            else if (i % width != 0)
                rows += u' ';
            rows += char16_t(Digits[b >> 4]);
            rows += char16_t(Digits[b & 15]);
        }
        CSaveDoc memory(rows);
        EXPECT_EQ(memory.SaveFile(U16(out).c_str(), 65540, false, 0, true), int64_t(bytes.size()));
        EXPECT_TRUE(ReadAll(out) == bytes);
    }
}

}  // namespace

namespace {

// The same through a real open: the reader notes the byte that did not decode, and saving
// over the file asks first.
TEST_F(SaveDriver, OpenedLossyFileAsksBeforeReplacingItself)
{
    const std::string file = PathOf("opened.txt");
    for (const int answer : {7, 6}) {
        SCOPED_TRACE(answer);
        WriteAll(file, "a\xFF" "b\nsecond\n");
        CSaveDoc doc;
        CAnsweringPrompt prompt;
        prompt.m_nAnswer = answer;
        doc.m_pPrompt = &prompt;
        ASSERT_GT(doc.OpenFile(U16(file).c_str(), 65001, 2, 0, uint64_t(-1)), 0);
        const int64_t result = doc.SaveFile(U16(file).c_str(), 65001, false, 0, false);
        EXPECT_EQ(prompt.m_asked, std::vector<uint32_t>{MessageSaveAfterLossyLoad});
        EXPECT_EQ(ReadAll(file), answer == 7 ? "a\xFF" "b\nsecond\n" : "a\xEF\xBF\xBD" "b\nsecond\n");
        EXPECT_EQ(result, answer == 7 ? -1 : 13);
    }
}

}  // namespace

namespace {

// A file opened with its lines read in place is saved with its untouched lines as runs of
// several megabytes, written by parallel positioned writes. A write failing inside such a
// run leaves the target as it was and no temporary file; the next save gives the file's bytes.
TEST_F(SaveDriver, FailureInsideARunOfAFileReadInPlaceLeavesNoTrace)
{
    std::string bytes;
    for (int i = 0; i < 60000; ++i)
        bytes += "line " + std::to_string(i) + std::string(size_t(80 + i % 17), 'x') + (i % 5 ? "\r\n" : "\n");
    const std::string source = PathOf("source.txt"), target = PathOf("target.txt");
    WriteAll(source, bytes);
    WriteAll(target, "the old target\n");
    struct CRestoreThreads {
        int saved = g_nMaxThread;
        ~CRestoreThreads() { g_nMaxThread = saved; }
    } restore;
    const bool tempFileRead = g_bUseTempFileRead;
    g_nMaxThread = 4;
    g_bUseTempFileRead = true;
    CSaveDoc doc;
    CAnsweringPrompt prompt;
    doc.m_pPrompt = &prompt;
    const int64_t read = doc.OpenFile(U16(source).c_str(), 65001, 1, 0, uint64_t(-1));
    g_bUseTempFileRead = tempFileRead;
    ASSERT_GT(read, 0);
    ASSERT_TRUE(doc.ReadsLinesInPlace());
    {
        CWriteFaultInjector faults;
        faults.FailAt(EWriteCall::Pwritev, 2, EIO);
        EXPECT_EQ(doc.SaveFile(U16(target).c_str(), 65001, false, 0, true), -1);
        EXPECT_GE(faults.Calls(EWriteCall::Pwritev), 2u);
    }
    EXPECT_TRUE(ov::Failed(doc.m_hrSave));
    EXPECT_EQ(ReadAll(target), "the old target\n");
    EXPECT_EQ(CountTempFiles(m_dir), 0);
    EXPECT_EQ(doc.SaveFile(U16(target).c_str(), 65001, false, 0, true), int64_t(bytes.size()));
    EXPECT_TRUE(ReadAll(target) == bytes);
}

// The source of a document read in place is cut short or rewritten by another program in
// the middle of a save (at the save's first write): nothing reaches the target, the save
// says the file changed on disk, and no temporary file stays; untouched lines written as
// runs and line by line (a newline mode). A document whose lines were copied into the
// temporary line file at the open does not need its source: the save writes its text.
TEST_F(SaveDriver, ASourceChangedDuringTheSaveWritesNothing)
{
    std::string bytes;
    for (int i = 0; i < 60000; ++i)
        bytes += "line " + std::to_string(i) + std::string(size_t(80 + i % 17), 'x') + "\r\n";
    const std::string source = PathOf("source.txt"), target = PathOf("target.txt");
    struct CRestoreThreads {
        int saved = g_nMaxThread;
        ~CRestoreThreads() { g_nMaxThread = saved; }
    } restore;
    g_nMaxThread = 4;
    for (const bool inPlace : {true, false}) {
        for (const bool cut : {true, false}) {
            for (const uint8_t mode : {uint8_t(0), uint8_t(3)}) {
                SCOPED_TRACE(testing::Message() << (inPlace ? "read in place" : "temporary line file")
                                                << (cut ? ", cut short" : ", rewritten") << ", mode " << int(mode));
                WriteAll(source, bytes);
                WriteAll(target, "the old target\n");
                const bool tempFileRead = g_bUseTempFileRead;
                g_bUseTempFileRead = inPlace;
                CSaveDoc doc;
                CAnsweringPrompt prompt;
                doc.m_pPrompt = &prompt;
                const int64_t read = doc.OpenFile(U16(source).c_str(), 65001, 1, 0, uint64_t(-1));
                g_bUseTempFileRead = tempFileRead;
                ASSERT_GT(read, 0);
                ASSERT_TRUE(inPlace ? doc.ReadsLinesInPlace() : doc.UsesTempFile());
                bool changed = false;
                {
                    CWriteFaultInjector faults;
                    faults.Observe([&](EWriteCall kind) {
                        if (changed || (kind != EWriteCall::Pwrite && kind != EWriteCall::Pwritev))
                            return;
                        changed = true;
                        if (cut)
                            fs::resize_file(source, bytes.size() / 3);
                        else
                            WriteAll(source, std::string(bytes.size(), 'Z'));
                    });
                    EXPECT_EQ(doc.SaveFile(U16(target).c_str(), 65001, false, mode, false) < 0, inPlace);
                }
                EXPECT_TRUE(changed);
                if (inPlace) {
                    EXPECT_EQ(uint32_t(doc.m_hrSave), uint32_t(StatusSaveSourceChanged));
                    EXPECT_TRUE(ReadAll(target) == "the old target\n");
                } else {
                    std::string want = bytes;
                    for (size_t at = 0; mode == 3 && (at = want.find("\r\n", at)) != std::string::npos;)
                        want.erase(at, 1);
                    EXPECT_EQ(doc.m_hrSave, ov::S_OK);
                    EXPECT_TRUE(ReadAll(target) == want);
                }
                EXPECT_EQ(CountTempFiles(m_dir), 0);
            }
        }
    }
}

}  // namespace

namespace {

// UTF-16 files of several megabytes opened with their lines read in place, whose untouched
// lines are saved as runs written by parallel positioned writes.
class SaveDriverUtf16Runs : public SaveDriver {
protected:
    void SetUp() override
    {
        SaveDriver::SetUp();
        m_nThreads = g_nMaxThread;
        m_bTempFileRead = g_bUseTempFileRead;
        g_nMaxThread = 4;
    }
    void TearDown() override
    {
        g_nMaxThread = m_nThreads;
        g_bUseTempFileRead = m_bTempFileRead;
        SaveDriver::TearDown();
    }

    // Accepts the question about a UTF-16 file of odd size.
    class CYesPrompt : public CAnsweringPrompt {
    public:
        int WarningIdRunning(uint32_t, const char16_t*) override { return 1; }
    };

    // 60,000 lines of CR LF and LF ends as UTF-16 in the byte order, no final line end.
    static std::string Body(bool bigEndian)
    {
        std::string bytes;
        for (int i = 0; i < 60000; ++i) {
            const std::string line = "line " + std::to_string(i) + std::string(size_t(40 + i % 17), 'x') +
                                     (i + 1 == 60000 ? "" : i % 5 ? "\r\n" : "\n");
            for (const char c : line) {
                bytes += bigEndian ? '\0' : c;
                bytes += bigEndian ? c : '\0';
            }
        }
        return bytes;
    }
    static std::string Signature(bool bigEndian) { return bigEndian ? "\xFE\xFF" : "\xFF\xFE"; }

    // Opens path in codePage with its lines read in place.
    void OpenInPlace(CSaveDoc& doc, const std::string& path, uint32_t codePage)
    {
        doc.m_pPrompt = &m_prompt;
        g_bUseTempFileRead = true;
        const int64_t read = doc.OpenFile(U16(path).c_str(), codePage, 1, 0, uint64_t(-1));
        g_bUseTempFileRead = false;
        ASSERT_GT(read, 0);
        ASSERT_TRUE(doc.ReadsLinesInPlace());
    }

    int m_nThreads = 1;
    bool m_bTempFileRead = false;
    CYesPrompt m_prompt;
};

// The saved file starts with a signature exactly when one is asked for: the runs start after
// the file's own signature and never copy it. A last odd byte, which the reader leaves out
// of the text, stays out.
TEST_F(SaveDriverUtf16Runs, SignatureIsWrittenOnlyWhenAskedAndOddByteStaysOut)
{
    const std::string target = PathOf("target.txt");
    for (const bool bigEndian : {false, true}) {
        const std::string body = Body(bigEndian);
        for (const bool bom : {false, true}) {
            for (const bool odd : {false, true}) {
                SCOPED_TRACE(testing::Message() << (bigEndian ? "BE" : "LE") << (bom ? ", signature" : "")
                                                << (odd ? ", odd size" : ""));
                const std::string source = PathOf("source.txt");
                WriteAll(source, (bom ? Signature(bigEndian) : "") + body + (odd ? "\x41" : ""));
                const uint32_t codePage = bigEndian ? 65538 : 65537;
                CSaveDoc doc;
                OpenInPlace(doc, source, codePage);
                EXPECT_EQ(doc.m_bSignature, bom);
                for (const bool signature : {bom, !bom}) {
                    const std::string expected = (signature ? Signature(bigEndian) : "") + body;
                    CWriteFaultInjector counts;
                    EXPECT_EQ(doc.SaveFile(U16(target).c_str(), codePage, signature, 0, true),
                              int64_t(expected.size()));
                    EXPECT_TRUE(ReadAll(target) == expected);
                    EXPECT_GE(counts.Calls(EWriteCall::Pwritev), 1u);
                }
            }
        }
    }
}

// A write failing inside a run made by the parallel writes, or the write-out of the writer's
// buffer holding the runs with one thread, leaves the target as it was and no temporary
// file; the next save gives the file's bytes.
TEST_F(SaveDriverUtf16Runs, FailureInsideARunLeavesNoTrace)
{
    const struct {
        const char* name;
        bool bigEndian, bom;
        int threads;
        EWriteCall call;
        uint32_t k;
    } cases[] = {
        {"LE with signature, parallel", false, true, 4, EWriteCall::Pwritev, 2},
        {"BE, parallel", true, false, 4, EWriteCall::Pwritev, 2},
        {"BE with signature, one thread", true, true, 1, EWriteCall::Pwrite, 1},
    };
    const std::string source = PathOf("source.txt"), target = PathOf("target.txt");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bytes = (c.bom ? Signature(c.bigEndian) : "") + Body(c.bigEndian);
        WriteAll(source, bytes);
        WriteAll(target, "the old target\n");
        const uint32_t codePage = c.bigEndian ? 65538 : 65537;
        CSaveDoc doc;
        OpenInPlace(doc, source, codePage);
        g_nMaxThread = c.threads;
        {
            CWriteFaultInjector faults;
            faults.FailAt(c.call, c.k, EIO);
            EXPECT_EQ(doc.SaveFile(U16(target).c_str(), codePage, c.bom, 0, true), -1);
            EXPECT_GE(faults.Calls(c.call), c.k);
        }
        EXPECT_TRUE(ov::Failed(doc.m_hrSave));
        EXPECT_TRUE(ReadAll(target) == "the old target\n");
        EXPECT_EQ(CountTempFiles(m_dir), 0);
        EXPECT_EQ(doc.SaveFile(U16(target).c_str(), codePage, c.bom, 0, true), int64_t(bytes.size()));
        EXPECT_TRUE(ReadAll(target) == bytes);
        g_nMaxThread = 4;
    }
}

}  // namespace
