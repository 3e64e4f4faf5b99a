// The pieces of the line-range driver that insertion at every selection adds: a slot
// refusing to start, the claims of the two worked splits, an empty window, one thread on
// the calling thread, the warm-up of the temporary line file, a failed store of a
// file-backed line, and the mapped-view line readers.

#include "core/document/doc_parallel.h"
#include "core/document/edit/sel_array_insert.h"
#include "core/document/range_rewrite.h"
#include "core/document/read/line_reader.h"
#include "core/document/read/thread_buf.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/lines/sel.h"
#include "tests/support/document/doc_storage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

/// A slot whose start-up fails on request: by status, or by running out of memory.
struct CProbeSlot : CParallelSlot {
    // The number, counted from zero in order of start-up, of the slot that is to fail; -1 fits no
    // slot. These are static because the test never holds the slots themselves.
    static inline int s_nRefuse = -1;
    static inline int s_nNoMemory = -1;
    static inline int s_nMade = 0;
    ov::HRESULT Initialize(CDocCore*, CParallelData*)
    {
        // The number is taken before either failure, so a failing slot counts as well. The counter
        // is a plain int, which relies on slots being started one after another.
        const int j = s_nMade++;
        if (j == s_nNoMemory)
            ov::RaiseNoMemory();
        return j == s_nRefuse ? ov::E_FAIL : 0;
    }
};

/// A document whose member records the ranges its slots work on.
struct CProbeDoc : CTestDoc {
    // Works the slot's own block first and then whatever it can claim, noting the thread, the
    // first block and each claimed block. The totals show how the driver divided the lines.
    int32_t Probe(CParallelData* data, CProbeSlot* slot)
    {
        int64_t first = slot->nBlockFirst, end = slot->nBlockEnd;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_threads.push_back(std::this_thread::get_id());
        m_firsts.push_back({first, end});
        do {
            m_lines += end - first;
            // On the first pass the range is still the slot's own block; a claimed one starts
            // elsewhere.
            if (first != slot->nBlockFirst)
                m_claims.push_back({first, end});
            // The mutex is let go only around the claim, so that other workers can record
            // meanwhile. It is taken again before the break, because the guard unlocks it on
            // return and must find it locked.
            m_mutex.unlock();
            const bool more = ClaimNextBlock(*data, first, end);
            m_mutex.lock();
            if (!more)
                break;
        } while (true);
        return 0;
    }
    std::mutex m_mutex;
    std::vector<std::thread::id> m_threads;
    std::vector<std::pair<int64_t, int64_t>> m_firsts, m_claims;
    int64_t m_lines = 0;
};

ov::HRESULT RunProbe(CProbeDoc& doc, CParallelData& data, int64_t lines)
{
    // Start-up numbers must count from zero in each run, or the failing slot chosen by the test
    // would be a different one.
    CProbeSlot::s_nMade = 0;
    data.m_nFirst = 0;
    data.m_nEnd = lines;
    return DoParallel<CParallelData, CProbeSlot, &CProbeDoc::Probe>(&doc, data, nullptr, 0, false);
}

// The thread limit and the slot's failure switches are globals that outlive a test, so they are
// put back after each one.
class SelArrayDriverTest : public ::testing::Test {
protected:
    void SetUp() override { m_nThreads = g_nMaxThread; }
    void TearDown() override
    {
        g_nMaxThread = m_nThreads;
        CProbeSlot::s_nRefuse = CProbeSlot::s_nNoMemory = -1;
    }
    int m_nThreads = 1;
};

TEST_F(SelArrayDriverTest, ASlotRefusingToStartRunsNothing)
{
    g_nMaxThread = 4;
    CProbeDoc doc;
    CParallelData data;
    CProbeSlot::s_nRefuse = 1;
    EXPECT_EQ(RunProbe(doc, data, 50000), ov::E_FAIL);
    // Slot 0 had already started when slot 1 refused, yet no worker ran: a returned failure ends
    // the whole run before any line is touched.
    EXPECT_TRUE(doc.m_threads.empty());
    EXPECT_EQ(data.m_nThreadsUsed, 0);
}

