// Stand-in until comment states exist: a line's comment state stays as it is.

#include "core/document/doc_core.h"

void CStrLine::ReCalcComment(CDocCore* /*doc*/, uint8_t& /*state*/) {}
