// The run records of find in files (start values, the heap freed once, the date window)
// and the text of failure lines.

#include "tests/support/document/grep_fixture.h"

#include "core/document/grep/grep_data.h"
#include "core/document/grep/grep_failure.h"
#include "core/runtime/host/regex/regex.h"
#include "core/runtime/memory/private_heap_internal.h"
#include "core/runtime/platform/no_memory.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <random>
#include <vector>

using namespace grep_test;

TEST(GrepData, RunRecordStartsWithItsStartValues)
{
    CGrepData run;
    EXPECT_EQ(run.m_Results.m_pHeap, &run.m_Heap);
    EXPECT_EQ(run.m_Results.m_nCount, 0u);
    EXPECT_TRUE(run.m_Files.empty() && run.m_FoundFiles.empty() && run.m_BackupFolders.empty());
    for (const auto& list : run.m_SimpleLists)
        EXPECT_TRUE(list.empty());
    EXPECT_EQ(run.m_Heap.m_hHeap, nullptr);  // made at the first text stored
    EXPECT_EQ(run.m_pFileRegex, nullptr);
    EXPECT_EQ(run.m_nDateMin, 0u);
    EXPECT_EQ(run.m_nDateMax, std::numeric_limits<uint64_t>::max());
    EXPECT_FALSE(run.m_bDateFilter);
    EXPECT_EQ(std::u16string(run.m_pszFileSpec), u"");
    EXPECT_EQ(run.m_pszIgnore, nullptr);
    EXPECT_EQ(run.m_nFound.load(), 0);
    EXPECT_EQ(run.m_nNextLarge.load() + run.m_nNextSmall.load() + run.m_nFilesDone.load(), 0);
    EXPECT_EQ(run.m_nLargeFiles, 0);
    EXPECT_FALSE(run.m_bCancel.load());
    EXPECT_EQ(run.m_nOperation, 0);
    EXPECT_EQ(run.m_nOutLine, 0);
    EXPECT_FALSE(run.m_bFollowLinksOut);
    EXPECT_EQ(run.m_pFolders, &GrepDiskFolders());

    CGrepFoundFile found{u"/a/b.txt", 9, 3, 1, 2};
    CGrepFileInfo entry(found, &run.m_Heap, 1252 + 0x60000);
    EXPECT_EQ(entry.m_pszPath, found.m_pszPath);  // shared, not copied
    EXPECT_EQ(entry.m_nSize, 9u);
    EXPECT_EQ(entry.m_nRelPos, 3);
    EXPECT_EQ(entry.m_nFirstMatch, -1);
    EXPECT_EQ(entry.m_nCodePage, 1252u + 0x60000);
    EXPECT_FALSE(entry.m_bBackedUp);
    EXPECT_FALSE(entry.m_bDone.load());
    EXPECT_EQ(entry.m_Results.m_pHeap, &run.m_Heap);

    CGrepUniqueData task;
    EXPECT_EQ(task.m_bufText.m_pHeap, &task.m_Heap);
    EXPECT_EQ(task.m_bufText.m_p, nullptr);
    EXPECT_EQ(task.m_pCurFile, nullptr);
    EXPECT_EQ(task.m_ppRegex, nullptr);
    EXPECT_FALSE(task.m_bSmallFiles);
}

