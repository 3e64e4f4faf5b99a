#pragma once
// The find flags: one 64-bit word whose low half holds the constants scripts see as
// `ovFind...` and whose high half holds the `ovExFind...` constants shifted up by 32.

#include <cstdint>

namespace ov::detail {
constexpr uint64_t FindBit(int bit)
{
    return uint64_t(1) << bit;
}
}  // namespace ov::detail

// Low half: the script-visible `ovFind` constants.
inline constexpr uint64_t ovFindPrevious = 0;
inline constexpr uint64_t ovFindNext = ov::detail::FindBit(0);
inline constexpr uint64_t ovFindReplaceCase = ov::detail::FindBit(1);
inline constexpr uint64_t ovFindReplaceEscSeq = ov::detail::FindBit(2);
inline constexpr uint64_t ovFindReplaceSelOnly = ov::detail::FindBit(3);
inline constexpr uint64_t ovFindReplaceQuiet = ov::detail::FindBit(5);
inline constexpr uint64_t ovFindReplaceOnlyWord = ov::detail::FindBit(6);
inline constexpr uint64_t ovFindAround = ov::detail::FindBit(7);
inline constexpr uint64_t ovFindReplaceRegExp = ov::detail::FindBit(8);
/// Bit 10: in a document combine filter conditions with OR; in files walk subfolders.
inline constexpr uint64_t ovFindLogicalOr = ov::detail::FindBit(10);
inline constexpr uint64_t ovFindRecursive = ov::detail::FindBit(10);
inline constexpr uint64_t ovFindFileNamesOnly = ov::detail::FindBit(11);
inline constexpr uint64_t ovFindContinue = ov::detail::FindBit(12);
inline constexpr uint64_t ovFindKeepPrevious = ov::detail::FindBit(13);
/// Bit 14: in a document drop the last filter; in files skip the ignored files.
inline constexpr uint64_t ovFindRemoveLast = ov::detail::FindBit(14);
inline constexpr uint64_t ovFindReplaceIgnoreFiles = ov::detail::FindBit(14);
/// Bit 15: in a document open the replaced documents; in files truncate the output lines.
inline constexpr uint64_t ovFindReplaceOpenDoc = ov::detail::FindBit(15);
inline constexpr uint64_t ovFindFileLineTruncated = ov::detail::FindBit(15);
inline constexpr uint64_t ovFindMatchDotNL = ov::detail::FindBit(16);
inline constexpr uint64_t ovFindSaveHistory = ov::detail::FindBit(18);
inline constexpr uint64_t ovFindCount = ov::detail::FindBit(19);
inline constexpr uint64_t ovFindBookmark = ov::detail::FindBit(20);
inline constexpr uint64_t ovFindSelectAll = ov::detail::FindBit(21);
inline constexpr uint64_t ovFindWholeString = ov::detail::FindBit(22);
inline constexpr uint64_t ovFindFileLineAndMatched = ov::detail::FindBit(23);
inline constexpr uint64_t ovFindOutput = ov::detail::FindBit(24);
inline constexpr uint64_t ovFindLineOnly = ov::detail::FindBit(25);
inline constexpr uint64_t ovFindExtract = ov::detail::FindBit(27);
inline constexpr uint64_t ovFindOpenDirect = ov::detail::FindBit(28);
inline constexpr uint64_t ovFindReplaceEmbeddedNL = ov::detail::FindBit(29);
inline constexpr uint64_t ovFindNegative = ov::detail::FindBit(30);
inline constexpr uint64_t ovFindFileAndLine = ov::detail::FindBit(31);

