// The temporary line file of a document: the switch to it, held texts that must never be
// dropped, workers' texts through staging buffers, failed flushes and refused writes.

#include "tests/support/document/test_doc.h"

#include "core/document/read/thread_buf.h"
#include "core/document/staging_test_seams.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/host_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

// Drives a document through its switch from texts held in memory to texts in a temporary line
// file, and checks what its lines read as afterwards, above all when writes are refused. MakeDoc
// builds a switched document with a tiny block cache; tests then edit or store lines and put
// FailingWrite into the file's m_pfnWriteFile, where nullptr brings the normal write back. The
// fixture routes the host's critical errors into g_nCritical, so a test can tell that a failure
// was reported. Worker texts collect in a CThreadBuf, whose m_nLine must name the line before each
// store, and reach the file when that buffer is flushed.
bool FailingWrite(ov::FileHandle, const void*, uint64_t)
{
    // A real failed write leaves its reason in errno, so this one does too.
    errno = EIO;
    return false;
}

int g_nCritical = 0;
void CountCritical(int, void*)
{
    ++g_nCritical;
}
void IgnoreTempError(int, bool, void*) {}

class LineFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The handlers sit in process-wide settings. They are saved here and put back in TearDown,
        // or later tests would go on reporting into this counter.
        m_oldCritical = g_HostSettings.m_pfnCriticalError;
        m_oldTemp = g_HostSettings.m_pfnTempFileError;
        g_HostSettings.m_pfnCriticalError = CountCritical;
        g_HostSettings.m_pfnTempFileError = IgnoreTempError;
        g_nCritical = 0;
    }
    void TearDown() override
    {
        g_HostSettings.m_pfnCriticalError = m_oldCritical;
        g_HostSettings.m_pfnTempFileError = m_oldTemp;
    }
    // A document of n lines "line i", switched to a line file of 4 KiB blocks.
    void MakeDoc(CTestDoc& doc, int n, uint32_t maxBlocks = 4)
    {
        std::vector<std::u16string> lines;
        for (int i = 0; i < n; ++i)
            lines.push_back(Line(i));
        doc.AppendLines(lines);
        // The block size is given as a power of two: 2^12 = 4096 bytes. Four such blocks make a 16
        // KiB cache, which 600 lines of about 60 bytes overflow. The geometry is set before the
        // switch, which is what starts filling the file.
        doc.m_TempLineFile.SetGeometryForTest(12, maxBlocks);
        // A failing ASSERT returns from this helper only; the calling test runs on with a document
        // that was not switched.
        ASSERT_EQ(doc.SetWriteTempSub(), 1);
    }
    static std::u16string Line(int i)
    {
        std::string s = "line " + std::to_string(i);
        // The text is plain ASCII, so widening it char by char gives correct UTF-16.
        return std::u16string(s.begin(), s.end());
    }
    PFN_CRITICAL_ERROR m_oldCritical = nullptr;
    PFN_TEMP_FILE_ERROR m_oldTemp = nullptr;
};

TEST_F(LineFileTest, TheSwitchKeepsEveryTextAndShrinksTheRecords)
{
    CTestDoc doc;
    std::vector<std::u16string> lines = {u"alpha", u"", u"gamma"};
    doc.AppendLines(lines);
    // A nonzero wrap mode is set beforehand so that the reset to 0 by the switch can be seen.
    doc.m_byWrapMode = 2;
    ASSERT_EQ(doc.SetWriteTempSub(), 1);
    EXPECT_TRUE(doc.IsSmall());
    EXPECT_EQ(doc.m_byWrapMode, 0);
    // The order counts too: the undo steps are dropped before observers hear that the line store
    // has changed.
    EXPECT_EQ(doc.m_observer.m_events, (std::vector<std::string>{"UndoCleared", "LineStoreChanged"}));
    ASSERT_EQ(doc.GetLineCount(), 3);
    for (int64_t i = 0; i < 3; ++i) {
        EXPECT_EQ(doc.TextOf(i) == u"<none>" ? u"" : doc.TextOf(i), lines[size_t(i)]);
        EXPECT_FALSE(doc.RecordAt(i)->m_wFlags & LineFlag::Held);
    }
    // With the texts in the file, the heaps shrink to a single one with a single block.
    EXPECT_EQ(doc.m_aHeaps.size(), 1u);
    EXPECT_EQ(doc.m_aHeaps[0]->m_apBlocks.size(), 1u);
    EXPECT_EQ(doc.SetWriteTempSub(), 1) << "a second switch changes nothing";
}

