#pragma once
// The colouring tokenizer: scanners that follow the syntax state of a line (block comment,
// single- or double-quoted string, inside a tag, and the embedded kind) for the four
// colouring-attribute modes, one root per mode.
//
// The call contract (`PFN_SCAN_ATTR`, core/document/doc_core.h), shared by every root, every
// selection step and every loop instance:
// - doc: read for its find-in-files results flag (no block comment opens while it is set) and
//   the page's server-script kind;
// - p: the resume point in a NUL-terminated UTF-16 line (lower-cased when the configuration's
//   case class is 2); the scanners never read past the NUL;
// - state: the start attribute in force at p (bits 0 to 2 the kind, bit 3 carried, 0x10 block
//   comment, 0x20 double-quoted string, 0x40 single-quoted string, 0x80 inside a tag);
// - *runEnd: set to null on entry; on a transition the position where the run of the old
//   state ends (an opening delimiter's first unit, the unit after a closing delimiter);
// - lineEnd (optional): when a line comment runs to the end of the line, the line's NUL in
//   mode 1, the comment's first unit in the other modes;
// - config: the document's configuration and its derived delimiter sets.
// Result: null (no further change on this line), `ScanRestIsComment` (a line comment runs from
// here to the end of the line; state unchanged) or the resume point with state and *runEnd set.
//
// No scanner allocates, locks or fails. They read the delimiter sets, which change only in
// `PrepareScanKinds` (before any threaded scan) and when the configuration is loaded again.

#include "core/document/doc_core.h"

#include <cstdint>

class CConfigCore;

namespace ov {

/// The four roots.
const char16_t* ScanAttrModeDefault(const CDocCore* doc, const char16_t* p, uint8_t& state,
                                    const char16_t** runEnd, const char16_t** lineEnd, const CConfigCore* config);
const char16_t* ScanAttrMode1(const CDocCore* doc, const char16_t* p, uint8_t& state, const char16_t** runEnd,
                              const char16_t** lineEnd, const CConfigCore* config);
const char16_t* ScanAttrMode2(const CDocCore* doc, const char16_t* p, uint8_t& state, const char16_t** runEnd,
                              const char16_t** lineEnd, const CConfigCore* config);
const char16_t* ScanAttrMode3(const CDocCore* doc, const char16_t* p, uint8_t& state, const char16_t** runEnd,
                              const char16_t** lineEnd, const CConfigCore* config);

/// The tokenizer for a configuration: the four roots, its mode and the tokenizer-off flag.
/// One static record per (mode, off) pair, so the pointer stays valid.
const CCommentTokenizer* TokenizerFor(const CConfigCore* config);

/// Installs the tokenizer of the document's configuration and forgets the embedded kinds
/// filled for an earlier configuration (they are filled again before the next scan pass) and
/// the colouring state made from it (cached colour arrays, triple table, compiled items).
/// Called where a document takes its configuration and after the configuration is loaded again.
void InstallTokenizer(CDocCore* doc);

/// The configuration name that fills embedded kind 1 to 6 in mode 1 or 2 (kind 6 of mode 1
/// by the page's server-script kind); null when the kind is not filled by a loader.
const char16_t* EmbeddedKindName(uint8_t mode, uint8_t kind, uint8_t serverScriptKind);

/// Fills every embedded kind the document's mode can reach (modes 1 and 2 by fixed names,
/// Markdown by the document's list) through the host's configuration loader, once per
/// configuration load and under a lock. Every pass that scans lines on several threads calls
/// it first, on the thread that starts the pass; the scanners themselves never fill.
void PrepareScanKinds(CDocCore* doc);

/// While alive on a thread, scans on that thread may store the page's server-script kind:
/// the ordered comment-state pass and main-thread colouring open one; reader threads don't.
class CServerKindWriter {
public:
    CServerKindWriter();
    ~CServerKindWriter();
    CServerKindWriter(const CServerKindWriter&) = delete;
    CServerKindWriter& operator=(const CServerKindWriter&) = delete;
    /// True on a thread inside a writer scope.
    static bool Active();

private:
    bool m_bWas;
};

}  // namespace ov
