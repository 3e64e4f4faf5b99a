// CDocCore::SetAllFlags as a table: every selector changes only its bit of the lines in
// its range (end -1, first equal to end, an end past the document, a first below 0),
// at 262,143 and 262,144 lines (the serial and the parallel pass), with small and full
// records, on one thread and on fifteen; an unknown selector changes nothing.

#include "core/runtime/host/core_globals.h"
#include "tests/support/document/test_doc.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> Flags(CTestDoc& doc)
{
    std::vector<uint8_t> out(size_t(doc.GetLineCount()));
    for (int64_t i = 0; i < doc.GetLineCount(); ++i)
        out[size_t(i)] = doc.RecordAt(i)->m_byFlags;
    return out;
}

TEST(SetAllFlags, EverySelectorChangesOnlyItsBitInItsRange)
{
    struct CSelector {
        int selector;
        uint8_t clear, set;
    } selectors[] = {{1, LINE_FIND_MARK, 0}, {2, 0, LINE_HIDDEN}, {4, LINE_HIDDEN, 0}, {8, LINE_BOOKMARK, 0},
                     {3, 0, 0},          {0, 0, 0}};
    const int savedThreads = g_nMaxThread;
    for (const bool small : {false, true}) {
        for (const int64_t n : {int64_t(262143), int64_t(262144)}) {
            CTestDoc doc;
            doc.m_aLines.m_bSmall = small ? 1 : 0;
            doc.AppendLines(std::vector<std::u16string>(size_t(n)));
            ASSERT_EQ(doc.GetLineCount(), n);
            const struct {
                int64_t first, end;
            } ranges[] = {{0, -1}, {7, 7}, {n - 3, n + 10}, {-5, 20}, {1000, 200000}};
            for (const int threads : {1, 15}) {
                g_nMaxThread = threads;
                for (const CSelector& s : selectors) {
                    for (const auto& r : ranges) {
                        SCOPED_TRACE("small " + std::to_string(small) + " lines " + std::to_string(n) + " threads " +
                                     std::to_string(threads) + " selector " + std::to_string(s.selector) + " range " +
                                     std::to_string(r.first) + "," + std::to_string(r.end));
                        std::mt19937 rng(uint32_t(n + s.selector * 7 + threads));
                        for (int64_t i = 0; i < n; ++i)
                            doc.RecordAt(i)->m_byFlags = uint8_t(rng());
                        std::vector<uint8_t> want = Flags(doc);
                        const int64_t last = r.end == -1 ? n : std::min(r.end, n);
                        for (int64_t i = std::max<int64_t>(r.first, 0); i < last; ++i)
                            want[size_t(i)] = uint8_t((want[size_t(i)] & ~s.clear) | s.set);
                        doc.SetAllFlags(s.selector, r.first, r.end);
                        ASSERT_EQ(Flags(doc), want);
                    }
                }
            }
        }
    }
    g_nMaxThread = savedThreads;
}

}  // namespace