// An edited line released while no line file exists keeps its only copy held, so the
// switch still writes it out.
TEST_F(LineFileTest, HeldTextSurvivesReleaseAndTheSwitch)
{
    CTestDoc doc;
    doc.AppendLines({u"one", u"two"});
    CStrLine* rec = doc.GetStrLine(0);
    int32_t pos = 3;
    // Inserting at position 3, the end of "one", gives "one!", a text that exists nowhere but in
    // this record.
    rec->InsertChar(&doc, u'!', pos, 0);
    doc.ReleaseLine(0);
    EXPECT_TRUE(doc.RecordAt(0)->m_wFlags & LineFlag::Held);
    ASSERT_EQ(doc.SetWriteTempSub(), 1);
    EXPECT_EQ(doc.TextOf(0), u"one!");
    EXPECT_EQ(doc.TextOf(1), u"two");
}

TEST_F(LineFileTest, EditedLinesAreWrittenOutWhenReleased)
{
    CTestDoc doc;
    MakeDoc(doc, 3);
    CStrLine* rec = doc.GetStrLine(1);
    rec->DeleteString(&doc, 0, 2, 1, nullptr, 0, nullptr, 0);
    doc.ReleaseLine(1);
    EXPECT_EQ(doc.RecordAt(1)->m_pText, nullptr);
    EXPECT_EQ(doc.TextOf(1), u"ne 1");
    rec = doc.GetStrLine(1);
    int32_t pos = 0;
    rec->TryInsertString(&doc, u"longer ", 7, pos, 1, nullptr);
    // Taken before the release, because the release moves the end. "longer ne 1" needs 22 bytes
    // and the stored "ne 1" has only 8, so the text cannot go back into its old place and must
    // start exactly here.
    const uint64_t end = doc.m_TempLineFile.m_nEnd;
    doc.ReleaseLine(1);
    EXPECT_EQ(doc.RecordAt(1)->GetStoredPos(), end) << "a longer one is appended";
    EXPECT_EQ(doc.TextOf(1), u"longer ne 1");
    EXPECT_EQ(g_nCritical, 0);
}

TEST_F(LineFileTest, AFailedWriteOfAHeldLineKeepsItsText)
{
    CTestDoc doc;
    MakeDoc(doc, 600, 4);
    // Writes out what the switch left in the cache while writing still works, so the failures
    // below concern the edited texts.
    doc.m_TempLineFile.Flush(true);
    for (int64_t i = 0; i < 600; ++i) {
        CStrLine* rec = doc.GetStrLine(i);
        int32_t pos = 0;
        rec->TryInsertString(&doc, u"edited and much longer ", 23, pos, i, nullptr);
    }
    doc.m_TempLineFile.m_pfnWriteFile = FailingWrite;
    for (int64_t i = 0; i < 600; ++i)
        doc.ReleaseLine(i);
    EXPECT_GT(g_nCritical, 0);
    // The normal write returns before the texts are read, since loading a block may first have to
    // evict a dirty one. A line may come from memory or from the file here; only its text matters.
    doc.m_TempLineFile.m_pfnWriteFile = nullptr;
    for (int64_t i = 0; i < 600; ++i)
        ASSERT_EQ(doc.TextOf(i), u"edited and much longer " + Line(int(i))) << i;
}