TEST_F(SelArrayDriverTest, NoMemoryForALaterSlotLeavesItsLinesToTheOthers)
{
    g_nMaxThread = 4;
    CProbeDoc doc;
    CParallelData data;
    // Slots 0 and 1 are ready when the third runs out of memory. The run goes on with these two,
    // which claim the remaining lines between them.
    CProbeSlot::s_nNoMemory = 2;
    EXPECT_EQ(RunProbe(doc, data, 50000), 0);
    EXPECT_EQ(data.m_nThreadsUsed, 2);
    EXPECT_EQ(doc.m_lines, 50000) << "every line is worked once";
    CProbeDoc first;
    // When the very first slot gets no memory there is nobody to do the work, and the run fails
    // with the out-of-memory status.
    CProbeSlot::s_nNoMemory = 0;
    EXPECT_EQ(RunProbe(first, data, 50000), int32_t(0x8007000E));
    EXPECT_TRUE(first.m_threads.empty());
}

TEST_F(SelArrayDriverTest, TheWorkedSplits)
{
    g_nMaxThread = 8;
    {
        CProbeDoc doc;
        CParallelData data;
        ASSERT_EQ(RunProbe(doc, data, 50000), 0);
        // Six first blocks of 8333 lines cover 49998 of the 50000, which leaves exactly one claim
        // of the last two lines.
        EXPECT_EQ(data.m_nThreadsUsed, 6);
        for (const auto& [a, b] : doc.m_firsts)
            EXPECT_EQ(b - a, 8333);
        ASSERT_EQ(doc.m_claims.size(), 1u);
        EXPECT_EQ(doc.m_claims[0], (std::pair<int64_t, int64_t>{49998, 50000}));
    }
    {
        CProbeDoc doc;
        CParallelData data;
        ASSERT_EQ(RunProbe(doc, data, 1000000), 0);
        EXPECT_EQ(data.m_nThreadsUsed, 8);
        for (const auto& [a, b] : doc.m_firsts)
            EXPECT_EQ(b - a, 41666);
        // Workers note their claims in whatever order they get the mutex, so the list is sorted
        // before the first is looked at.
        std::sort(doc.m_claims.begin(), doc.m_claims.end());
        ASSERT_FALSE(doc.m_claims.empty());
        EXPECT_EQ(doc.m_claims[0].first, 333328);
        EXPECT_EQ(doc.m_claims[0].second - doc.m_claims[0].first, 27779);
        for (const auto& [a, b] : doc.m_claims) {
            if (1000000 - a >= 10000) {
                EXPECT_GE(b - a, 10000) << a;
            }
        }
        // A block given out twice would raise the sum and a skipped one would lower it.
        EXPECT_EQ(doc.m_lines, 1000000);
    }
}

TEST_F(SelArrayDriverTest, EmptyWindowAndOneThread)
{
    g_nMaxThread = 8;
    CProbeDoc doc;
    CParallelData data;
    // No lines is not an error: the status is 1, a success code, and no slot is used.
    EXPECT_EQ(RunProbe(doc, data, 0), 1);
    EXPECT_EQ(data.m_nThreadsUsed, 0);
    EXPECT_TRUE(doc.m_threads.empty());
    g_nMaxThread = 1;
    EXPECT_EQ(RunProbe(doc, data, 200000), 0);
    // Even 200000 lines stay in one piece of work with a limit of one thread, and no thread is
    // started for it.
    ASSERT_EQ(doc.m_threads.size(), 1u);
    EXPECT_EQ(doc.m_threads[0], std::this_thread::get_id());
}

// What the workers saw of the temporary line file's resident mark.
std::atomic<int> g_nResidentSeen{-1};
int32_t SeeResident(CDocCore* doc, CSelArrayInsertData* data, CSelArrayInsertUniqData* slot)
{
    // The mark is noted before the real work starts, since it is cleared by the time the insertion
    // returns.
    g_nResidentSeen = doc->m_TempLineFile.m_bAllCached.load();
    return doc->SelArrayInsert2(data, slot);
}