// Every private heap a record makes goes with the record, once.
TEST(GrepData, RecordsFreeTheirHeapsOnce)
{
    const int64_t heaps = g_lHeapCount.load();
    {
        CGrepUniqueData task;
        task.m_bufText.GetBuf(100);
        task.m_bufText.GetBuf(1000);
        task.m_bufLower.GetBuf(10);
        EXPECT_EQ(g_lHeapCount.load(), heaps + 1);
    }
    EXPECT_EQ(g_lHeapCount.load(), heaps);
    {
        CGrepData run;
        run.m_Results.Add(nullptr, u"text", 4, 0, 0, true);
        CGrepResultLineArray other(&run.m_Heap);
        other.Add(u"/p", u"ab", 2, 7, 0, false);
        other.Add(u"/p", u"", 0, 8, 0, false);
        run.m_Results.Splice(other);
        EXPECT_EQ(other.m_nCount, 0u);
        EXPECT_TRUE(other.m_Lines.empty());
        ASSERT_EQ(run.m_Results.m_nCount, 3u);
        EXPECT_EQ(std::u16string(run.m_Results.m_Lines.front().m_pszText), u"text");
        EXPECT_EQ(run.m_Results.m_Lines.back().m_nLength, 0u);
        EXPECT_EQ(run.m_Results.m_Lines.back().m_pszText[0], 0);
        EXPECT_EQ(g_lHeapCount.load(), heaps + 1);
    }
    EXPECT_EQ(g_lHeapCount.load(), heaps);
    // After a walk the user cancelled at its third folder.
    const int64_t expressions = LiveRegexCount();
    for (int k = 1; k <= 3; ++k) {
        CFakeFolders fs;
        for (const char* path : {"/r/a.txt", "/r/b/b.txt", "/r/c/c.txt", "/r/c/d/d.txt"})
            fs.Add(path, {false, 5});
        CWalkRequest request{"/r", "(?#<).*\\.txt", nullptr, GrepRecursive};
        request.source = &fs;
        request.cancelAt = k;
        EXPECT_EQ(uint32_t(Walk(request, "").status), 0x80004004u);
        EXPECT_EQ(g_lHeapCount.load(), heaps);
        EXPECT_EQ(LiveRegexCount(), expressions);
    }
}