TEST_F(LineFileTest, ARefusedWorkerTextLeavesTheLineAsItWas)
{
    CTestDoc doc;
    // 64 bytes are 32 UTF-16 units, so the 3000-unit text below is too long to be staged and has
    // to go to the file directly.
    doc.SetStagingBytesForTest(64);
    MakeDoc(doc, 600, 4);
    // Fill the cache with dirty blocks and make write-backs fail: nothing more fits.
    std::u16string filler(2048 * 4, u'f');
    uint64_t pos = 0;
    // 2048 * 4 units are 16384 bytes, exactly the four blocks of 4096 bytes that the cache can
    // hold.
    ASSERT_TRUE(doc.m_TempLineFile.Append(filler.data(), filler.size() * 2, pos));
    doc.m_TempLineFile.m_pfnWriteFile = FailingWrite;
    CThreadBuf staging(&doc, true, true);
    staging.m_nLine = 5;
    CStrLine* rec = doc.RecordAt(5);
    const CStrLine before = *rec;
    const std::u16string big(3000, u'b');
    EXPECT_EQ(rec->StoreTextInLineFile(&doc, big.data(), int32_t(big.size()), staging), ov::E_FAIL);
    EXPECT_EQ(std::memcmp(rec, &before, sizeof(CStrLineSm)), 0) << "record unchanged, not marked";
    doc.m_TempLineFile.m_pfnWriteFile = nullptr;
    EXPECT_EQ(doc.TextOf(5), Line(5));
}

TEST_F(LineFileTest, StagedTextsTakeFilePositionsWhenFlushed)
{
    CTestDoc doc;
    MakeDoc(doc, 10);
    CStrLineFile& store = doc.m_TempLineFile;
    // The end is put 0x100 bytes below 4 GiB, so that the first staged text crosses the 32-bit
    // limit and the second begins above it.
    store.SetEnd(0xFFFFFF00);
    CThreadBuf staging(&doc, true, true);
    std::u16string pad(0x100, u'p');
    staging.m_nLine = 2;
    ASSERT_EQ(doc.RecordAt(2)->StoreTextInLineFile(&doc, pad.data(), int32_t(pad.size()), staging), ov::S_OK);
    staging.m_nLine = 3;
    ASSERT_EQ(doc.RecordAt(3)->StoreTextInLineFile(&doc, u"three and more", 14, staging), ov::S_OK);
    EXPECT_EQ(doc.RecordAt(3)->m_dwPosLow, 0x200u);
    ASSERT_TRUE(doc.FlushThreadBuf(staging));
    // The flush adds the file's old end to the offset: 0xFFFFFF00 + 0x200 = 0x100000100. The low
    // 32 bits are 0x100, and the carry goes into the PosHigh bits of the flags.
    EXPECT_EQ(doc.RecordAt(3)->m_dwPosLow, 0x00000100u);
    EXPECT_EQ(doc.RecordAt(3)->m_wFlags & LineFlag::PosHigh, 1);
    EXPECT_TRUE(doc.RecordAt(3)->m_wFlags & LineFlag::Changed);
    EXPECT_EQ(doc.RecordAt(3)->GetStoredPos(), 0x100000100ull);
    EXPECT_EQ(doc.TextOf(3), u"three and more");
    EXPECT_EQ(doc.TextOf(2), pad);
    EXPECT_TRUE(staging.m_anStagedLines.empty());
}

TEST_F(LineFileTest, AFailedFlushGivesStagedLinesTheirTextInMemory)
{
    CTestDoc doc;
    MakeDoc(doc, 600, 4);
    std::u16string filler(2048 * 4, u'f');
    uint64_t pos = 0;
    // Fills all four blocks with dirty data, so the flush below cannot find room without writing.
    ASSERT_TRUE(doc.m_TempLineFile.Append(filler.data(), filler.size() * 2, pos));
    CThreadBuf staging(&doc, true, true);
    for (int64_t i = 10; i < 20; ++i) {
        staging.m_nLine = i;
        const std::u16string text = u"new " + Line(int(i)) + std::u16string(500, u'+');
        // Each text has 4 + 7 + 500 = 511 units, or 1022 bytes, and the ten together about 10 KB.
        // Staging them succeeds because the file is not needed yet.
        ASSERT_EQ(doc.RecordAt(i)->StoreTextInLineFile(&doc, text.data(), int32_t(text.size()), staging), ov::S_OK);
    }
    doc.m_TempLineFile.m_pfnWriteFile = FailingWrite;
    EXPECT_FALSE(doc.FlushStaging(staging));
    EXPECT_TRUE(staging.m_anStagedLines.empty());
    for (int64_t i = 10; i < 20; ++i) {
        // The buffer was the only place with these texts, so a refused flush copies them into
        // memory and marks the lines Held, which keeps a later release from dropping them.
        EXPECT_TRUE(doc.RecordAt(i)->m_wFlags & LineFlag::Held);
        EXPECT_EQ(doc.TextOf(i), u"new " + Line(int(i)) + std::u16string(500, u'+'));
    }
}

