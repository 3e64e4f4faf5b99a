// Stand-ins until the outline builder recalculates folds: no node hides a line, nothing is
// a node, and fold states are neither saved nor applied.

#include "core/document/doc_core.h"

void CDocCore::ReCalcOutlineLoop(bool /*outline*/, bool /*wrap*/, bool /*compare*/) {}

bool CDocCore::OutlineExpandLine(int64_t /*line*/, int /*mode*/, bool /*notify*/)
{
    return false;
}

void CDocCore::GetOutlineRange(int64_t /*first*/, int64_t /*last*/, std::vector<uint8_t>& /*bytes*/) const {}

void CDocCore::CollapseArray(int64_t /*first*/, const std::vector<uint8_t>& /*bytes*/, bool /*notify*/) const {}

int CDocCore::OutlineLineType(int64_t /*line*/) const
{
    return 0;
}
