// Stand-ins until lines are found by file position: every line of a range counts as lying
// in the current view (so a range is walked as one piece), and no position has a fast
// file offset.

#include "core/document/doc_core.h"

int64_t CDocCore::GetLogicalFromFilePosForMapView(int64_t /*first*/, int64_t end, uint64_t /*viewStart*/,
                                                  uint64_t viewEnd, uint64_t& nextPos)
{
    nextPos = viewEnd;
    return end;
}

int64_t CDocCore::GetDiskPosFast(CPointU /*pos*/)
{
    return -1;
}