TEST_F(SelArrayDriverTest, KeysWarmTheTemporaryLineFileAndTheMarkIsClearedAfter)
{
    g_nMaxThread = 4;
    CTestDoc doc;
    std::unique_ptr<CTempTestFile> file;
    ASSERT_TRUE(FillDocument(doc, EDocStorage::TempFile, u"a,b\nc,d\ne,f", file));
    doc.m_pfnSelArrayWorker = &SeeResident;
    // The null text runs a command and expects the mark set during the work; the plain text
    // expects it clear. After both it must be 0.
    for (const char16_t* text : {static_cast<const char16_t*>(nullptr), u"x"}) {
        // The selections are listed from the bottom line up and made anew for each pass, because
        // the insertion may move them.
        std::vector<CSel> sels = {CSel{2, 2, 2, 1, 1, 1, 0}, CSel{0, 0, 0, 1, 1, 1, 0}};
        g_nResidentSeen = -1;
        doc.SelArrayInsert(sels, text, text ? 0 : 4156, false, 0);
        EXPECT_EQ(g_nResidentSeen.load(), text ? 0 : 1);
        EXPECT_EQ(doc.m_TempLineFile.m_bAllCached.load(), 0);
    }
    // Only the second pass changed the text, putting the x at position 1 of the last line.
    EXPECT_EQ(doc.TextOf(2), u"ex,f");
}

// A worker whose store fails stops the others at their next claim; every worker hands its
// staged texts to the temporary line file. Without undo (range over the limit) the lines
// rewritten before stay, so what ran can be seen.
TEST_F(SelArrayDriverTest, AFailedStoreStopsTheOthersAndFlushesTheirBuffers)
{
    std::u16string text;
    // 400 lines of 20 to 28 letters, so neighbouring lines differ in length and a text stored
    // under the wrong line would show.
    for (int y = 0; y < 400; ++y)
        text += (y ? u"\n" : u"") + std::u16string(size_t(20 + y % 9), u'k');
    const unsigned savedUndoLines = g_HostSettings.m_nMaxUndoLines;
    // 400 lines are well over this limit of 10, so the edit keeps no old lines that could be put
    // back after the failure.
    g_HostSettings.m_nMaxUndoLines = 10;
    for (int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        g_nMaxThread = threads;
        CTestDoc doc;
        std::unique_ptr<CTempTestFile> file;
        ASSERT_TRUE(FillDocument(doc, EDocStorage::TempFile, text, file));
        doc.m_prompt.m_bConfirm = true;
        doc.m_nSelArrayMinLinesForTest = 2;
        // So small a buffer fills many times over the run, so texts are handed over during the
        // work and not just at its end.
        doc.SetStagingBytesForTest(256);
        doc.m_nSelArrayFaultLineForTest = 40;
        doc.m_nSelArrayFaultKindForTest = 1;
        std::vector<CSel> sels;
        for (int64_t y = 399; y >= 0; --y)
            sels.push_back(CSel{y, y, y, 3, 3, 3, 0});
        const int32_t status = doc.SelArrayInsert(sels, u"+", 0, false, 0);
        int64_t changed = 0;
        for (int64_t y = 0; y < 400; ++y) {
            ASSERT_FALSE(doc.RecordAt(y)->m_wFlags & LineFlag::Staged) << "line " << y << " left in a staging buffer";
            const std::u16string old(size_t(20 + y % 9), u'k');
            const std::u16string now = doc.TextOf(y);
            // A line may be old or new, but never something in between: the plus stands after the
            // third letter or the line is untouched.
            EXPECT_TRUE(now == old || now == old.substr(0, 3) + u"+" + old.substr(3)) << y;
            changed += now != old;
        }
        if (threads == 1)
            EXPECT_EQ(changed, 40) << "the lines before the failure";
        else
            EXPECT_LT(changed, 400 - 20) << "the failing worker's first block stays as it was from line 40";
        // Told in words that say the changed lines stay (never that nothing was changed).
        EXPECT_EQ(status, changed > 0 ? S_REWRITE_KEPT_CHANGED : int32_t(0x8007000E));
        EXPECT_TRUE(doc.m_bModified);
    }
    g_HostSettings.m_nMaxUndoLines = savedUndoLines;
}

// ---- The mapped-view readers ----------------------------------------------------------

struct CReaderCase {
    const char* name;
    uint32_t codePage;
    std::string bytes;
};

