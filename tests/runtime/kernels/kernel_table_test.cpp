// The kernel table: every slot filled (from process start on), the shared slots, repeated
// selection, and the environment switch that forces the scalar table.

#include "core/runtime/kernels/kernel_table.h"

#include "core/largefile/fastview_scan.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/kernels/avx2/avx2_kernels.h"
#include "core/runtime/kernels/scalar/scalar_kernels.h"
#include "core/runtime/kernels/sse2/sse2_kernels.h"
#include "tests/runtime/kernels/kernel_test_util.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// One kernel pointer of the table as a name and an address. The address is held as void* because
// the slots have many different function types; in this form they fit one vector and compare with
// ==. The name appears in the failure messages.
struct CSlot {
    const char* name;
    void* value;
};

// Turns the slot's name into its text and reads the global pointer of that name. The leading ::
// picks the global slot, not a kernel of the same name in one of the ov namespaces.
#define OV_SLOT(name) CSlot{#name, reinterpret_cast<void*>(::name)}

// Reads the pointers at the moment of the call, so the result is a snapshot that a later selection
// does not change. Two snapshots list the slots in the same order, which lets the tests compare
// them index by index.
std::vector<CSlot> Slots()
{
    return {
    OV_SLOT(MakeCapitalize), OV_SLOT(MakeUpperFast), OV_SLOT(BlendSc), OV_SLOT(MakeLowerFast),
    OV_SLOT(FillSc), OV_SLOT(OrFont), OV_SLOT(MakeLowerParallelW), OV_SLOT(NextChar80OrAbove),
    OV_SLOT(NextCrLfA), OV_SLOT(NextCrLfNullA), OV_SLOT(NextCrLfNullW), OV_SLOT(NextCrLfNullW_BE),
    OV_SLOT(NextCrLfW), OV_SLOT(NextCrLfW_BE), OV_SLOT(ReplaceAllNullW), OV_SLOT(ReplaceControlChars),
    OV_SLOT(Utf16ToUtf8_unbound), OV_SLOT(Utf8ToUtf16Len), OV_SLOT(Utf8ToUtf16_fast),
    OV_SLOT(Utf8ToUtf16_ReplaceNull), OV_SLOT(Utf8Utf32Len), OV_SLOT(Utf8Utf32Len_parallel),
    OV_SLOT(memchr_fast), OV_SLOT(memcpySwap), OV_SLOT(memcpySwap_parallel), OV_SLOT(memrchr2X),
    OV_SLOT(memset_parallel), OV_SLOT(wmemchr_fast), OV_SLOT(wmemrchr2X), OV_SLOT(FindCombining),
    OV_SLOT(FindCombiningTab), OV_SLOT(memchr2), OV_SLOT(memchr1str1), OV_SLOT(wmemchr2),
    OV_SLOT(wmemchr1str1), OV_SLOT(wmemstr), OV_SLOT(wmemstr_ic), OV_SLOT(wmemstr_bool),
    OV_SLOT(wmemstr_bool_ic), OV_SLOT(CountCharW), OV_SLOT(MatchMask2W), OV_SLOT(AdjustSepPosSimple), OV_SLOT(SkipStrCountW),
    OV_SLOT(ReplaceAllStrW), OV_SLOT(CountCharA), OV_SLOT(CountCharQuotedA), OV_SLOT(memstr_sbcs),
    OV_SLOT(memstr_sbcs_ic), OV_SLOT(memstr_dbcs), OV_SLOT(memstr_dbcs_ic), OV_SLOT(memstr_lf_sbcs),
    OV_SLOT(memstr_lf_dbcs), OV_SLOT(wmemstr_lf), OV_SLOT(memstr_lf_ic_sbcs), OV_SLOT(memstr_lf_ic_dbcs),
    OV_SLOT(wmemstr_lf_ic), OV_SLOT(CountStrW), OV_SLOT(CountStrW_ic), OV_SLOT(CountStr8),
    OV_SLOT(CountStr8_ic), OV_SLOT(wmemchr_times), OV_SLOT(NextOutsideRange), OV_SLOT(memcpy_parallel),
    OV_SLOT(memmove_parallel), OV_SLOT(CheckCrLfTypeA), OV_SLOT(CountNLA), OV_SLOT(CountNLW),
    OV_SLOT(CountLinesCheckMax_parallel), OV_SLOT(CountLinesCheckMax), OV_SLOT(CheckNullCrLfTypeW),
    OV_SLOT(CheckNullCrLfTypeW_BE), OV_SLOT(CheckNullCrLfTypeA), OV_SLOT(CheckNullCrLfTypeUtf8A), OV_SLOT(Utf16Utf32Len),
    OV_SLOT(GetOneColumnPosAdjust_TN), OV_SLOT(GetOneColumnPosAdjust_TAD), OV_SLOT(GetOneColumnPos_TN),
    OV_SLOT(GetOneColumnPos_TAD), OV_SLOT(ReadNextZone), OV_SLOT(ReadNextZoneNormal), OV_SLOT(CheckUtf8),
    OV_SLOT(CheckUtf8_parallel), OV_SLOT(WideCharToMultiByteBinary), OV_SLOT(WideCharToMultiByteAsciiSafe),
    OV_SLOT(Utf16ToUtf8Len), OV_SLOT(MakeLowerFastU8), OV_SLOT(MakeUpperFastU8),
    OV_SLOT(sha256_DontCareByteOrder), OV_SLOT(Fnv1a64), OV_SLOT(SortLineStrW), OV_SLOT(SortLineStr8F), OV_SLOT(SortLineInt),
    OV_SLOT(SortLineDbl), OV_SLOT(SortLineIPv4), OV_SLOT(SortLineIPv6), OV_SLOT(SortLineHash),
    };
}

