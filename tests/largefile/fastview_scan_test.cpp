// Newline and record samplers of the large-file index: the vector newline scanners of the
// kernel selection against the word-at-a-time one, and the sampling rules.

#include "core/largefile/fastview_scan.h"
#include "core/runtime/kernels/avx2/avx2_kernels.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/runtime/kernels/sse2/sse2_kernels.h"
#include "tests/runtime/kernels/kernel_test_util.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ov::CFastViewNewlinesState;
using ov::test::CGuardedBuffer;

// Pairs each scanner with a name for the failure trace, so a test states its expected result once
// and holds the word-at-a-time and the vector scanners to it.
auto NewlineKernels()
{
    return ov::test::Variants<ov::PfnFastViewScanNewlines>(ov::FastViewScanNewlinesSwar,
        OV_VECTOR_KERNEL(sse2, FastViewScanNewlines), OV_VECTOR_KERNEL(avx2, FastViewScanNewlines));
}

const uint8_t* Bytes(const char* p)
{
    return reinterpret_cast<const uint8_t*>(p);
}

TEST(FastViewScanNewlines, SamplesTheLineAfterTheDueBreak)
{
    const std::string text = "a\nb\r\nc\rd";
    for (const auto& k : NewlineKernels()) {
        SCOPED_TRACE(k.name);
        CGuardedBuffer<char> buf(text.data(), text.size());
        // The fields are the lines counted so far, the line count at which the next sample is due,
        // and a mask of the break kinds met. Here the second break is due.
        CFastViewNewlinesState st{0, 2, 0};
        uint64_t samples[4] = {};
        EXPECT_EQ(k.fn(Bytes(buf.data()), uint32_t(text.size()), 1000, 1, false, &st, samples, 4), 1u);
        EXPECT_EQ(st.m_nLines, 3u);
        // The second break is the CR LF at offsets 3 and 4, counted once, so the next line starts
        // at offset 5, and the base of 1000 is added.
        EXPECT_EQ(samples[0], 1005u);
        EXPECT_EQ(st.m_nNextSample, 258u);
        // One bit for each break kind: the text has a lone LF, a CR LF and a lone CR, which alone
        // gives 4.
        EXPECT_EQ(st.m_nKinds, 7u);
    }
}

TEST(FastViewScanNewlines, CrAsLastByteIsALoneCrAndCapacityLimitsSamples)
{
    for (const auto& k : NewlineKernels()) {
        SCOPED_TRACE(k.name);
        std::string text(40, 'x');
        text.back() = '\r';
        CGuardedBuffer<char> buf(text.data(), text.size());
        CFastViewNewlinesState st{0, 1, 0};
        // With a capacity of 0 the samples pointer may be null: the due break is still counted,
        // but nothing is stored or returned.
        EXPECT_EQ(k.fn(Bytes(buf.data()), uint32_t(text.size()), 0, 1, false, &st, nullptr, 0), 0u);
        EXPECT_EQ(st.m_nLines, 1u);
        EXPECT_EQ(st.m_nNextSample, 257u);  // raised although there was no room
        EXPECT_EQ(st.m_nKinds, 4u);
    }
}

TEST(FastViewScanNewlines, Utf16UnitsOfBothByteOrders)
{
    // LE: "a\r\nb\n" ; BE: the same, bytes swapped; 0x0A0D-like mixes are not breaks.
    const uint8_t le[] = {'a', 0, 0x0D, 0, 0x0A, 0, 'b', 0, 0x0A, 0, 0x0A, 0x0D};
    const uint8_t be[] = {0, 'a', 0, 0x0D, 0, 0x0A, 0, 'b', 0, 0x0A, 0x0D, 0x0A};
    for (const auto& k : NewlineKernels()) {
        SCOPED_TRACE(k.name);
        CFastViewNewlinesState st{0, 2, 0};
        uint64_t s[2] = {};
        EXPECT_EQ(k.fn(le, sizeof le, 0, 2, false, &st, s, 2), 1u);
        EXPECT_EQ(st.m_nLines, 2u);
        // Samples are byte offsets, not unit indexes: the second break is the unit at bytes 8 and
        // 9, so the next line starts at 10.
        EXPECT_EQ(s[0], 10u);
        EXPECT_EQ(st.m_nKinds, 3u);
        st = {0, 2, 0};
        EXPECT_EQ(k.fn(be, sizeof be, 0, 2, true, &st, s, 2), 1u);
        EXPECT_EQ(st.m_nLines, 2u);
        EXPECT_EQ(s[0], 10u);
    }
}

