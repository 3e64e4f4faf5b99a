// Storing a line's new text (SetStrLineText): in memory with no copy of a text taken from
// the line's own block; in the temporary line file over the old place or appended; a write
// the file refuses leaves the line as it was, and a pass stopped by it keeps only the undo
// records of the lines it stored, which Undo takes back.

#include "core/document/csv/same_count.h"
#include "core/document/str_line.h"
#include "core/runtime/host/csv_modes.h"
#include "core/runtime/host/host_settings.h"
#include "tests/support/document/test_doc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::u16string>;

std::vector<int> g_tempErrors;
void RecordTempError(int code, bool, void*)
{
    g_tempErrors.push_back(code);
}

bool FailingWrite(ov::FileHandle, const void*, uint64_t)
{
    return false;
}

/// The store's error hook recorded for the length of a test.
class CTempErrorScope {
public:
    CTempErrorScope() : m_old(g_HostSettings.m_pfnTempFileError)
    {
        g_tempErrors.clear();
        g_HostSettings.m_pfnTempFileError = RecordTempError;
    }
    ~CTempErrorScope() { g_HostSettings.m_pfnTempFileError = m_old; }

private:
    PFN_TEMP_FILE_ERROR m_old;
};

Lines AllLines(CTestDoc& doc)
{
    Lines out;
    for (int64_t y = 0; y < doc.GetLineCount(); ++y)
        out.push_back(doc.TextOf(y));
    return out;
}

/// A document whose lines are kept in its temporary line file (4 KiB blocks, four cached).
void MoveToLineFile(CTestDoc& doc, const Lines& lines)
{
    doc.AppendLines(lines);
    doc.m_TempLineFile.SetGeometryForTest(12, 4);
    ASSERT_EQ(doc.SetWriteTempSub(), 1);
    for (int64_t y = 0; y < doc.GetLineCount(); ++y) {
        doc.ReleaseLine(y);
        ASSERT_EQ(doc.RecordAt(y)->m_pText, nullptr) << y;
    }
}

/// Fills the cache with dirty blocks far from the data whose write-back the file refuses:
/// the next block the store needs cannot be had.
void RefuseNewBlocks(CTestDoc& doc, std::initializer_list<uint32_t> keep)
{
    CStrLineFile& store = doc.m_TempLineFile;
    store.Flush(false);
    uint32_t far = 1000;
    for (const uint32_t k : keep)
        ASSERT_NE(store.GetBlock(k), nullptr);
    while (store.CachedBlocks() < store.m_nMaxBlocks)
        ASSERT_NE(store.GetBlock(far++), nullptr);
    store.m_pfnWriteFile = FailingWrite;
}

void AllowWrites(CTestDoc& doc)
{
    doc.m_TempLineFile.m_pfnWriteFile = nullptr;
}

TEST(SetStrLineText, InMemoryTheBlockIsReusedOrGrownAndOwnTextNeedsNoCopy)
{
    struct CCase {
        const char* name;
        std::u16string text;    // the line's text before
        int32_t from;           // >= 0: the new text is the line's own text from this unit
        std::u16string newText; // else this text
        int32_t n;              // units given (-1: up to the NUL)
        std::u16string want;
        bool sameBlock;
    };
    const CCase cases[] = {
        {"shorter overwrites", u"abcdef", -1, u"xy", 2, u"xy", true},
        {"longer moves", u"ab", -1, u"wxyz123", 7, u"wxyz123", false},
        {"up to the NUL", u"ab", -1, u"pq", -1, u"pq", true},
        {"empty", u"abc", -1, u"", 0, u"", false},
        {"its own tail", u"abcdef", 2, u"", 4, u"cdef", true},
        {"its own head", u"abcdef", 0, u"", 3, u"abc", true},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTestDoc doc;
        doc.AppendLines({u"top", c.text, u"end"});
        CStrLine* rec = doc.RecordAt(1);
        rec->m_wFlags &= uint16_t(~LineFlag::Changed);
        const StrStruct* block = rec->m_pText;
        const char16_t* text = c.from >= 0 ? rec->GetText() + c.from : c.newText.c_str();
        ASSERT_EQ(SetStrLineText(rec, &doc, text, c.n, 1), ov::S_OK);
        EXPECT_EQ(doc.TextOf(1), c.want);
        EXPECT_EQ(rec->GetText()[c.want.size()], 0) << "the text ends in a zero unit";
        EXPECT_EQ(rec->m_pText == block, c.sameBlock);
        EXPECT_EQ(rec->m_wFlags & LineFlag::Changed, LineFlag::Changed);
        EXPECT_EQ(AllLines(doc), (Lines{u"top", c.want, u"end"}));
    }
}