// High half: the `ovExFind` constants, shifted up by 32.
inline constexpr uint64_t ovExFindSeparateCRLF = ov::detail::FindBit(32);
/// The two-bit regular-expression engine field (bits 33-34) and its values.
inline constexpr int RegexEngineShift = 33;
inline constexpr uint64_t RegexEngineMask = uint64_t(3) << RegexEngineShift;
inline constexpr uint64_t ovExFindRegexBoost = uint64_t(1) << RegexEngineShift;
inline constexpr uint64_t ovExFindRegexOnigmo = uint64_t(2) << RegexEngineShift;
inline constexpr uint64_t ovExFindRegexOnigmoPerl = uint64_t(3) << RegexEngineShift;
inline constexpr uint64_t ovExFindInsertColumn = ov::detail::FindBit(36);
inline constexpr uint64_t ovExFindMatchNL = ov::detail::FindBit(37);
inline constexpr uint64_t ovExFindCrOnly = ov::detail::FindBit(38);
inline constexpr uint64_t ovExFindLfOnly = ov::detail::FindBit(39);
inline constexpr uint64_t ovExFindCrLf = ov::detail::FindBit(40);
inline constexpr uint64_t ovExFindNLOthers = ov::detail::FindBit(41);
inline constexpr uint64_t ovExFindBookmarkedOnly = ov::detail::FindBit(42);
inline constexpr uint64_t ovExFindUnbookmarkedOnly = ov::detail::FindBit(43);
inline constexpr uint64_t ovExFindNumberRange = ov::detail::FindBit(44);
inline constexpr uint64_t ovExFindOutputEncoding = ov::detail::FindBit(45);
/// Filter conditions: a line that matches starts (46) or ends (47) a shown block.
inline constexpr uint64_t ovExFilterBegin = ov::detail::FindBit(46);
inline constexpr uint64_t ovExFilterEnd = ov::detail::FindBit(47);
inline constexpr uint64_t ovExFindFuzzy = ov::detail::FindBit(48);
inline constexpr uint64_t ovExFindCountFrequency = ov::detail::FindBit(51);
inline constexpr uint64_t ovExFindMulti = ov::detail::FindBit(52);
inline constexpr uint64_t ovExFindLinkFile = ov::detail::FindBit(53);
inline constexpr uint64_t ovExFindNoOverlap = ov::detail::FindBit(54);
inline constexpr uint64_t ovExFindLookaround = ov::detail::FindBit(55);
inline constexpr uint64_t ovExFindBOL = ov::detail::FindBit(57);
inline constexpr uint64_t ovExFindEOL = ov::detail::FindBit(58);
/// "^" and "$" match only at the ends of the text (no script name).
inline constexpr uint64_t ovFindSingleLine = ov::detail::FindBit(59);

// Bits without a script name, set by the document's own commands.
/// The line filter's pass (keep or hide lines); wins over every other collect action.
inline constexpr uint64_t FindFilterPass = ov::detail::FindBit(28);
/// Give every line with a match the found mark (line flag 0x40).
inline constexpr uint64_t FindMarkFound = ov::detail::FindBit(50);
/// The same bit in a replace step of the view: the search range is kept while the match is
/// looked for, as with `ovFindReplaceSelOnly`.
inline constexpr uint64_t FindKeepSearchRange = ov::detail::FindBit(50);
/// Matches may cross line ends and a replacement record is collected per match.
inline constexpr uint64_t FindCollectRecords = ov::detail::FindBit(56);
/// Incremental find: the no-overlap find does not retry past an empty match at its start,
/// and a backward expression find sets no backward limit. A replace step of the view
/// reports nothing (more) found as quietly as with `ovFindReplaceQuiet`.
inline constexpr uint64_t FindFlagIncremental = ov::detail::FindBit(17);
/// Run the expression over a lower-cased copy of the line (and of the selection's lines
/// when the view compares the selection with the find).
inline constexpr uint64_t FindLowerCaseText = ov::detail::FindBit(61);
/// Add next occurrence: the found match joins the multi-selection.
inline constexpr uint64_t FindFlagAddOccurrence = ov::detail::FindBit(62);
/// Add next occurrence, first try: the selection stays while the caret moves to the match.
inline constexpr uint64_t FindFlagAddOccurrenceFirst = ov::detail::FindBit(63);

/// Any of these makes a search go forward.
inline constexpr uint64_t FindForwardMask = ovFindNext | ovFindBookmark | ovFindSelectAll | ovFindExtract;
/// The line-end bits (29 or 32): CR, LF and CR LF are told apart.
inline constexpr uint64_t FindSeparateLineEnds = ovFindReplaceEmbeddedNL | ovExFindSeparateCRLF;
