#pragma once
// CViewData: the view state of one pane (caret, selection, multi-selection, search range,
// cells) that the view core reads and writes; the pane object holds it.

#include "core/document/doc_core.h"
#include "core/runtime/lines/sel.h"

#include <cstdint>
#include <vector>

/// A window size in characters.
struct tagSIZEU {
    int32_t cx = 80;
    int64_t cy = 24;
};

/// Selection-type word of GetSelTypeCore and SetSelTypeCore.
enum : unsigned {
    ovModeNone = 0,
    ovModeStream = 1,
    ovModeLine = 2,
    ovModeBox = 3,
    ovModeMask = 0x0F,
    ovModeKeyboard = 0x10,
    ovModeSelected = 0x20,
    ovModeKeep = 0x40,
    ovModeMulti = 0x80,
};

/// The state of one pane. Members without a role here belong to the pane object.
struct CViewData {
    /// The multi-selection, bottom-most first; null when there is none (owned).
    std::vector<CSel>* m_pSelArray = nullptr;
    /// The multi-selection saved as the search range (owned).
    std::vector<CSel>* m_pSearchSelArray = nullptr;
    CPointU m_ptViewCaret;
    CPointU m_ptLogicalCaret;
    CPointU m_ptSelStart;  ///< the anchor
    CPointU m_ptSelEnd;    ///< the moving end; the caret normally sits here
    CPointU m_ptWordStart, m_ptWordEnd;
    CPointU m_ptScroll;  ///< x first visible column, y first visible view line
    CPointU m_ptBracket1{0, -1}, m_ptBracket2{0, -1};
    CPointU m_ptPane1{0, -1}, m_ptPane2{0, -1}, m_ptPane3{0, -1};
    CPointU m_ptSearchStart{0, -1};  ///< line -1: no search range
    CPointU m_ptSearchEnd;
    CPointU m_ptPane4{0, -1};
    CPointU m_ptCellAnchor;  ///< x column, y line
    CPointU m_ptCell;        ///< x column, y line; line -1: no current cell
    int64_t m_nLineSelView1 = 0;
    int64_t m_nLineSelView2 = 0;
    int32_t m_nSelColFirst = -1;  ///< -1: no column selection
    int32_t m_nSelColLast = -1;
    int32_t m_nColSelEnded = -1;
    int32_t m_nRememberedX = -1;
    int32_t m_nRememberedCellX = -1;
    int32_t m_iCurSel = -1;  ///< storage index of the current selection; -1 none
    int64_t m_nPane5 = 0;
    uint8_t m_bCellEdit = 0;
    uint8_t m_nSelMode = 0;  ///< 0 normal, 1 keyboard selection, 2 keep
    uint8_t m_bSel = 0;
    uint8_t m_bBox = 0;
    uint8_t m_bLine = 0;
    uint8_t m_bWordSel = 0;
    uint8_t m_bKeepColumnTyping = 0;
    uint8_t m_bClearOnType = 0;
    uint8_t m_bCaretRowEnd = 0;
    uint8_t m_bColSelHeadings = 0;
    uint8_t m_bSearchBox = 0;
    uint8_t m_bSearchCells = 0;
    uint8_t m_bSeparateCrLf = 0;
    tagSIZEU m_sizeWindow;
};
