#pragma once
// The collect tree of a plain find text that spans lines (match modes 0 and 1): the pieces
// of the find text compared with consecutive lines (the end of the first, whole middle
// lines, the start of the last), for the first match forward or backward, counting with
// bookmarks and found marks, and replacement records; a find text of one line feed takes
// the fast workers that test only line ends. Documents shown as hexadecimal (code page
// 65540) go to the wide-file driver's workers.

#include "core/document/find/thread_unique_data.h"
#include "core/document/replace/replace_records.h"

#include <string_view>

/// Cuts `find` at its line breaks (CR LF, a lone CR, LF) into `out`: one piece per line of
/// the find text, each NUL-terminated in `out.m_strCopy`, its break kind 0 (CR LF), 1 (CR)
/// or 2 (LF), the last piece kind 0. Answers the number of breaks.
int32_t SplitFindLines(std::u16string_view find, CFindLines& out);

/// The entries of the tree (whole-line and ranged requests), the driver's workers of the
/// multi-line rows: (document, request, thread record, subset unused) -> 0, 0x80004004
/// cancelled, 0x80004001 replacement records in code page 65540 (or what the wide-file
/// worker answers), 0x80070057 a request without pieces.
ov::HRESULT MultiLineCollectNoCase(CDocCore* doc, CThreadReplaceData* data, CThreadUniqueData* thread, uint64_t);
ov::HRESULT MultiLineCollectNoCaseRanged(CDocCore* doc, CThreadReplaceData* data, CThreadUniqueData* thread,
                                         uint64_t);
ov::HRESULT MultiLineCollectMatchCase(CDocCore* doc, CThreadReplaceData* data, CThreadUniqueData* thread, uint64_t);
ov::HRESULT MultiLineCollectMatchCaseRanged(CDocCore* doc, CThreadReplaceData* data, CThreadUniqueData* thread,
                                            uint64_t);

/// The wide-file driver's multi-line workers that serve a document in code page 65540
/// (its lines searched in the hexadecimal text they show): first match forward and
/// backward, and collect, whole-line and ranged, ignoring case and matching case.
ov::HRESULT WideMultiLineFindNext(CDocCore* doc, CThreadReplaceData* data, CThreadUniqueData* thread);
ov::HRESULT WideMultiLineFindPrev(CDocCore* doc, CThreadReplaceData* data, CThreadUniqueData* thread);
ov::HRESULT WideMultiLineCollect(CDocCore* doc, CThreadReplaceData* data, CThreadUniqueData* thread);
ov::HRESULT WideMultiLineFindNextRanged(CDocCore* doc, CThreadReplaceData* data, CThreadUniqueData* thread);
ov::HRESULT WideMultiLineFindPrevRanged(CDocCore* doc, CThreadReplaceData* data, CThreadUniqueData* thread);
ov::HRESULT WideMultiLineCollectRanged(CDocCore* doc, CThreadReplaceData* data, CThreadUniqueData* thread);
ov::HRESULT WideMultiLineFindNextMatchCase(CDocCore* doc, CThreadReplaceData* data, CThreadUniqueData* thread);
ov::HRESULT WideMultiLineFindPrevMatchCase(CDocCore* doc, CThreadReplaceData* data, CThreadUniqueData* thread);
ov::HRESULT WideMultiLineCollectMatchCase(CDocCore* doc, CThreadReplaceData* data, CThreadUniqueData* thread);
ov::HRESULT WideMultiLineFindNextMatchCaseRanged(CDocCore* doc, CThreadReplaceData* data, CThreadUniqueData* thread);
ov::HRESULT WideMultiLineFindPrevMatchCaseRanged(CDocCore* doc, CThreadReplaceData* data, CThreadUniqueData* thread);
ov::HRESULT WideMultiLineCollectMatchCaseRanged(CDocCore* doc, CThreadReplaceData* data, CThreadUniqueData* thread);
