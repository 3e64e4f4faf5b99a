#pragma once
// Views of a file as find in files searches them: where a view's searched text ends and the
// next view begins, so that no match and no number is split or lost between views, and the
// bytes of a view converted to UTF-16; whether a find text survives a code page.

#include <cstdint>

namespace ov {
class CMultiByteInfo;
}

/// Views are cut only when their searched length reaches this many bytes (half the default
/// view of 128 MiB); shorter views are searched whole. UTF-16 text counts half as many units.
inline constexpr int64_t GrepCutFromBytes = 0x4000000;

/// Cuts a view of UTF-16 text for the plain, fuzzy and bulk scans (searched: its length in
/// units, in and out) and answers where the next view begins. Below the threshold (cutFrom
/// units, half of GrepCutFromBytes by default) nothing is cut and the answer is searched.
/// Otherwise the searched length ends at the last line end at or after cutFrom (the CR of a
/// CR LF); the next view begins there, or, when the find text holds line ends, findBreaks
/// line ends before it (never before cutFrom). Without a line end in that half the text is
/// searched whole and the next view begins findLength - 1 + findBreaks units before its end,
/// before the last place a match can start. A match that starts at or after the answer is
/// left to the next view.
int64_t GrepCutViewW(const char16_t* text, int64_t& searched, int32_t findLength, int32_t findBreaks,
                     int64_t cutFrom = GrepCutFromBytes / 2);
/// The same for bytes.
int64_t GrepCutViewA(const char* text, int64_t& searched, int32_t findLength, int32_t findBreaks,
                     int64_t cutFrom = GrepCutFromBytes);

/// Where the number-range, expression and replace scans cut a view without a line end in its
/// second half: this many units (UTF-16) or bytes.
inline constexpr int64_t GrepFixedCut = 0x4000000;

/// Cuts a view for the number-range, expression and replace scans: the searched length ends
/// at the last line end at or after cutFrom; the next view begins there, or findBreaks line
/// ends before it (never before cutFrom). Without a line end in that half the cut lies at
/// fixedCut (when the view is longer), moved back before the run of digits, separators and
/// address characters it would split (at most to cutFrom or half of fixedCut, whichever is
/// less), so that no number is read short; the next view begins at the cut.
int64_t GrepCutViewAtLineW(const char16_t* text, int64_t& searched, int32_t findBreaks,
                           int64_t cutFrom = GrepCutFromBytes / 2, int64_t fixedCut = GrepFixedCut);
int64_t GrepCutViewAtLineA(const char* text, int64_t& searched, int32_t findBreaks,
                           int64_t cutFrom = GrepCutFromBytes, int64_t fixedCut = GrepFixedCut);

/// The n bytes converted to UTF-16 into out (capacity units): through the converter's
/// single-byte table when it has one (one unit per byte), else the code-page converter.
/// The units written; 0 when they do not convert or n is 0.
int64_t GrepBytesToUtf16(uint32_t codePage, const char* bytes, int64_t n, char16_t* out, int64_t capacity,
                         const ov::CMultiByteInfo& converter);

/// True when the n units of text convert to the code page and back unchanged (a find text
/// that cannot be written in a file's code page cannot match in it).
bool CodePageRoundTrips(uint32_t codePage, const char16_t* text, int64_t n, const ov::CMultiByteInfo& converter);
