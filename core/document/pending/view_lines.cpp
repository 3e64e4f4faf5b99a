// Stand-in until view lines are laid out: while every line is one view line there is
// nothing to recalculate.

#include "core/document/doc_core.h"

void CDocCore::SetViewLines(int64_t /*first*/, int64_t /*end*/, int64_t /*hint*/, bool /*flag*/) {}