TEST(MappedViewReaders, EqualTheLoadersOnEveryEncoding)
{
    // An accented letter, a character outside the basic plane that takes two UTF-16 units, an
    // empty line and Chinese text, so that characters and units differ in number and an empty
    // record is read too.
    const std::u16string text = u"alpha\nb\u00e9ta \U0001F600\n\n\u4e2d\u6587 x";
    std::string be;
    for (char16_t c : text) {
        be += char(c >> 8);
        be += char(c & 0xFF);
    }
    // The binary row states its length, 4 + 26 = 30, because its first byte is zero and would end
    // a C string. Its literal is in two parts so that the letter a is not read as part of the hex
    // escape.
    const CReaderCase cases[] = {
        {"utf16_le", 65537, ToUtf16LeBytes(text)},
        {"utf16_be", 65538, be},
        {"utf8", 65001, ToUtf8Bytes(text)},
        {"binary", 65540, std::string("\x00\x01\xfe\xff" "abcdefghijklmnopqrstuvwxyz", 30)},
    };
    for (const CReaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTempTestFile file(c.bytes);
        CTestDoc doc;
        ASSERT_EQ(LoadLinesInPlace(doc, file.Path(), c.codePage, 8), 0);
        ASSERT_GT(doc.GetLineCount(), 1);
        // One reading context serves all three passes, so its readers have to give the right text
        // after the view has changed under them.
        CThreadBuf ctx(&doc, false, false);
        // No view, a view of the whole file, a view of its first half (lines past it are
        // read through the file, never taken for empty).
        for (int view : {0, 1, 2}) {
            // The pass without a view has to come first, as nothing in the loop takes a view down
            // again.
            if (view) {
                ASSERT_TRUE(doc.m_File.SetPartialMapView(0, view == 1 ? c.bytes.size() : c.bytes.size() / 2));
                ASSERT_NE(doc.m_File.m_pViewData, nullptr);
            }
            for (int64_t y = 0; y < doc.GetLineCount(); ++y) {
                const CStrLine& rec = *doc.RecordAt(y);
                // Each reader gets its own buffer, so that a later read cannot overwrite the text
                // an earlier pointer may refer to.
                CLineBuf want, got1, got2;
                CStrPtrT<char16_t> loaded, read1, read2;
                ASSERT_TRUE(want.GetBufNoThrow(1024));
                // The plain loader for the code page gives the expected text. For UTF-8 a false
                // result is accepted when the record stores no bytes, as on the empty line.
                const bool ok = c.codePage == 65540   ? LoadStrLineTextHex(rec, &doc, loaded, want)
                                : c.codePage == 65001 ? LoadStrLineText(rec, &doc, loaded, want) || rec.m_cbStored == 0
                                                      : LoadStrLineTextChecked(rec, &doc, loaded, want);
                ASSERT_TRUE(ok) << y;
                // A null pointer counts as empty text, here and for the readers below, so null and
                // a zero length compare equal.
                const std::u16string expected(loaded.m_p ? loaded.m_p : u"", size_t(loaded.m_p ? loaded.m_nLen : 0));
                if (c.codePage == 65001) {
                    rec.GetStrPtrBufCtx2(&doc, read1, got1, &ctx);
                    rec.GetStrPtrBufCtx(&doc, read2, got2, &ctx);
                    CLineBuf got3;
                    CStrPtrT<char16_t> read3;
                    rec.GetStrPtrBufView(&doc, read3, got3);
                    EXPECT_EQ(std::u16string(read3.m_p ? read3.m_p : u"", size_t(read3.m_p ? read3.m_nLen : 0)),
                              expected)
                        << "line " << y << " view " << view;
                } else {
                    rec.GetTextPtrCtx2(&doc, read1, got1, &ctx);
                    // The second reader differs by encoding: binary lines have their own, the two
                    // UTF-16 forms share the code page one.
                    if (c.codePage == 65540)
                        rec.GetTextPtrCtx(&doc, read2, got2, &ctx);
                    else
                        rec.GetTextPtrCodePage2(&doc, read2, got2, &ctx);
                }
                EXPECT_EQ(std::u16string(read1.m_p ? read1.m_p : u"", size_t(read1.m_p ? read1.m_nLen : 0)), expected)
                    << "line " << y << " view " << view;
                EXPECT_EQ(std::u16string(read2.m_p ? read2.m_p : u"", size_t(read2.m_p ? read2.m_nLen : 0)), expected)
                    << "line " << y << " view " << view;
            }
        }
    }
}

}  // namespace
