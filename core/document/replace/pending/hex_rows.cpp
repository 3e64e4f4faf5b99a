// Stand-in until the wide-file driver's multi-line workers exist: a multi-line find in a
// document shown as hexadecimal (code page 65540) answers "not implemented" (0x80004001),
// never success, and changes nothing.

#include "core/document/replace/st_mem/collect_multiline.h"

#define OV_WIDE_MULTI_LINE_NOT_BUILT(name)                                 \
    ov::HRESULT name(CDocCore*, CThreadReplaceData*, CThreadUniqueData*) \
    {                                                                      \
        return ov::E_NOTIMPL;                                              \
    }

OV_WIDE_MULTI_LINE_NOT_BUILT(WideMultiLineFindNext)
OV_WIDE_MULTI_LINE_NOT_BUILT(WideMultiLineFindPrev)
OV_WIDE_MULTI_LINE_NOT_BUILT(WideMultiLineCollect)
OV_WIDE_MULTI_LINE_NOT_BUILT(WideMultiLineFindNextRanged)
OV_WIDE_MULTI_LINE_NOT_BUILT(WideMultiLineFindPrevRanged)
OV_WIDE_MULTI_LINE_NOT_BUILT(WideMultiLineCollectRanged)
OV_WIDE_MULTI_LINE_NOT_BUILT(WideMultiLineFindNextMatchCase)
OV_WIDE_MULTI_LINE_NOT_BUILT(WideMultiLineFindPrevMatchCase)
OV_WIDE_MULTI_LINE_NOT_BUILT(WideMultiLineCollectMatchCase)
OV_WIDE_MULTI_LINE_NOT_BUILT(WideMultiLineFindNextMatchCaseRanged)
OV_WIDE_MULTI_LINE_NOT_BUILT(WideMultiLineFindPrevMatchCaseRanged)
OV_WIDE_MULTI_LINE_NOT_BUILT(WideMultiLineCollectMatchCaseRanged)