namespace {

// A result line as a simple list keeps it.
struct CModelLine {
    const char16_t* path;
    std::u16string text;
    uint64_t line;
    uint32_t codePage;
    bool terminated;
    const CGrepResultLine* record;  // where the array put it (records never move)
};

// Everything the array shows against the model: count, order, fields, texts, terminators,
// front, back, empty and the records' places.
void ExpectSame(const CGrepResultLineArray& array, const std::vector<CModelLine>& model)
{
    ASSERT_EQ(array.m_nCount, model.size());
    EXPECT_EQ(array.m_Lines.empty(), model.empty());
    size_t i = 0;
    for (const CGrepResultLine& line : array.m_Lines) {
        ASSERT_LT(i, model.size());
        const CModelLine& want = model[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(line.m_pszPath, want.path);
        EXPECT_EQ(line.m_nLine, want.line);
        EXPECT_EQ(line.m_nCodePage, want.codePage);
        ASSERT_EQ(line.m_nLength, want.text.size());
        ASSERT_NE(line.m_pszText, nullptr);
        EXPECT_TRUE(std::u16string(line.m_pszText, line.m_nLength) == want.text);
        if (want.terminated || want.text.empty()) {
            EXPECT_EQ(line.m_pszText[line.m_nLength], 0);
        }
        if (want.record) {
            EXPECT_EQ(&line, want.record);
        }
        ++i;
    }
    EXPECT_EQ(i, model.size());
    if (!model.empty()) {
        EXPECT_EQ(&array.m_Lines.front(), &*array.m_Lines.begin());
        EXPECT_EQ(array.m_Lines.back().m_nLine, model.back().line);
        EXPECT_TRUE(std::u16string(array.m_Lines.back().m_pszText, array.m_Lines.back().m_nLength) ==
                    model.back().text);
    }
}

// Live blocks of the heap that no array holds: those it keeps for reuse must be all of them.
uint64_t BlocksLive(CGrepHeap& heap)
{
    return heap.m_hHeap ? ov::detail::PrivateHeapBlockCount(heap.m_hHeap) : 0;
}

// Every live block of the heap is held by one of the arrays or kept by the heap: none lost,
// none freed twice, none left over.
void ExpectBlocksHeld(CGrepHeap& heap, const std::vector<const CGrepResultLineArray*>& arrays)
{
    uint64_t held = 0;
    for (const CGrepResultLineArray* array : arrays)
        if (array->m_pHeap == &heap)
            held += array->BlockCount();
    const uint64_t kept = heap.KeptBlocks();
    EXPECT_LE(kept, uint64_t(CGrepHeap::KeptKinds) * CGrepHeap::KeptMost);
    EXPECT_EQ(BlocksLive(heap), held + kept);
}

}  // namespace

// Result-line arrays in blocks against a plain list, step by step over seeded runs: adding
// copied texts (with and without a terminator, empty, short, longer than a text block),
// adding lines into room taken first, splicing between arrays of one heap and of two,
// clearing, freeing, moving; every array compared whole after every step.
TEST(GrepData, ResultLineArraysKeepEveryLineThroughSeededSteps)
{
    static const char16_t* const Paths[] = {u"/a", u"/b/c", nullptr};
    for (uint32_t seed = 1; seed <= 60; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        CGrepData run;
        CGrepHeap other;
        std::vector<std::unique_ptr<CGrepResultLineArray>> arrays;
        std::vector<std::vector<CModelLine>> models(4);
        for (int k = 0; k < 3; ++k)
            arrays.push_back(std::make_unique<CGrepResultLineArray>(&run.m_Heap));
        arrays.push_back(std::make_unique<CGrepResultLineArray>(&other));
        auto length = [&]() -> size_t {
            switch (rng() % 8) {
            case 0: return 0;
            case 1: return 8000 + rng() % 1000;  // about the largest text sharing a block
            case 2: return 9000 + rng() % 40000; // a block of its own
            case 3: return 100 + rng() % 400;
            default: return 1 + rng() % 12;
            }
        };
        auto text = [&](size_t n) {
            std::u16string t(n, u' ');
            for (char16_t& c : t)
                c = char16_t(rng() % 3 == 0 ? 0xD800 + rng() % 0x800 : u'a' + rng() % 26);
            return t;
        };
        const int steps = 150 + int(rng() % 150);
        for (int step = 0; step < steps; ++step) {
            const size_t a = rng() % arrays.size();
            CGrepResultLineArray& array = *arrays[a];
            std::vector<CModelLine>& model = models[a];
            const uint32_t op = rng() % 100;
            if (op < 40) {
                const std::u16string t = text(length());
                const bool terminate = rng() % 2;
                CModelLine want{Paths[rng() % 3], t, rng() % 100000, rng() % 2 ? 1252u : 0u, terminate, nullptr};
                array.Add(want.path, t.data(), uint32_t(t.size()), want.line, want.codePage, terminate);
                want.record = &array.m_Lines.back();
                model.push_back(want);
            } else if (op < 80) {
                const std::u16string t = text(length());
                char16_t* room = array.LineUnits(t.size());
                EXPECT_EQ(room == nullptr, t.empty());
                if (!t.empty())
                    std::copy(t.begin(), t.end(), room);
                CModelLine want{Paths[rng() % 3], t, rng() % 100000, 65001, false, nullptr};
                want.record = &array.AddTaken(want.path, room, uint32_t(t.size()), want.line, want.codePage);
                model.push_back(want);
            } else if (op < 90) {
                const size_t from = rng() % arrays.size();
                arrays[a]->Splice(*arrays[from]);
                if (from != a) {
                    const bool copied = arrays[from]->m_pHeap != array.m_pHeap;
                    for (CModelLine line : models[from]) {
                        if (copied) {  // copied into this heap's blocks, with a 0 after each
                            line.record = nullptr;
                            line.terminated = true;
                        }
                        model.push_back(line);
                    }
                    models[from].clear();
                    if (copied) {  // where the copies lie is known from now on
                        auto it = array.m_Lines.begin();
                        for (CModelLine& line : model)
                            line.record = &*it++;
                    }
                }
            } else if (op < 97) {
                // Every block the array held goes back: kept by the heap or freed.
                CGrepHeap& heap = *array.m_pHeap;
                const uint64_t before = BlocksLive(heap) - heap.KeptBlocks();
                const uint64_t held = array.BlockCount();
                if (op < 94)
                    array.Clear();
                else
                    array.FreeTexts();
                model.clear();
                EXPECT_EQ(array.BlockCount(), 0u);
                EXPECT_EQ(BlocksLive(heap) - heap.KeptBlocks(), before - held);
            } else {
                // The array moved into a new one (as a file entry moves when the list grows).
                auto moved = std::make_unique<CGrepResultLineArray>(std::move(array));
                ExpectSame(array, {});
                arrays[a] = std::move(moved);
            }
            for (size_t k = 0; k < arrays.size(); ++k) {
                SCOPED_TRACE(k);
                ExpectSame(*arrays[k], models[k]);
            }
            std::vector<const CGrepResultLineArray*> all;
            for (auto& each : arrays)
                all.push_back(each.get());
            ExpectBlocksHeld(run.m_Heap, all);
            ExpectBlocksHeld(other, all);
            if (HasFatalFailure())
                return;
        }
        for (auto& array : arrays)
            array->Clear();
        EXPECT_EQ(BlocksLive(run.m_Heap), run.m_Heap.KeptBlocks());
        EXPECT_EQ(BlocksLive(other), other.KeptBlocks());
    }
}

// Blocks given back are taken again by the next lines instead of new ones, at most a bounded
// number of each size is kept, and nothing kept outlives the heap it came from.
TEST(GrepData, ResultLineBlocksGivenBackAreTakenAgain)
{
    CGrepData run;
    const std::u16string text(40, u'x');
    CGrepResultLineArray array(&run.m_Heap);
    auto fill = [&](CGrepResultLineArray& into, int lines) {
        for (int i = 0; i < lines; ++i)
            into.Add(u"/f", text.data(), uint32_t(text.size()), uint64_t(i), 0, i % 2 == 0);
    };
    fill(array, 1000);
    const uint64_t live = BlocksLive(run.m_Heap);
    const uint64_t held = array.BlockCount();
    EXPECT_EQ(live, held);
    EXPECT_LT(held, 30u);  // a few blocks, not one a line
    array.Clear();
    // The larger blocks are kept, the small ones freed (malloc keeps those per thread).
    const uint64_t kept = run.m_Heap.KeptBlocks();
    EXPECT_GE(kept, held / 2);
    EXPECT_EQ(BlocksLive(run.m_Heap), kept);
    fill(array, 1000);
    EXPECT_EQ(BlocksLive(run.m_Heap), live);  // the kept blocks again, no more
    EXPECT_EQ(run.m_Heap.KeptBlocks(), 0u);
    EXPECT_EQ(array.m_nCount, 1000u);
    EXPECT_TRUE(std::u16string(array.m_Lines.back().m_pszText, 40) == text);
    array.Clear();

    // No more kept of one size than the bound, the others freed.
    {
        std::vector<std::unique_ptr<CGrepResultLineArray>> many;
        for (uint32_t i = 0; i < 2 * CGrepHeap::KeptMost; ++i) {
            many.push_back(std::make_unique<CGrepResultLineArray>(&run.m_Heap));
            fill(*many.back(), 1000);
        }
        for (auto& each : many)
            each->Clear();
        EXPECT_EQ(run.m_Heap.KeptBlocks(), kept * CGrepHeap::KeptMost);
        EXPECT_EQ(BlocksLive(run.m_Heap), run.m_Heap.KeptBlocks());
    }

    // Many files of one line: one block holding a record and the text rounded up to 16 units,
    // none kept.
    std::vector<std::unique_ptr<CGrepResultLineArray>> files;
    const uint64_t bytes = ov::detail::PrivateHeapBytes(run.m_Heap.m_hHeap);
    for (uint32_t i = 0; i < 3 * CGrepHeap::KeptMost; ++i) {
        files.push_back(std::make_unique<CGrepResultLineArray>(&run.m_Heap));
        fill(*files.back(), 1);
        EXPECT_EQ(files.back()->BlockCount(), 1u);
    }
    // A record and 48 units with the blocks' and the heap's headers, in one block.
    EXPECT_EQ(BlocksLive(run.m_Heap) - run.m_Heap.KeptBlocks(), files.size());
    EXPECT_LE(ov::detail::PrivateHeapBytes(run.m_Heap.m_hHeap) - bytes, files.size() * 216);
    for (auto& file : files)
        file->Clear();
    EXPECT_EQ(BlocksLive(run.m_Heap), run.m_Heap.KeptBlocks());

    // A heap destroyed and made again keeps nothing of the old one.
    run.m_Heap.Destroy();
    EXPECT_EQ(run.m_Heap.KeptBlocks(), 0u);
    fill(array, 10);
    EXPECT_EQ(BlocksLive(run.m_Heap), array.BlockCount());
    array.Clear();
}

// Memory runs out at each block an operation takes in turn: a failed operation leaves the
// arrays as they were (no half-added line, count unchanged, nothing copied twice), every block
// still held or given back; the first run that does not fail equals the model.
TEST(GrepData, ResultLineArraysStayWholeWhenMemoryRunsOut)
{
    struct CCase {
        const char* name;
        int op;  // 0 Add, 1 LineUnits then AddTaken, 2 Splice from another heap, 3 Splice in one heap
        size_t length;
    };
    const CCase cases[] = {
        {"add_short", 0, 5},       {"add_long", 0, 300},        {"add_own_block", 0, 20000},
        {"taken_short", 1, 7},     {"taken_own_block", 1, 9000}, {"splice_other_heap", 2, 0},
        {"splice_one_heap", 3, 0},
    };
    struct CReset {
        ~CReset() { g_nGrepBlocksBeforeFailureForTest = -1; }
    } reset;
    for (const CCase& c : cases) {
        int failed = 0;  // runs that ran out of memory
        for (uint32_t seed = 1; seed <= 12; ++seed) {
            SCOPED_TRACE(testing::Message() << c.name << " seed " << seed);
            std::mt19937 rng(seed);
            CGrepData run;
            CGrepHeap other;
            CGrepResultLineArray array(&run.m_Heap);
            CGrepResultLineArray from(c.op == 2 ? &other : &run.m_Heap);
            std::vector<CModelLine> model, fromModel;
            std::vector<std::u16string> texts;  // kept alive for the model
            auto add = [&](CGrepResultLineArray& into, std::vector<CModelLine>& m, size_t n) {
                std::u16string t(n, u' ');
                for (char16_t& ch : t)
                    ch = char16_t(u'a' + rng() % 26);
                into.Add(u"/p", t.data(), uint32_t(n), m.size(), 0, true);
                m.push_back({u"/p", t, m.size(), 0, true, &into.m_Lines.back()});
            };
            for (uint32_t i = rng() % 40; i > 0; --i)
                add(array, model, 1 + rng() % (rng() % 4 == 0 ? 600 : 30));
            for (uint32_t i = 1 + rng() % 300; i > 0; --i)
                add(from, fromModel, 1 + rng() % (rng() % 4 == 0 ? 3000 : 30));
            std::u16string text(c.length, u'q');
            for (int64_t k = 0;; ++k) {
                ASSERT_LT(k, 1000);
                g_nGrepBlocksBeforeFailureForTest = k;
                auto step = [&]() {
                    if (c.op == 0) {
                        array.Add(u"/n", text.data(), uint32_t(text.size()), 99, 3, false);
                    } else if (c.op == 1) {
                        char16_t* room = array.LineUnits(text.size());
                        std::copy(text.begin(), text.end(), room);
                        array.AddTaken(u"/n", room, uint32_t(text.size()), 99, 3);
                    } else {
                        array.Splice(from);
                    }
                };
                const bool done = ov::CallCatchNoMemory(step);
                g_nGrepBlocksBeforeFailureForTest = -1;
                if (done) {
                    if (c.op <= 1) {
                        model.push_back({u"/n", text, 99, 3, false, &array.m_Lines.back()});
                    } else {
                        for (CModelLine line : fromModel) {
                            if (c.op == 2)
                                line.record = nullptr;
                            model.push_back(line);
                        }
                        fromModel.clear();
                    }
                }
                ExpectSame(array, model);
                ExpectSame(from, fromModel);
                ExpectBlocksHeld(run.m_Heap, {&array, &from});
                ExpectBlocksHeld(other, {&array, &from});
                if (HasFatalFailure())
                    return;
                if (done)
                    break;
                ++failed;
            }
            array.Clear();
            from.Clear();
            EXPECT_EQ(BlocksLive(run.m_Heap), run.m_Heap.KeptBlocks());
            EXPECT_EQ(BlocksLive(other), other.KeptBlocks());
        }
        EXPECT_EQ(failed == 0, c.op == 3) << c.name;  // only a splice in one heap takes no block
    }
}

TEST(GrepData, DateWindowEndsOneDayAfterTheLatestAndSaturates)
{
    const uint64_t most = std::numeric_limits<uint64_t>::max();
    struct CCase { const char* name; uint64_t earliest, latest, min, max; bool filter; };
    const CCase cases[] = {
        {"none", 0, 0, 0, most, false},
        {"earliest_only", 5, 0, 5, most, true},
        {"latest_plus_a_day", 0, 1000, 0, 1000 + GrepOneDay, true},
        {"latest_at_the_edge", 0, most - GrepOneDay, 0, most, true},
        {"latest_within_a_day_of_the_top", 0, most - GrepOneDay + 1, 0, most, true},
        {"latest_at_the_top", 0, most, 0, most, true},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CGrepData run;
        run.SetDateWindow(c.earliest, c.latest);
        EXPECT_EQ(run.m_nDateMin, c.min);
        EXPECT_EQ(run.m_nDateMax, c.max);
        EXPECT_EQ(run.m_bDateFilter, c.filter);
    }
}

TEST(GrepFailure, LineTexts)
{
    struct CCase { const char* name; ov::HRESULT status; uint32_t second; const char16_t* extra; const char* text; };
    const CCase cases[] = {
        {"system_status_without_text", ov::E_ACCESSDENIED, 0, nullptr, "/p: *** error 0x80070005 ***"},
        {"second_status", ov::E_ACCESSDENIED, 2, nullptr, "/p: *** error 0x80070005 *** / error 0x00000002"},
        {"extra_text_for_a_status_without_text", ov::E_FAIL, 0, u"why", "/p: *** why ***"},
        {"empty_extra_text", ov::E_FAIL, 0, u"", "/p: *** error 0x80004005 ***"},
        {"table_text", StatusGrepIgnored, 0, nullptr, "/p: *** Left out by the ignore list ***"},
        {"table_text_ignores_extra_without_placeholder", StatusGrepCannotOpen, 0, u"x",
         "/p: *** The file or folder cannot be opened ***"},
        {"placeholder_takes_the_extra_text", 0x2000000C, 0, u"Big5-HKSCS",
         "/p: *** The encoding guessed for the file (Big5-HKSCS) has no code page here; the file was skipped ***"},
        {"placeholder_without_extra_text", 0x2000000F, 0, nullptr,
         "/p: *** The find text cannot be written in the file\xE2\x80\x99s encoding (); the file was skipped ***"},
        {"second_status_from_the_table", StatusGrepCannotOpen, 0xA0000024u, nullptr,
         "/p: *** The file or folder cannot be opened *** / The file cannot be mapped into memory"},
        {"expression_status", ov::HRESULT(0xA0000040u), 0, nullptr, "/p: *** error 0xa0000040 ***"},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Narrow(GrepFailureText(u"/p", c.status, c.second, c.extra)), c.text);
    }
    CGrepData run;
    GrepAddFailureLine(run.m_Results, u"");
    EXPECT_EQ(run.m_Results.m_nCount, 0u);
    GrepAddFailureLine(run.m_Results, u"line");
    ASSERT_EQ(run.m_Results.m_nCount, 1u);
    const CGrepResultLine& line = run.m_Results.m_Lines.front();
    EXPECT_EQ(line.m_pszPath, nullptr);
    EXPECT_EQ(line.m_nLine, 0u);
    EXPECT_EQ(line.m_nCodePage, 0u);
    EXPECT_EQ(std::u16string(line.m_pszText), u"line");
}

// Every status of the failure-line table has its words in the built-in texts.
TEST(GrepFailure, EveryTableStatusHasWords)
{
    for (uint32_t status : {0x20000004u, 0x20000005u, 0x20000007u, 0x2000000Cu, 0x2000000Fu, 0x20000011u, 0xA0000021u,
                            0xA0000022u, 0xA0000023u, 0xA0000024u, 0xA0000025u, 0xA0000026u, 0xA0000030u}) {
        SCOPED_TRACE(status);
        const std::string text = Narrow(GrepFailureText(u"", ov::HRESULT(status), 0, u"X"));
        EXPECT_EQ(text.find("error 0x"), std::string::npos);
        EXPECT_NE(GrepStatusStringId(ov::HRESULT(status)), 0u);
    }
}