TEST(SetStrLineText, InTheLineFileOverTheOldPlaceOrAppended)
{
    struct CCase {
        const char* name;
        std::u16string newText;
        uint8_t extraFlags;     // LINE_IN_SOURCE in m_byFlags
        uint16_t extraWFlags;   // LineFlag::Staged in m_wFlags
        bool appended;
    };
    const CCase cases[] = {
        {"no longer: over the old place", u"ALP", 0, 0, false},
        {"as long: over the old place", u"omega", 0, 0, false},
        {"longer: appended", u"alphabet", 0, 0, true},
        {"still in the source file: appended", u"al", LINE_IN_SOURCE, 0, true},
        {"staged in a worker's buffer: appended", u"al", 0, LineFlag::Staged, true},
        {"empty", u"", 0, 0, false},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTestDoc doc;
        MoveToLineFile(doc, {u"top", u"alpha", u"end"});
        CStrLineFile& store = doc.m_TempLineFile;
        CStrLine* rec = doc.RecordAt(1);
        rec->m_byFlags |= c.extraFlags;
        rec->m_wFlags = uint16_t((rec->m_wFlags | c.extraWFlags) & ~LineFlag::Changed);
        const uint64_t oldPos = rec->GetStoredPos();
        const uint64_t oldEnd = store.m_nEnd;
        ASSERT_EQ(SetStrLineText(rec, &doc, c.newText.c_str(), int32_t(c.newText.size()), 1), ov::S_OK);
        EXPECT_EQ(rec->m_pText, nullptr) << "the text stays out of memory";
        EXPECT_EQ(rec->m_cbStored, 2 * c.newText.size());
        EXPECT_EQ(rec->m_wFlags & LineFlag::Changed, LineFlag::Changed);
        EXPECT_EQ(rec->m_wFlags & LineFlag::Staged, 0);
        EXPECT_EQ(rec->m_byFlags & LINE_IN_SOURCE, 0);
        if (c.appended) {
            EXPECT_EQ(rec->GetStoredPos(), oldEnd);
            EXPECT_EQ(store.m_nEnd, oldEnd + 2 * c.newText.size());
        } else {
            EXPECT_EQ(store.m_nEnd, oldEnd) << "nothing appended";
            if (!c.newText.empty()) {
                EXPECT_EQ(rec->GetStoredPos(), oldPos);
            }
        }
        EXPECT_EQ(AllLines(doc), (Lines{u"top", c.newText, u"end"}));
    }
}

// The file refuses the block the text needs, over the old place and at the end alike: a
// negative status, the record exactly as it was, the old text still read.
TEST(SetStrLineText, ARefusedWriteLeavesTheLineAsItWas)
{
    const CTempErrorScope errors;
    for (const std::u16string newText : {u"ALP", u"a much longer text"}) {
        SCOPED_TRACE(std::string(newText.begin(), newText.end()));
        CTestDoc doc;
        MoveToLineFile(doc, {u"top", u"alpha", u"end"});
        CStrLine* rec = doc.RecordAt(1);
        std::vector<char> before(doc.m_aLines.RecordBytes());
        std::memcpy(before.data(), rec, before.size());
        const uint64_t end = doc.m_TempLineFile.m_nEnd;
        RefuseNewBlocks(doc, {});
        const ov::HRESULT hr = SetStrLineText(rec, &doc, newText.c_str(), int32_t(newText.size()), 1);
        EXPECT_EQ(uint32_t(hr), 0x80004005u);
        EXPECT_EQ(std::memcmp(rec, before.data(), before.size()), 0) << "place, length and flags kept";
        EXPECT_EQ(doc.m_TempLineFile.m_nEnd, end);
        AllowWrites(doc);
        EXPECT_EQ(AllLines(doc), (Lines{u"top", u"alpha", u"end"}));
    }
    EXPECT_FALSE(g_tempErrors.empty()) << "the refused write-back was told";
}