// The file refuses the staged texts and memory gives no block for them: no line is left
// pointing into the staging buffer (which its worker frees). Each is unreadable, told as a
// line that cannot be read rather than handed out as other bytes, and a later store gives
// it its new text in a place of its own.
TEST_F(LineFileTest, AFailedFlushWithoutMemoryLeavesNoLinePointingIntoTheBuffer)
{
    CTestDoc doc;
    MakeDoc(doc, 600, 4);
    std::u16string filler(2048 * 4, u'f');
    uint64_t pos = 0;
    ASSERT_TRUE(doc.m_TempLineFile.Append(filler.data(), filler.size() * 2, pos));
    // The counter belongs to the class and not to this document, so only its growth is compared.
    const int64_t unreadable = CDocCore::UnreadableStagedLines();
    {
        CThreadBuf staging(&doc, true, true);
        for (int64_t i = 10; i < 20; ++i) {
            staging.m_nLine = i;
            const std::u16string text = u"new " + Line(int(i)) + std::u16string(500, u'+');
            ASSERT_EQ(doc.RecordAt(i)->StoreTextInLineFile(&doc, text.data(), int32_t(text.size()), staging),
                      ov::S_OK);
            ASSERT_TRUE(doc.RecordAt(i)->m_wFlags & LineFlag::Staged);
        }
        doc.m_TempLineFile.m_pfnWriteFile = FailingWrite;
        // Makes the copy into memory fail as well, which leaves the flush no place to put the
        // texts. It is a global switch and is turned off right after the flush.
        ov::staging::SetRescueFailsForTest(true);
        EXPECT_FALSE(doc.FlushStaging(staging));
        ov::staging::SetRescueFailsForTest(false);
        EXPECT_TRUE(staging.m_anStagedLines.empty());
        // The buffer counts as empty even though the flush failed, so the next text staged in it
        // starts at offset 0.
        EXPECT_EQ(staging.m_cbStaged, 0u);
        // A store over the line with the same buffer does not write into it.
        staging.m_nLine = 10;
        EXPECT_EQ(doc.RecordAt(10)->StoreTextInLineFile(&doc, u"x", 1, staging), ov::S_OK);
        EXPECT_TRUE(doc.RecordAt(10)->m_wFlags & LineFlag::Staged);
        EXPECT_EQ(doc.RecordAt(10)->m_dwPosLow, 0u) << "not written at the old offset";
        doc.m_TempLineFile.m_pfnWriteFile = nullptr;
        ASSERT_TRUE(doc.FlushStaging(staging));
    }
    EXPECT_EQ(CDocCore::UnreadableStagedLines() - unreadable, 10);
    EXPECT_EQ(doc.TextOf(10), u"x");
    for (int64_t i = 11; i < 20; ++i) {
        const CStrLine* rec = doc.RecordAt(i);
        EXPECT_FALSE(rec->m_wFlags & LineFlag::Staged);
        // A reserved position marks the line as unreadable. Had the old buffer offset stayed
        // behind without the Staged flag, it would pass for a file position and load foreign
        // bytes.
        EXPECT_EQ(rec->GetStoredPos(), UnreadableStoredPos);
        EXPECT_EQ(doc.GetStrLine(i), nullptr) << "line " << i << " read as other bytes";
    }
    // The buffer is gone: a new store gives the line its text in a place of its own.
    CThreadBuf again(&doc, true, true);
    again.m_nLine = 12;
    const std::u16string text(300, u'z');
    ASSERT_EQ(doc.RecordAt(12)->StoreTextInLineFile(&doc, text.data(), int32_t(text.size()), again), ov::S_OK);
    ASSERT_TRUE(doc.FlushStaging(again));
    EXPECT_EQ(doc.TextOf(12), text);
}

