#pragma once
// The find-flag word as hosts (scripts, settings, the find bar) name it: every `ovFind...`
// constant in the low half, every `ovExFind...` constant shifted up by 32 in the high half,
// the two-bit expression engine field among them. The values are the engine's own
// (core/search/find_flags.h); this header pins each name to the bit number hosts rely on, so
// no engine change can move a bit a stored setting or a script refers to.

#include "core/search/find_flags.h"

#include <cstdint>

namespace ov::FindFlag {

/// The bit number of each name in the 64-bit word.
enum EBit : int {
    Next = 0,
    ReplaceCase = 1,
    ReplaceEscSeq = 2,
    ReplaceSelOnly = 3,
    ReplaceQuiet = 5,
    ReplaceOnlyWord = 6,
    Around = 7,
    ReplaceRegExp = 8,
    LogicalOr = 10,  // in files: Recursive
    FileNamesOnly = 11,
    Continue = 12,
    KeepPrevious = 13,
    RemoveLast = 14,   // in files: ReplaceIgnoreFiles
    ReplaceOpenDoc = 15,  // in files: FileLineTruncated
    MatchDotNL = 16,
    SaveHistory = 18,
    Count = 19,
    Bookmark = 20,
    SelectAll = 21,
    WholeString = 22,
    FileLineAndMatched = 23,
    Output = 24,
    LineOnly = 25,
    Extract = 27,
    OpenDirect = 28,
    ReplaceEmbeddedNL = 29,
    Negative = 30,
    FileAndLine = 31,
    // The high half: the `ovExFind` constants plus 32.
    ExSeparateCRLF = 32,
    ExRegexEngine = 33,  // two bits: 1 Boost, 2 Onigmo, 3 Onigmo with Perl syntax
    ExInsertColumn = 36,
    ExMatchNL = 37,
    ExCrOnly = 38,
    ExLfOnly = 39,
    ExCrLf = 40,
    ExNLOthers = 41,
    ExBookmarkedOnly = 42,
    ExUnbookmarkedOnly = 43,
    ExNumberRange = 44,
    ExOutputEncoding = 45,
    ExFuzzy = 48,
    ExCountFrequency = 51,
    ExMulti = 52,
    ExLinkFile = 53,
    ExNoOverlap = 54,
    ExLookaround = 55,
    ExBOL = 57,
    ExEOL = 58,
};

/// The word with bit b alone.
constexpr uint64_t Of(EBit b)
{
    return uint64_t(1) << int(b);
}
/// The value of the engine field.
constexpr uint64_t Engine(uint64_t value)
{
    return value << int(ExRegexEngine);
}

// Each name of the word at its bit.
static_assert(ovFindPrevious == 0 && ovFindNext == Of(Next));
static_assert(ovFindReplaceCase == Of(ReplaceCase) && ovFindReplaceEscSeq == Of(ReplaceEscSeq));
static_assert(ovFindReplaceSelOnly == Of(ReplaceSelOnly) && ovFindReplaceQuiet == Of(ReplaceQuiet));
static_assert(ovFindReplaceOnlyWord == Of(ReplaceOnlyWord) && ovFindAround == Of(Around));
static_assert(ovFindReplaceRegExp == Of(ReplaceRegExp));
static_assert(ovFindLogicalOr == Of(LogicalOr) && ovFindRecursive == Of(LogicalOr));
static_assert(ovFindFileNamesOnly == Of(FileNamesOnly) && ovFindContinue == Of(Continue));
static_assert(ovFindKeepPrevious == Of(KeepPrevious));
static_assert(ovFindRemoveLast == Of(RemoveLast) && ovFindReplaceIgnoreFiles == Of(RemoveLast));
static_assert(ovFindReplaceOpenDoc == Of(ReplaceOpenDoc) && ovFindFileLineTruncated == Of(ReplaceOpenDoc));
static_assert(ovFindMatchDotNL == Of(MatchDotNL) && ovFindSaveHistory == Of(SaveHistory));
static_assert(ovFindCount == Of(Count) && ovFindBookmark == Of(Bookmark) && ovFindSelectAll == Of(SelectAll));
static_assert(ovFindWholeString == Of(WholeString) && ovFindFileLineAndMatched == Of(FileLineAndMatched));
static_assert(ovFindOutput == Of(Output) && ovFindLineOnly == Of(LineOnly) && ovFindExtract == Of(Extract));
static_assert(ovFindOpenDirect == Of(OpenDirect) && ovFindReplaceEmbeddedNL == Of(ReplaceEmbeddedNL));
static_assert(ovFindNegative == Of(Negative) && ovFindFileAndLine == Of(FileAndLine));
static_assert(ovExFindSeparateCRLF == Of(ExSeparateCRLF));
static_assert(RegexEngineShift == int(ExRegexEngine) && RegexEngineMask == Engine(3));
static_assert(ovExFindRegexBoost == Engine(1) && ovExFindRegexOnigmo == Engine(2) &&
              ovExFindRegexOnigmoPerl == Engine(3));
static_assert(ovExFindInsertColumn == Of(ExInsertColumn) && ovExFindMatchNL == Of(ExMatchNL));
static_assert(ovExFindCrOnly == Of(ExCrOnly) && ovExFindLfOnly == Of(ExLfOnly) && ovExFindCrLf == Of(ExCrLf));
static_assert(ovExFindNLOthers == Of(ExNLOthers));
static_assert(ovExFindBookmarkedOnly == Of(ExBookmarkedOnly) && ovExFindUnbookmarkedOnly == Of(ExUnbookmarkedOnly));
static_assert(ovExFindNumberRange == Of(ExNumberRange) && ovExFindOutputEncoding == Of(ExOutputEncoding));
static_assert(ovExFindFuzzy == Of(ExFuzzy) && ovExFindCountFrequency == Of(ExCountFrequency));
static_assert(ovExFindMulti == Of(ExMulti) && ovExFindLinkFile == Of(ExLinkFile));
static_assert(ovExFindNoOverlap == Of(ExNoOverlap) && ovExFindLookaround == Of(ExLookaround));
static_assert(ovExFindBOL == Of(ExBOL) && ovExFindEOL == Of(ExEOL));

}  // namespace ov::FindFlag
