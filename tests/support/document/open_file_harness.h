#pragma once
// Plays the document object's open of a file until that object exists: empties the
// document, makes and publishes the read request (a stop asked before the start takes
// effect at once), calls a read driver and repeats it at most twice when it asks for a
// serial retry. Also a small heap-store driver double for the tests of the source file.

#include "tests/support/document/test_doc.h"

#include "core/document/read/thread_read_data.h"

#include <cstdint>
#include <mutex>

class COpenFileHarness {
public:
    /// A read driver: the byte count of the range read, or -1.
    using PFN_DRIVER = int64_t (*)(CTestDoc& doc, CThreadReadData& data, void* context);

    explicit COpenFileHarness(CTestDoc& doc) : m_doc(doc) {}

    /// Opens path into the document through driver; its result, or -1 when no request
    /// could be made (no memory, a path of 32,768 units or more).
    int64_t OpenFile(const char16_t* path, uint32_t codePage, int64_t start, int64_t end, PFN_DRIVER driver,
                     void* context = nullptr);
    /// Stops the running read, or the next one when none runs. Any thread.
    void RequestStopReading();
    /// Bytes read and in the range of the running read (0 and 0 when none runs). Any thread.
    void GetReadProgress(uint64_t& read, uint64_t& total);

    int m_nDriverCalls = 0;
    int64_t m_nReadStart = 0;
    int64_t m_nReadEnd = -1;

private:
    CTestDoc& m_doc;
    std::mutex m_mutex;
    CThreadReadData* m_pRunning = nullptr;
    bool m_bStopPending = false;
};

/// What the heap-store driver double does: the text store it reports to the source file
/// at the end, and the code page asked for.
struct CHeapDriverOptions {
    uint8_t m_nTextStore = 0;
};

/// Reads a byte-encoded file through the source file's first buffer and refills into
/// held lines (bytes widened to UTF-16, LF ends), obeying a stop request after each
/// buffer, then ends the read on the source file. context: a CHeapDriverOptions or null.
int64_t ReadLinesToHeap(CTestDoc& doc, CThreadReadData& data, void* context);
