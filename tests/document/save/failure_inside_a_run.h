#pragma once
// The check the same-encoding and wide writers share: a write failing inside a run of
// untouched source bytes ends the walk at once.

#include "core/document/save/my_file_write.h"
#include "tests/support/document/test_doc.h"
#include "tests/support/document/test_files.h"
#include "tests/support/document/write_faults.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <string>

/// Opens a writer on a new file (64-byte buffer; with parallel, chunks of 256 bytes on the
/// workers) and makes a write inside a run fail (the second buffered call, which writes the
/// run's middle straight from the source window, or the third parallel chunk); write(writer)
/// walks the lines of a source of sourceSize bytes into it. The walk answers false, the
/// writer keeps the failure, the failing call was made and, of the calls that start after a
/// parallel worker's failure is known to the run, one at most (the other worker may be past
/// its check then); less than the source reaches the file.
template <class TWrite>
void ExpectAFailureInsideARunStopsTheWalk(bool parallel, size_t sourceSize, TWrite&& write)
{
    CTempTestFile out("");
    CMyFileWrite writer;
    writer.SetBufferBytes(64);
    writer.SetParallelBytes(parallel ? 1 : CMyFileWrite::DefaultParallelBytes, 256);
    ASSERT_EQ(writer.Open(out.Path(), true, false), 0);
    CWriteFaultInjector faults;
    faults.FailAt(parallel ? EWriteCall::Pwritev : EWriteCall::Pwrite, parallel ? 3 : 2, ENOSPC);
    std::atomic<uint32_t> afterFailure{0};
    faults.Observe([&](EWriteCall kind) {
        if ((kind == EWriteCall::Pwrite || kind == EWriteCall::Pwritev) && writer.ParallelRunFailed())
            ++afterFailure;
    });
    EXPECT_FALSE(write(writer));
    EXPECT_TRUE(ov::Failed(writer.m_hr));
    const uint32_t calls = faults.Calls(EWriteCall::Pwrite) + faults.Calls(EWriteCall::Pwritev);
    EXPECT_EQ(writer.Close(), -1);
    // How many calls the other worker makes before the failing one reports is up to the
    // scheduler.
    EXPECT_GE(calls, parallel ? 3u : 2u);
    if (!parallel) {
        EXPECT_EQ(calls, 2u);
    }
    EXPECT_LE(afterFailure.load(), 1u);
    EXPECT_LT(ReadAll(out.m_path).size(), sourceSize);
}