#undef OV_SLOT

// Runs the selection with OV_KERNELS set to value (null: unset), then restores the default.
void SelectWith(const char* value)
{
    // The last argument of setenv makes it replace a value that is already set, so calls in a row
    // with "scalar" and "sse2" each take effect.
    if (value)
        setenv("OV_KERNELS", value, 1);
    else
        unsetenv("OV_KERNELS");
    // Must follow the change of the environment, because the selection depends on the variable's
    // value at this call. It stores into process-wide pointers, so the effect outlasts the calling
    // test until the next selection.
    ov::SetVectorKernels();
}

// Keeps the caller's OV_KERNELS across a test that changes it. Without this, a run started with a
// forced table would continue on another table after the first test here.
class KernelTableTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The text is copied into a string because the pointer from getenv may become invalid once
        // setenv or unsetenv runs.
        const char* env = std::getenv("OV_KERNELS");
        m_sSaved = env ? env : "";
        m_bHadEnv = env != nullptr;
    }
    // Runs after a failed ASSERT too, so a test that stops early still leaves the table that
    // belongs to the original environment.
    void TearDown() override { SelectWith(m_bHadEnv ? m_sSaved.c_str() : nullptr); }

    std::string m_sSaved;
    bool m_bHadEnv = false;
};

TEST_F(KernelTableTest, EverySlotFilledInBothSelections)
{
    // The cast gives the null entry the type const char*. A bare nullptr has a type of its own,
    // and the list would have no common element type.
    for (const char* sel : {"scalar", "sse2", static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(sel ? sel : "default");
        SelectWith(sel);
        const auto slots = Slots();
        // A list of the wrong length ends the test here. The null checks below go on after a
        // failure, so one run names each empty slot.
        ASSERT_EQ(slots.size(), 96u);
        for (const auto& s : slots)
            EXPECT_NE(s.value, nullptr) << s.name;
    }
}

// Checks slots that hold one kernel under two names, and slots that stay scalar in the default
// selection too.
TEST_F(KernelTableTest, SharedSlotsAndDistinctCounters)
{
    SelectWith(nullptr);
    EXPECT_EQ(::memstr_dbcs, ::memstr_sbcs);
    EXPECT_EQ(::memstr_dbcs_ic, ::memstr_sbcs_ic);
    EXPECT_EQ(::memstr_lf_dbcs, ::memstr_lf_sbcs);
    EXPECT_EQ(::memstr_lf_ic_dbcs, ::memstr_lf_ic_sbcs);
    EXPECT_EQ(::MakeLowerParallelW, &ov::scalar::MakeLowerFast);
    EXPECT_EQ(::CountLinesCheckMax, &ov::scalar::CountLinesCheckMaxType);
    EXPECT_EQ(::CountLinesCheckMax_parallel, &ov::scalar::CountLinesCheckMax_parallel);
#if defined(__x86_64__)
    // Asks which table was chosen, so the block is skipped on a processor without AVX2 and does
    // not fail there.
    if (ov::KernelSelection() == ov::EKernelSelection::Avx2) {
        EXPECT_EQ(::MakeLowerFast, &ov::avx2::MakeLowerFast);
        EXPECT_EQ(::memstr_dbcs, &ov::avx2::memstr_sbcs);
    }
#endif
    // Holds a non-ASCII capital and a character outside the 16-bit range, which takes two units.
    // The two kernels only have to agree with each other; no particular lower-case result is
    // expected.
    const std::u16string text = u"Hello \u00c9T\u00c9 World Of Text \U00010400";
    std::u16string a(text.size(), 0), b(text.size(), 0);
    ::MakeLowerFast(text.data(), a.data(), long(text.size()));
    ::MakeLowerParallelW(text.data(), b.data(), long(text.size()));
    EXPECT_EQ(a, b);
}

TEST_F(KernelTableTest, RepeatedSelectionStoresTheSameValues)
{
    SelectWith(nullptr);
    const auto first = Slots();
    // This kernel is read through a function and is no entry of Slots(), so it is compared
    // separately.
    const auto fastView = ov::FastViewNewlinesKernel();
    SelectWith(nullptr);
    const auto second = Slots();
    for (size_t i = 0; i < first.size(); ++i)
        EXPECT_EQ(first[i].value, second[i].value) << first[i].name;
    EXPECT_EQ(ov::FastViewNewlinesKernel(), fastView);
}

TEST_F(KernelTableTest, EnvironmentForcesTheScalarTable)
{
    SelectWith("scalar");
    EXPECT_EQ(ov::KernelSelection(), ov::EKernelSelection::Scalar);
    EXPECT_EQ(::NextCrLfA, &ov::scalar::NextCrLfA);
    EXPECT_EQ(::sha256_DontCareByteOrder, &ov::scalar::sha256_DontCareByteOrder);
    EXPECT_EQ(ov::FastViewNewlinesKernel(), &ov::FastViewScanNewlinesSwar);
#if defined(__x86_64__)
    SelectWith("sse2");
    EXPECT_EQ(ov::KernelSelection(), ov::EKernelSelection::Sse2);
    EXPECT_EQ(::NextCrLfA, &ov::sse2::NextCrLfA);
    EXPECT_EQ(::NextCrLfW_BE, &ov::scalar::NextCrLfW_BE);  // no vector kernel for this slot
    SelectWith(nullptr);
    // Asks the processor itself, not the table. If the selection wrongly stayed on SSE2, a check
    // of KernelSelection() would skip this block, while this one makes it fail.
    if (ov::test::HasAvx2()) {
        EXPECT_EQ(ov::KernelSelection(), ov::EKernelSelection::Avx2);
        EXPECT_EQ(::CountCharA, &ov::avx2::CountCharA);
        // Slots where 32-byte steps gained nothing keep the SSE2 kernel.
        EXPECT_EQ(::wmemchr_fast, &ov::sse2::wmemchr_fast);
    }
#endif
}

// Runs in a fresh process that has made no selection: every slot already holds the kernel
// the scalar setter stores, so a converting slot and the host start work. Exits 0 when all
// agree, else prints the first slot that differs and exits 1.
void UseTableBeforeAnySelection()
{
    const auto before = Slots();
    const char* bytes = "h\xc3\xa9";
    // Three bytes give two units: 'h' stays as it is, and C3 A9 becomes (3 << 6) | 0x29 = 0xE9.
    char16_t wide[3] = {};
    if (::Utf8ToUtf16_fast(bytes, 3, wide, 3) != 2 || wide[1] != u'\u00e9') {
        std::fprintf(stderr, "converting slot gave a wrong result\n");
        std::exit(1);
    }
    InitBasicHost();
    ov::SetScalarKernels();
    const auto after = Slots();
    for (size_t i = 0; i < before.size(); ++i) {
        if (before[i].value != after[i].value) {
            std::fprintf(stderr, "slot %s differs from its scalar kernel\n", before[i].name);
            std::exit(1);
        }
    }
    std::exit(0);
}

// The child must exit with 0 and leave stderr empty, so a message from any of its checks fails the
// test as well as its exit code does.
TEST(KernelTableDeathTest, SlotsHoldTheScalarKernelsBeforeAnySelection)
{
    // "threadsafe" starts the child as a new process, so no earlier test's selection is seen.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(UseTableBeforeAnySelection(), testing::ExitedWithCode(0), testing::IsEmpty());
}

} // namespace
