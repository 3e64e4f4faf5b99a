#pragma once
// The candidate-line pre-scan of the whole-document find loops: every member of a thread
// team takes blocks of lines and tests them with a cheap test that every matching line
// passes; the answer is the nearest passing line in the search direction, so the loop
// may skip every line before it.

#include "core/document/doc_core.h"

#include <cstdint>

namespace ov {
class CRegexPrefilter;
}

namespace ov::find_detail {

/// Where the lines live (the values the loops use for their storages). File: lines in the
/// temporary line file or in the source file, read through a context per member; Mem and
/// InPlace test only text held in memory (a line whose text is elsewhere is a candidate).
enum class ECandidateStorage : uint8_t { File = 4, Mem = 5, InPlace = 7 };
/// The line test: the find text ignoring case, with case, or a regular expression.
enum class ECandidateKind : uint8_t { NoCase = 0, Case = 1, Regex = 2 };


/// Asked on the calling thread while a pre-scan runs: true stops it (see
/// `CCandidateRequest::stop`).
using PFN_CANDIDATE_STOP = bool (*)(void* context);

/// What `FindCandidateLine` answers when its stop said true.
inline constexpr int64_t CandidateStopped = -3;

/// One pre-scan request (the lines first..last, both included).
struct CCandidateRequest {
    int64_t first = 0;
    int64_t last = -1;
    /// Plain kinds: the find text as the loop searches it (lower-cased for NoCase) and its
    /// length; regex kind: the pattern (NUL-terminated), compiled with flags for each member.
    const char16_t* find = u"";
    int64_t n = 0;
    /// NoCase: the upper-case form of the find text (as `wmemstr_ic` takes it).
    const char16_t* alt = nullptr;
    uint64_t flags = 0;
    /// Lower-case each line into the member's scratch before testing it.
    bool lower = false;
    /// Regex kind: the required-literal test of the find, in the form the tested text has
    /// (null: every line goes to the engine).
    const ov::CRegexPrefilter* prefilter = nullptr;
    /// Asked with stopContext on the calling thread when the call starts, after every
    /// `m_nCandidateCheck` lines it tests and, once it has no block left, every millisecond
    /// while the other members still test theirs (null: never). Once it answers true every
    /// member stops at its next check and the call answers `CandidateStopped`.
    PFN_CANDIDATE_STOP stop = nullptr;
    void* stopContext = nullptr;
};

using PFN_CANDIDATE = int64_t (*)(CDocCore& doc, const CCandidateRequest& request);

/// The members a call plans for under the document's tuning (1 ... 1024).
int CandidateMembers(const CFindTuning& tuning);

/// The instance for a storage, direction and kind (null: the storage is not offered).
PFN_CANDIDATE CandidateLineInstance(ECandidateStorage storage, bool forward, ECandidateKind kind);

/// Returns the nearest line of [first, last] in the direction that may hold a match
/// (forward the lowest, backward the highest), -1 when none may (or last < first), -2
/// when the test cannot be made (the pattern does not compile), `CandidateStopped` when the
/// request's stop said true.
template <ECandidateStorage TStorage, bool Forward, ECandidateKind TKind>
int64_t FindCandidateLine(CDocCore& doc, const CCandidateRequest& request);

/// Sets flags[i] to 1 when line request.first + i of [first, last] may hold a match of the
/// plain find text (NoCase when request.alt is given, else Case) by the test
/// `FindCandidateLine` makes over lines held in memory, else to 0. A line whose text is not
/// in memory is flagged. With members 2 or more the lines go to a thread team of that many
/// (at most) of the worker pool in blocks of `block` lines; the flags are all written when
/// it returns.
void FlagCandidateLines(CDocCore& doc, const CCandidateRequest& request, int64_t block, int members, uint8_t* flags);

}  // namespace ov::find_detail