TEST_F(LineFileTest, StagingTakesTextsUpToItsSizeAndWritesLongerOnesDirectly)
{
    CTestDoc doc;
    doc.SetStagingBytesForTest(64);
    MakeDoc(doc, 4);
    CThreadBuf staging(&doc, true, true);
    ASSERT_EQ(staging.m_cbStagingCap, 64u);
    std::u16string exact(32, u'e'), over(33, u'o');
    staging.m_nLine = 0;
    // 32 units are exactly the 64 bytes of capacity, so the limit is inclusive. The 0 returned is
    // the offset in the staging buffer, not a file position.
    EXPECT_EQ(doc.AppendBuffered(exact.data(), 64, staging), 0);
    EXPECT_EQ(staging.m_anStagedLines.size(), 1u);
    staging.m_nLine = 1;
    const uint64_t end = doc.m_TempLineFile.m_nEnd;
    // 66 bytes can never fit, so this text goes to the file. The 64 staged bytes are written
    // first, which puts it at end + 64, and that file position is returned.
    EXPECT_EQ(doc.AppendBuffered(over.data(), 66, staging), int64_t(end + 64))
        << "the full buffer is flushed first, then the long text written at the end";
    EXPECT_TRUE(staging.m_anStagedLines.empty());
}

TEST_F(LineFileTest, WriteTempPlacesTextsAboveFourGiB)
{
    CTestDoc doc;
    MakeDoc(doc, 2);
    doc.m_TempLineFile.SetEnd(0x123456789ull);
    CStrLine* rec = doc.RecordAt(0);
    // The low twelve bits are filled with stale ones. If storing position 0x123456789, whose part
    // above 32 bits is 1, did not clear them, the position would read back wrong.
    rec->m_wFlags = LineFlag::Changed | 0x0FFF;
    CLineBuf buf;
    const char16_t text[] = {u'a', 0, u'b'};
    // The text contains a zero unit, which is stored as a space. The change is made in the line
    // buffer because the caller's text must stay as it is, so without a buffer the call refuses.
    EXPECT_FALSE(rec->WriteTemp(&doc, text, 3, true, nullptr));
    ASSERT_TRUE(rec->WriteTemp(&doc, text, 3, true, &buf));
    EXPECT_EQ(rec->GetStoredPos(), 0x123456789ull);
    EXPECT_EQ(rec->m_wFlags & 0xF000, LineFlag::Changed) << "upper flag bits kept";
    EXPECT_EQ(rec->m_cbStored, 6u);
    EXPECT_EQ(text[1], 0) << "the caller's text is unchanged";
    EXPECT_EQ(doc.TextOf(0), u"a b");
}

TEST_F(LineFileTest, ASwitchThatCannotMakeItsFileChangesNothing)
{
    CTestDoc doc;
    doc.AppendLines({u"kept", u"too"});
    const char16_t* saved = ov::g_pszHeapTempDir;
    // The folder does not exist, so the file cannot be created. The pointer is global and is
    // restored before any check, so that a failing check cannot leave it behind.
    ov::g_pszHeapTempDir = u"/nonexistent/orvane-test-folder";
    EXPECT_EQ(doc.SetWriteTempSub(), 0);
    ov::g_pszHeapTempDir = saved;
    EXPECT_EQ(doc.m_prompt.m_asked, std::vector<std::string>{"LastError"});
    EXPECT_FALSE(doc.IsSmall());
    EXPECT_FALSE(doc.UsesTempFile());
    EXPECT_EQ(doc.TextOf(0), u"kept");
    EXPECT_EQ(doc.TextOf(1), u"too");
}