// Appending strings to a line whose text the file refuses gives the file's status as it is
// (0x80004005, not "out of memory"), and the line keeps its text.
TEST(SetStrLineText, AnAppendTheFileRefusesSaysSoAndKeepsTheLine)
{
    const CTempErrorScope errors;
    CTestDoc doc;
    MoveToLineFile(doc, {u"top", u"alpha", u"end"});
    RefuseNewBlocks(doc, {});
    CLineBuf scratch;
    const ov::HRESULT hr = doc.RecordAt(1)->AppendStrArray(&doc, {u"b", u"c"}, scratch);
    EXPECT_EQ(uint32_t(hr), 0x80004005u);
    AllowWrites(doc);
    EXPECT_EQ(AllLines(doc), (Lines{u"top", u"alpha", u"end"}));
}

// A pass over lines in the line file (the equal column count) stops at the line whose text
// the file refuses with 0x80004005: that line keeps its text and has no undo record, the
// lines before are stored and recorded, and one Undo gives them back.
TEST(SetStrLineText, APassStoppedByARefusedWriteKeepsItsUndoAndUndoRestores)
{
    const CTempErrorScope errors;
    const CSV mode(u"t", -1, u",", -1, true, true, 0, 16, 1, 0, false, 1, false, nullptr, u'\'');
    const Lines start = {u"a", u"a,b", u"a", u"b"};
    CTestDoc doc;
    MoveToLineFile(doc, start);
    CStrLineFile& store = doc.m_TempLineFile;
    // The new texts (6 and 8 bytes) of lines 0 and 1 fit in the first block; that of line
    // 2 needs the second one, which cannot be had.
    const uint64_t room = 4096 - 14 - 2;
    ASSERT_LT(store.m_nEnd, room);
    const std::vector<char> filler(size_t(room - store.m_nEnd), 0);
    uint64_t at = 0;
    ASSERT_TRUE(store.Append(filler.data(), filler.size(), at));
    ASSERT_EQ(store.m_nEnd, room);
    RefuseNewBlocks(doc, {0});
    std::vector<char> line2(doc.m_aLines.RecordBytes());
    std::memcpy(line2.data(), doc.RecordAt(2), line2.size());

    doc.GetEditState().m_bNewUndoGroup = true;
    CSameCountArgs args;
    args.m_yEnd = doc.GetLineCount();
    args.m_nTarget = 2;
    const ov::HRESULT hr = MakeColumnsSameLoop<ESameStorage::Byte, ESamePass::Fill>(&doc, mode, args);
    EXPECT_EQ(uint32_t(hr), 0x80004005u);
    EXPECT_EQ(args.m_yStopped, 2);
    EXPECT_EQ(std::memcmp(doc.RecordAt(2), line2.data(), line2.size()), 0);
    ASSERT_EQ(doc.m_UndoList.Size(), 2u) << "the records of lines 0 and 1 only";
    for (size_t k = 0; k < doc.m_UndoList.Size(); ++k)
        EXPECT_LT(doc.m_UndoList[k].topY, 2) << k;
    AllowWrites(doc);
    EXPECT_EQ(AllLines(doc), (Lines{u"a,,", u"a,b,", u"a", u"b"}));

    CPointU caret, selStart, selEnd;
    bool f20 = false, f28 = false, f29 = false, refresh = false, f30 = false, f31 = false, cell = false;
    std::vector<CSel>* sels = nullptr;
    doc.GetEditState().m_bNewUndoGroup = true;
    ASSERT_TRUE(doc.UndoRedo(caret, false, selStart, selEnd, f20, f28, sels, false, f29, false, refresh, f30, f31,
                             cell));
    delete sels;
    EXPECT_EQ(AllLines(doc), start);
}

}  // namespace