TEST(FastViewScanNewlines, VectorMatchesSwarOnRandomTexts)
{
    std::mt19937 rng(7);
    for (size_t len = 0; len <= 257; ++len) {
        for (size_t off = 0; off < 32; off += 5) {
            // Odd lengths get text dense with breaks, even ones mostly letters. The byte 0x8A is
            // LF with the top bit set, so a comparison that drops that bit would count a false
            // break.
            const std::string text = ov::test::RandomBytes(rng, len + off, len % 2 ? "ab\r\n" : "abcdefghijklmno\r\n\x8a");
            CGuardedBuffer<char> buf(text.data(), text.size());
            // The sample falls due 1 to 8 breaks into the scan, counted from a start of 5 lines,
            // so a scanner that ignores the incoming count differs.
            const uint64_t next = 1 + rng() % 8;
            CFastViewNewlinesState exp{5, 5 + next, 0};
            uint64_t expS[8] = {}, gotS[8] = {};
            const uint32_t cap = rng() % 3;
            const uint32_t n = ov::FastViewScanNewlinesSwar(Bytes(buf.data() + off), uint32_t(len), 64, 1, false, &exp, expS, cap);
            for (const auto& k : NewlineKernels()) {
                CFastViewNewlinesState st{5, 5 + next, 0};
                ASSERT_EQ(k.fn(Bytes(buf.data() + off), uint32_t(len), 64, 1, false, &st, gotS, cap), n) << k.name << " len " << len;
                ASSERT_EQ(st.m_nLines, exp.m_nLines) << k.name << " len " << len;
                ASSERT_EQ(st.m_nNextSample, exp.m_nNextSample);
                ASSERT_EQ(st.m_nKinds, exp.m_nKinds) << k.name << " len " << len << " off " << off;
                // The kernels share gotS and it is not cleared between them, so slots from n on
                // may hold an earlier kernel's values.
                for (uint32_t i = 0; i < n; ++i)
                    ASSERT_EQ(gotS[i], expS[i]);
            }
        }
    }
}

// Break counts over many lines: one sample per 256 lines, at the start of the line.
TEST(FastViewScanNewlines, OneSamplePer256Lines)
{
    std::string text;
    for (int i = 0; i < 1000; ++i)
        text += std::string(size_t(i % 7), 'x') + (i % 3 ? "\n" : "\r\n");
    // Entry k is the offset just after break k, with entry 0 for the text's start. Looking for LF
    // is enough, as each CR here is followed by one.
    std::vector<uint64_t> lineStarts{0};
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n')
            lineStarts.push_back(i + 1);
    for (const auto& k : NewlineKernels()) {
        SCOPED_TRACE(k.name);
        CFastViewNewlinesState st{0, 256, 0};
        uint64_t s[8] = {};
        // Samples fall due at breaks 256, 512 and 768; the next would be at 1024, past the 1000 in
        // the text.
        ASSERT_EQ(k.fn(Bytes(text.data()), uint32_t(text.size()), 0, 1, false, &st, s, 8), 3u);
        EXPECT_EQ(s[0], lineStarts[256]);
        EXPECT_EQ(s[1], lineStarts[512]);
        EXPECT_EQ(s[2], lineStarts[768]);
        EXPECT_EQ(st.m_nLines, 1000u);
        EXPECT_EQ(st.m_nKinds, 3u);
    }
}

TEST(FastViewScanRecords, QuotedBreaksUpToTheLimit)
{
    const std::string text = "a,\"x\ny\"\nb,\"p\nq\nr\ns\"\nc\n";
    ov::CFastViewRecordsState st{0, 1, 0, 0, 0};
    uint64_t s[4] = {};
    const uint32_t n = ov::FastViewScanRecordsSwar(Bytes(text.data()), uint32_t(text.size()), 0, 1,
                                                   false, '"', 2, &st, s, 4);
    // Record 1 ends after y"; record 2 takes two quoted breaks and the third ends it anyway;
    // the quote after s then opens a field that swallows the last two breaks.
    EXPECT_EQ(n, 1u);
    // The break at offset 4 is inside quotes, so record 1 ends at the one at offset 7.
    EXPECT_EQ(s[0], 8u);
    EXPECT_EQ(st.m_nLines, 2u);
    EXPECT_EQ(st.m_bInQuotes, 1);
    // The breaks at offsets 19 and 21 reach the limit of 2 without passing it, so the field is
    // still open at the end.
    EXPECT_EQ(st.m_nQuotedBreaks, 2);
}

TEST(FastViewScanKernels, SelectionInstallsVectorNewlinesAndSwarRecords)
{
    ov::SetVectorKernels();
    EXPECT_EQ(ov::FastViewRecordsKernel(), &ov::FastViewScanRecordsSwar);
#if defined(__x86_64__)
    if (ov::KernelSelection() == ov::EKernelSelection::Avx2) {
        EXPECT_EQ(ov::FastViewNewlinesKernel(), &ov::avx2::FastViewScanNewlines);
    }
#endif
    // Null stands for no vector kernel: the getter then returns the word-at-a-time scanner.
    ov::SetFastViewScanKernels(nullptr, nullptr);
    EXPECT_EQ(ov::FastViewNewlinesKernel(), &ov::FastViewScanNewlinesSwar);
    // Puts the selected kernels back, so later tests in the process do not run on the fallback.
    ov::SetVectorKernels();
}

} // namespace