// A held text the file refuses during the switch undoes it: every text stays in memory.
TEST_F(LineFileTest, ASwitchWhoseWritesFailKeepsEveryText)
{
    CTestDoc doc;
    std::vector<std::u16string> lines;
    for (int i = 0; i < 1000; ++i)
        lines.push_back(Line(i) + u" with some more text");
    doc.AppendLines(lines);
    // Set up by hand because MakeDoc asserts that the switch succeeds. The 1000 texts take about
    // 55 KB, so the 16 KiB cache must write blocks back during the switch and runs into the
    // failure.
    doc.m_TempLineFile.SetGeometryForTest(12, 4);
    doc.m_TempLineFile.m_pfnWriteFile = FailingWrite;
    EXPECT_EQ(doc.SetWriteTempSub(), 0);
    EXPECT_GT(g_nCritical, 0);
    EXPECT_FALSE(doc.IsSmall());
    EXPECT_FALSE(doc.UsesTempFile());
    for (int64_t i = 0; i < 1000; ++i) {
        // Held has to be set again on every line: with the file gone, memory has the only copy.
        ASSERT_TRUE(doc.RecordAt(i)->m_wFlags & LineFlag::Held) << i;
        ASSERT_EQ(doc.TextOf(i), lines[size_t(i)]) << i;
    }
}

TEST_F(LineFileTest, AOneByteStoredTextLoadsEmpty)
{
    CTestDoc doc;
    MakeDoc(doc, 3);
    CStrLine* rec = doc.RecordAt(1);
    // One byte is less than a UTF-16 unit, so there is no whole character to load. The result is
    // the shared empty text, compared by address, and not a null record.
    rec->m_cbStored = 1;
    CStrLine* loaded = doc.GetStrLine(1);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->m_pText, &EmptyStrStruct);
}

// Workers with their own read contexts read every line through a cache of four small
// blocks: pins keep the blocks they point into, evictions go on around them.
TEST_F(LineFileTest, WorkersReadThroughTheirOwnContexts)
{
    CTestDoc doc;
    MakeDoc(doc, 3000, 4);
    // The texts take about 51 KB, some thirteen blocks for a cache of four, so the workers keep
    // evicting each other's blocks.
    doc.m_TempLineFile.Flush(true);
    std::vector<std::thread> workers;
    // Each worker counts in its own element, so no lock is needed; the counts are read after the
    // joins.
    std::vector<int> wrong(4, 0);
    for (int t = 0; t < 4; ++t) {
        workers.emplace_back([&, t] {
            CThreadBuf ctx(&doc, false, false);
            CLineBuf buf;
            for (int64_t k = 0; k < 3000; ++k) {
                const int64_t i = (k * (t + 1) * 7919) % 3000;
                CStrPtrT<char16_t> text;
                doc.RecordAt(i)->GetTextPtrCtx(&doc, text, buf, &ctx);
                if (!text.m_p || std::u16string(text.m_p, size_t(text.m_nLen)) != Line(int(i)))
                    ++wrong[size_t(t)];
            }
        });
    }
    for (auto& w : workers)
        w.join();
    EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

TEST_F(LineFileTest, HeapsAndTheArenaCheck)
{
    CTestDoc doc;
    // Asking for no heaps succeeds and creates none, whatever the size given.
    EXPECT_EQ(doc.EnsureHeap(0, 12345), ov::S_OK);
    EXPECT_TRUE(doc.m_aHeaps.empty());
    EXPECT_EQ(doc.EnsureHeap(3, 0), ov::S_OK);
    ASSERT_EQ(doc.m_aHeaps.size(), 3u);
    // A size of 0 still gives blocks of at least 0x80000 bytes, which is 512 KiB.
    EXPECT_GE(doc.m_aHeaps[2]->m_nBlockSize, 0x80000u);

    doc.AppendLines({u"a", u"", u"ccc"});
    EXPECT_TRUE(doc.VerifyAllValidPtr());
    CStrLine* rec = doc.RecordAt(0);
    StrStruct* saved = rec->m_pText;
    // The end of the block is the first address outside it, so a text pointer there has to be
    // rejected.
    rec->m_pText = reinterpret_cast<StrStruct*>(doc.m_aHeaps[0]->m_pBlock->m_pEnd);
    EXPECT_FALSE(doc.VerifyAllValidPtr()) << "ranges are half-open";
    rec->m_pText = saved;
    // Counts every block of the heap as belonging to the previous generation. The pointer was
    // restored first, so this alone makes the check fail.
    doc.m_aHeaps[0]->m_nUnused = doc.m_aHeaps[0]->m_apBlocks.size();
    EXPECT_FALSE(doc.VerifyAllValidPtr()) << "texts in the previous generation fail";
}

}  // namespace
