#pragma once
// The large-file index's newline and record scanners: the sampler state, the word-at-a-time
// (SWAR) kernels, and the two kernel hooks the kernel selection fills at start.

#include <cstdint>

namespace ov {

/// Newline sampler state the caller keeps between calls of a newline scanner.
struct CFastViewNewlinesState {
    uint64_t m_nLines;       ///< line breaks counted so far, over all calls
    uint64_t m_nNextSample;  ///< the count at which the next sample is due (starts at 256)
    uint32_t m_nKinds;       ///< kinds seen, ORed: 1 CR LF, 2 lone LF, 4 lone CR
};

/// Record scanner state: as the newline state plus the quoting state of separated values.
struct CFastViewRecordsState {
    uint64_t m_nLines;
    uint64_t m_nNextSample;
    uint32_t m_nKinds;
    int32_t m_nQuotedBreaks;  ///< line breaks met inside the current quoted field
    uint8_t m_bInQuotes;      ///< 0 or 1
};

/// Newline scanner: (bytes, length in bytes, file offset of the bytes, bytes per unit (1 or 2),
/// big-endian, state, sample array, sample capacity) -> samples written in this call.
/// A break is an LF or a CR not directly followed by an LF within the buffer; each break adds
/// 1 to the line counter, and when the counter reaches the next-sample value the file offset
/// after the break is sampled (if room) and the next-sample value rises by 256.
using PfnFastViewScanNewlines = uint32_t (*)(const uint8_t* data, uint32_t len, uint64_t base,
    uint8_t unitBytes, bool bigEndian, CFastViewNewlinesState* state, uint64_t* samples,
    uint32_t capacity);

/// Record scanner: as the newline scanner, with a quote character toggling the in-quotes state
/// and a limit of line breaks a quoted field may hold.
using PfnFastViewScanRecords = uint32_t (*)(const uint8_t* data, uint32_t len, uint64_t base,
    uint8_t unitBytes, bool bigEndian, uint8_t quote, int quotedBreakLimit,
    CFastViewRecordsState* state, uint64_t* samples, uint32_t capacity);

/// Word-at-a-time newline scanner for 1-byte, UTF-16 LE and UTF-16 BE text.
uint32_t FastViewScanNewlinesSwar(const uint8_t* data, uint32_t len, uint64_t base,
    uint8_t unitBytes, bool bigEndian, CFastViewNewlinesState* state, uint64_t* samples,
    uint32_t capacity);

/// Word-at-a-time record scanner (same contract as the newline scanner plus quoting).
uint32_t FastViewScanRecordsSwar(const uint8_t* data, uint32_t len, uint64_t base,
    uint8_t unitBytes, bool bigEndian, uint8_t quote, int quotedBreakLimit,
    CFastViewRecordsState* state, uint64_t* samples, uint32_t capacity);

/// Installs the scanners the large-file index uses from now on; null selects the SWAR kernel
/// for that role. Called by the kernel selection before any index is built.
void SetFastViewScanKernels(PfnFastViewScanNewlines newlines, PfnFastViewScanRecords records);

/// The installed scanners (the SWAR kernels until SetFastViewScanKernels runs).
PfnFastViewScanNewlines FastViewNewlinesKernel();
PfnFastViewScanRecords FastViewRecordsKernel();

} // namespace ov
