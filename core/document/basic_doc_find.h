#pragma once
// The engine calls of the document's find and replace commands with their arguments named:
// one pass of the replace engine (`CDocCore::ReplaceString`) as a find (operation kind 7) or
// as a replace (kind 3), and one search of the find dispatcher over the whole document or
// inside one zone. The commands fill these records and run them, so that they read as
// their steps; the document object runs the engine passes through `RunEnginePass`.

#include "core/document/basic_doc.h"
#include "core/document/find/find_setup.h"
#include "core/runtime/platform/no_memory.h"
#include "core/runtime/platform/status.h"
#include "core/search/find_buffers.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ov::find_commands {

/// The status of a find-like command that found nothing.
inline constexpr HRESULT NothingFound = 1;

/// Runs fn under an out-of-memory scope: its status, or 0x8007000E when memory ran out.
template <class TFn>
HRESULT Guarded(TFn&& fn)
{
    HRESULT status = 0;
    auto run = [&] { status = fn(); };
    if (!CallCatchNoMemory(run))
        return E_OUTOFMEMORY;
    return status;
}

/// Two units that may be the same character to a find of a plain pattern (case folded
/// unless caseSensitive): equal, the same ASCII letter in either case, or, folded, either
/// of them not ASCII (folding beyond ASCII is the find's to judge).
bool MayMatchUnit(char16_t doc, char16_t find, bool caseSensitive);

/// Whether a match of a plain pattern whose first line is `head` (not empty) may start on
/// the line of this record: the line ends with head, or holds a CR or LF of its own (a
/// line break inside the line, which a search may also take for one of the pattern's), or
/// has no line end of its own before the last line (its text then runs on into the next),
/// or its text is not in memory.
bool MayStartOn(const CStrLine& rec, bool lastLine, const std::u16string& head, bool caseSensitive);

/// Whether every position of range lies in doc: its start on a line, its end on a line
/// or at the start of the line after the last, the start not after the end; the same for
/// each of its selections.
bool RangeInDocument(CDocCore& doc, const CBasicDoc::CReplaceRange& range);

/// Whether an expression's replacement makes a line break: a backslash followed by n or r,
/// an escaped backslash taking the character after it along (so "\\n" is a backslash and
/// an n).
bool TemplateBreaksLines(const std::u16string& replace);

/// The refusal of a replacement while a filter hides lines, 0 when it may go on: under the
/// filter limit nothing that adds or removes lines (a find text over line ends, a
/// replacement with a line break) is replaced (0xA000008A); without it a find text over line
/// ends is still refused, since its matches may span hidden lines whose text the
/// replacement would take out unseen (0xA000008B).
HRESULT FilterRefusesReplacement(CBasicDoc& doc, bool spansLines, bool breaksLines);

/// The same rule for a batch of items, each taken by its own flags: a plain find text with
/// a CR or LF, or an expression that matches over line ends, spans lines; a replacement
/// with a CR or LF, or an expression's template making one, breaks lines.
HRESULT FilterRefusesBatch(CBasicDoc& doc, const std::vector<CBasicDoc::CMultiItem>& items);

}  // namespace ov::find_commands

/// Operation kinds of the replace engine that the commands use.
enum class EEnginePass : uint8_t { Replace = 3, Find = 7 };

/// One pass of the replace engine over the whole document, a range, a box, cells or
/// selections. The outputs (count, lines, first match) are filled by the run.
struct CEnginePass {
    CEnginePass(EEnginePass kind, const CFindSetup& setup, uint64_t flags)
        : m_kind(kind), m_setup(setup), m_nFlags(flags), m_nLineBreaks(setup.m_nLines)
    {
    }

    EEnginePass m_kind;
    const CFindSetup& m_setup;
    uint64_t m_nFlags;
    /// The selections worked in (null: none).
    std::vector<CSel*>* m_pSels = nullptr;
    /// The replacement of a replace pass (empty for a find).
    std::u16string m_strReplace;
    /// The range of the pass; (0, 0) and (0, 0) is the whole document. The engine moves the
    /// end as it edits inside a range.
    CPointU m_ptStart{0, 0};
    CPointU m_ptEnd{0, 0};
    bool m_bBox = false;
    /// Cell corners (column, line) of a cell range.
    bool m_bCells = false;
    CPointU m_ptCellTop{0, 0};
    CPointU m_ptCellBottom{0, 0};
    int32_t m_nLineBreaks;
    /// Select all: one new selection per match (owned by the caller afterwards).
    std::vector<CSel*>* m_pSelOut = nullptr;
    /// The extraction job the pass writes its matches into (null: none).
    CExtractInfo* m_pJob = nullptr;
    /// Report only the first match, into the two found positions.
    bool m_bFindFirst = false;
    CPointU m_ptFoundStart{-1, -1};
    CPointU m_ptFoundEnd{-1, -1};
    /// Outputs: matches (or replacements, or marked lines) and the lines that hold them.
    int64_t m_nCount = 0;
    long m_nLines = 0;

    /// Works the pass in range: its box, its cells or its two positions, and with withSels
    /// its selections (pointers kept in sels, which must outlive the run).
    void SetRange(CBasicDoc::CReplaceRange& range, bool withSels, std::vector<CSel*>& sels);
    /// Runs the pass on doc: the engine's status.
    ov::HRESULT RunOn(CDocCore& doc);
};

/// The find-only pass (operation kind 7).
struct CFindPass : CEnginePass {
    CFindPass(const CFindSetup& setup, uint64_t flags) : CEnginePass(EEnginePass::Find, setup, flags) {}
};

/// The replace pass (operation kind 3).
struct CReplacePass : CEnginePass {
    CReplacePass(const CFindSetup& setup, uint64_t flags, const std::u16string& replace)
        : CEnginePass(EEnginePass::Replace, setup, flags)
    {
        m_strReplace = replace;
    }
};

/// One search of the find dispatcher from a position: over the whole document, or bounded
/// by a zone (its start and end, a box or a stream). The match, and the replacement text the
/// template makes of it, are filled by the run.
struct CLogicalSearch {
    CLogicalSearch(const CFindSetup& setup, const std::u16string& pattern, uint64_t flags)
        : m_setup(setup), m_pattern(pattern), m_nFlags(flags)
    {
    }

    const CFindSetup& m_setup;
    /// The pattern as the search compares it (the setup's, line breaks possibly unified).
    const std::u16string& m_pattern;
    uint64_t m_nFlags;
    /// The replacement template (null: none).
    const char16_t* m_pszTemplate = nullptr;
    /// Skip an empty match right at the start (the retry of a zone search).
    bool m_bSkipFirst = false;
    /// The start is not at the beginning of a line for the expression.
    bool m_bNotAtLineStart = false;
    /// Matches counted so far (the progress of the search).
    int64_t m_nProgress = 0;
    /// Outputs: the match and the replacement made of it.
    CPointU m_ptFoundStart{0, 0};
    CPointU m_ptFoundEnd{0, 0};
    std::u16string m_strReplaced;
    /// The searches of one search object (a command's run of them) share the find buffers'
    /// room until it goes.
    ov::CFindBuffersHold m_buffers;

    /// The next match from `from` in the whole document.
    ov::HRESULT InDocument(CDocCore& doc, CPointU from);
    /// The next match from `from` inside [zoneStart, zoneEnd] (box: a box selection).
    ov::HRESULT InZone(CDocCore& doc, CPointU from, CPointU zoneStart, CPointU zoneEnd, bool box);
};
