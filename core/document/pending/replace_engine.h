#pragma once
// Pieces of the replace engine the line edits use (stand-ins in replace_engine.cpp until
// that engine exists): one replacement of a replacement list, and a position kept
// relative to the end of the document across edits.

#include "core/document/doc_core.h"

#include <cstdint>

/// One replacement: the text between start and end becomes the new text (NUL-terminated;
/// length units).
struct CReplaceInfo {
    const char16_t* m_pText = nullptr;
    CPointU m_ptStart;
    CPointU m_ptEnd;
    int32_t m_nLength = 0;
};

/// Remembers a position relative to the end of the document (lines from the last line,
/// units from its line's end) and gives it back after later edits above it.
class CSaveBottomPos {
public:
    CSaveBottomPos(CDocCore* doc, CPointU pos);
    CPointU GetPos() const;

private:
    CDocCore* m_pDoc;
    int64_t m_nLinesFromBottom;
    int64_t m_nUnitsFromEnd;
};
