// Sorting by the selected columns, the view side: the sort keys from the column selection
// or the caret's column, the range from the cells, the multi-selection, a box or a plain
// selection (or the whole document), the locale, the document's sort and duplicate engine,
// and the selection, the caret and the multi-selection put back over the sorted rows.

#include "core/document/history/history_checkpoint.h"
#include "core/document/sort/sort_doc.h"
#include "core/runtime/host/locale/number_locale.h"
#include "core/runtime/platform/no_memory.h"
#include "core/view/view_core.h"

#include <algorithm>
#include <memory>
#include <optional>

using namespace ov::sortdoc;

namespace {

constexpr ov::HRESULT E_NO_SELECTION = static_cast<ov::HRESULT>(0xA0000012u);
constexpr ov::HRESULT E_OUTSIDE_RESTRICT = static_cast<ov::HRESULT>(0xA0000019u);
/// The longest locale name a sort takes, in UTF-16 units.
constexpr size_t MaxLocaleName = 84;

/// Where the range of a sort came from.
enum class ESortRange { Document, Cells, Multi, Plain, Box };

bool IsDuplicateKind(uint32_t word) { return (word & ovRemoveDuplicates) != 0; }
bool IsQuiet(uint32_t word) { return (word & SortDuplicateQuiet) == SortDuplicateQuiet; }

size_t LocaleLength(const char16_t* locale)
{
    size_t n = 0;
    while (locale[n] && n <= MaxLocaleName)
        ++n;
    return n;
}

}  // namespace

bool CViewCore::MakeSortSelInfo(uint32_t kind, uint32_t flags, bool byColumns, std::vector<CSortInfo>& keys) const
{
    const CViewData& d = *m_pData;
    const CDocCore& doc = *m_pDoc;
    if (doc.m_bFastView || doc.IsReading() || doc.IsFilterApplied() || doc.m_pMarkdown ||
        (d.m_bSel && !SelInsideRestrict()))
        return false;
    const bool csv = doc.m_nCsvMode != 0;
    const bool duplicates = kind == ovRemoveDuplicates;
    if (csv && !duplicates && d.m_nSelColFirst < 0) {
        // No column selection: the caret's column at the selection's top.
        CPointU top = d.m_ptLogicalCaret;
        if (d.m_bSel && HasSels()) {
            const CSel& s = Sels()->back();
            top = std::min(SelStart(s), SelEnd(s), PosLess);
        } else if (d.m_bSel) {
            top = std::min(d.m_ptSelStart, d.m_ptSelEnd, PosLess);
        }
        const int32_t column = GetCurrentColumnLogical(top, nullptr, false);
        if (column < 0)
            flags &= ~ovSortUnquoteCells;
        keys.push_back({column, kind | flags});
        return true;
    }
    // The column selection keeps the order the columns were picked in: the keys run from
    // the left one to the right one either way.
    int32_t first = -1, last = -1;
    if (csv && d.m_nSelColFirst >= 0) {
        first = d.m_nSelColFirst;
        last = d.m_nSelColLast;
        if (last >= 0 && last < first)
            std::swap(first, last);
    }
    uint32_t word = kind | flags;
    if (duplicates) {
        word = byColumns ? kind | ovSortInspectSelOnly : kind;
        if (!byColumns)
            first = last = -1;
    } else if ((flags & ovSortRemoveEmpty) && last >= 0) {
        first = last = -1;
    }
    if (first < 0)
        word &= ~ovSortUnquoteCells;
    keys.push_back({first, word});
    for (int32_t column = first + 1; first >= 0 && column <= last; ++column)
        keys.push_back({column, word});
    return true;
}

int CViewCore::SortColumnCore(IViewCoreHooks& hooks, const std::vector<CSortInfo>* keys, int64_t* count, int mode,
                              const char16_t* locale, const char16_t* options, uint32_t option)
{
    CViewData& d = *m_pData;
    CDocCore& doc = *m_pDoc;
    // Every argument is checked before the view or the document changes.
    if (!keys || keys->empty() || mode < 0 || mode > 2)
        return E_SORT_BAD_ARG;
    for (const CSortInfo& key : *keys) {
        if (doc.m_nCsvMode == 0 && key.m_nColumn != -1)
            return E_SORT_BAD_ARG;
        if (key.m_nColumn < 0 && (key.m_dwFlags & ovSortUnquoteCells))
            return E_SORT_BAD_ARG;
    }
    // A longer name would sort by another locale, or by one that does not exist.
    if (locale && LocaleLength(locale) > MaxLocaleName)
        return E_SORT_BAD_ARG;
    if (mode != 0 && d.m_bSel && !SelInsideRestrict())
        return E_OUTSIDE_RESTRICT;

    const uint32_t head = (*keys)[0].m_dwFlags;
    const bool duplicates = IsDuplicateKind(head);
    const bool quiet = IsQuiet(head);
    const bool cellMode = InCellSelMode();
    const int32_t selColFirst = d.m_nSelColFirst;
    doc.GetEditState().m_bNewUndoGroup = true;
    // A sort that changes nothing takes its record back and keeps what Redo offers.
    CHistoryCheckpoint checkpoint(doc);
    CHistoryMark undoPoint;
    // A failing engine leaves the text and its history as they were: only the selection's
    // record goes.
    auto backOut = [&] { doc.UndoHistory(undoPoint); };
    // Whether a box's rows are the items (a multi-selection, its empty last row left out):
    // for Delete Duplicates when only the selection is inspected, for a sort unless empty
    // lines are removed.
    const bool boxItems = duplicates ? (head & ovSortInspectSelOnly) != 0 : (head & ovSortRemoveEmpty) == 0;

    ESortRange kind = ESortRange::Document;
    std::vector<CSel> trimmed;
    bool onEmptyLast = false;
    const int64_t lines = doc.GetLineCount();
    const CPointU docEnd{lines > 0 ? doc.GetLineLength(lines - 1, true) : 0, std::max<int64_t>(lines - 1, 0)};
    CPointU start{0, 0}, end = docEnd;
    // The box as the view shows it, and what a failure puts back.
    CPointU vAnchor, vEnd, vCaret;
    const CPointU oldSelStart = d.m_ptSelStart, oldSelEnd = d.m_ptSelEnd, oldCaret = d.m_ptLogicalCaret;
    const int oldSel = d.m_bSel;
    bool madeItems = false, boxChanged = false;
    auto restoreBox = [&] {
        if (!boxChanged)
            return;
        if (madeItems)
            DeleteSelArray();
        d.m_bBox = 1;
        d.m_ptSelStart = oldSelStart;
        d.m_ptSelEnd = oldSelEnd;
        d.m_ptLogicalCaret = oldCaret;
    };
    std::u16string localeName;
    const std::vector<CSel>* items = nullptr;
    std::unique_ptr<std::vector<CSel>> sorted;
    bool follow = false;
    int64_t caretLine = d.m_ptLogicalCaret.y;
    int64_t engineCount = 0;
    ov::HRESULT status = 0;
    // Memory that runs out before the engine moved a line (the selection's record, the rows of
    // a box made items, the locale, the engine's key passes) ends the command with nothing
    // changed: the box, the selection and the caret come back, and so does what Redo offered.
    const uint64_t layout = doc.m_nLayoutGeneration.load(std::memory_order_relaxed);
    std::optional<int> refused;
    const auto prepareAndSort = [&]() -> std::optional<int> {
        if (!quiet)
            undoPoint = SaveHistorySel(0);
        // The empty last line of a text that ends with a line end never moves: a selection there
        // stays where it is and the others are sorted.
        if (d.m_bSel && d.m_pSelArray && d.m_pSelArray->size() > 1 &&
            d.m_pSelArray->front().m_nStartLine == lines - 1 && doc.IsLineEmpty(lines - 1)) {
            onEmptyLast = true;
            trimmed.assign(d.m_pSelArray->begin() + 1, d.m_pSelArray->end());
        }
        if (mode == 0) {
            // The whole document.
        } else if (cellMode && d.m_ptCellAnchor.y >= 0 && !PosEqual(d.m_ptCellAnchor, d.m_ptCell)) {
            kind = ESortRange::Cells;
            start = {0, std::min(d.m_ptCellAnchor.y, d.m_ptCell.y)};
            end = {0, std::max(d.m_ptCellAnchor.y, d.m_ptCell.y) + 1};
        } else if (d.m_bSel && d.m_pSelArray) {
            kind = ESortRange::Multi;
            const std::vector<CSel>& sorting = onEmptyLast ? trimmed : *d.m_pSelArray;
            if (sorting.empty()) {
                end = {0, 1};
            } else {
                const CSel& topSel = sorting.back();
                const CSel& bottomSel = sorting.front();
                start = std::min(SelStart(topSel), SelEnd(topSel), PosLess);
                end = std::max(SelStart(bottomSel), SelEnd(bottomSel), PosLess);
                // The bottom selection's line takes part even when the selection ends at its start.
                if (end.x == 0)
                    end = {0, end.y + 1};
            }
        } else if (d.m_bSel) {
            const CPointU a = std::min(d.m_ptSelStart, d.m_ptSelEnd, PosLess);
            const CPointU b = std::max(d.m_ptSelStart, d.m_ptSelEnd, PosLess);
            const bool oneLine = a.y == b.y || (!d.m_bBox && b.x == 0 && b.y == a.y + 1);
            if (oneLine) {
                hooks.EditDeselect();
                if (mode == 1) {
                    backOut();
                    return 1;
                }
            } else if (!d.m_bBox) {
                kind = ESortRange::Plain;
                start = a;
                end = b;
            } else {
                kind = ESortRange::Box;
                const int64_t last = lines - 1;
                if (boxItems && b.y == last && doc.IsLineEmpty(last)) {
                    CPointU& onLast = d.m_ptSelStart.y == last ? d.m_ptSelStart : d.m_ptSelEnd;
                    --onLast.y;
                    boxChanged = true;
                    if (d.m_ptLogicalCaret.y == last)
                        d.m_ptLogicalCaret = onLast;
                }
                vAnchor = GetSelStart();
                vEnd = GetSelEnd();
                vCaret = doc.LogicalToView(d.m_ptLogicalCaret, false, false);
                // Every row of the box takes part, whatever its column.
                const int64_t bottom = std::max(d.m_ptSelStart.y, d.m_ptSelEnd.y);
                start = {0, std::min(d.m_ptSelStart.y, d.m_ptSelEnd.y)};
                end = bottom + 1 < lines ? CPointU{0, bottom + 1} : docEnd;
                if (boxItems && (*keys)[0].m_nColumn < 0 && !d.m_pSelArray) {
                    const ov::HRESULT made = SetSelArrayCore(hooks, false);
                    madeItems = d.m_pSelArray != nullptr;
                    boxChanged = boxChanged || madeItems;
                    if (made < 0) {
                        restoreBox();
                        backOut();
                        return made;
                    }
                }
            }
        } else if (mode == 1) {
            backOut();
            return E_NO_SELECTION;
        }
        doc.LimitRestrict(start, 0);
        doc.LimitRestrict(end, 0);
        const bool fromSel = kind != ESortRange::Document;

        // The locale the keys compare by.
        if (!duplicates || options) {
            if (locale && *locale) {
                const ov::HRESULT answer = hooks.SetSortLocale(locale);
                if (answer < 0) {
                    restoreBox();
                    backOut();
                    return answer;
                }
                localeName = locale;
            } else {
                char16_t current[MaxLocaleName + 1] = {};
                GetCurrentLocaleName(current, int(MaxLocaleName + 1));
                localeName = current;
            }
        }

        hooks.SortColumnBegin(keys, localeName.c_str(), options, fromSel, int(option));
        if (d.m_pSelArray && d.m_pSelArray->empty())
            DeleteSelArray();
        // Combining or removing duplicates over the whole document takes the lines as the items,
        // whatever selections the view holds (handing them on would combine the selections and
        // keep the lines whose values went into their head); a sort sorts a multi-selection in
        // every mode.
        // (The document's own test of the duplicate driver: a separator or the duplicate bit.)
        const bool linesAreItems = (duplicates || options) && kind == ESortRange::Document;
        if (!linesAreItems && d.m_pSelArray && (duplicates || !(head & ovSortRemoveEmpty)))
            items = onEmptyLast ? &trimmed : d.m_pSelArray;
        if (items && !quiet)
            sorted = std::make_unique<std::vector<CSel>>();
        if (!duplicates) {
            follow = (head & ovSortMoveCursor) != 0;
            for (const CSortInfo& key : *keys)
                follow = follow || (key.m_dwFlags & KindMask) == KindSimilarity;
        }
        std::vector<CSel>* out = sorted.get();
        status = doc.OnSortColumn(keys, start, end, &engineCount, localeName.c_str(), items, sorted ? &out : nullptr,
                                  options, option, follow ? &caretLine : nullptr);
        return std::nullopt;
    };
    const int32_t early = ov::RunGivingUpOnNoMemory([&] { refused = prepareAndSort(); });
    const bool linesMoved = doc.m_nLayoutGeneration.load(std::memory_order_relaxed) != layout;
    if (early != 0 && !linesMoved) {
        restoreBox();
        if (!boxChanged) {
            d.m_bSel = oldSel;
            d.m_ptSelStart = oldSelStart;
            d.m_ptSelEnd = oldSelEnd;
            d.m_ptLogicalCaret = oldCaret;
        }
        checkpoint.Restore();
        d.m_ptLogicalCaret = doc.LimitLogical(d.m_ptLogicalCaret, false);
        return early;
    }
    if (refused)
        return *refused;
    // Memory that runs out once lines moved leaves them moved with their step, and the
    // command stands (nothing the user asked for is missing, so nothing is told): the caret and
    // every selection go inside the document, whose end may have moved up; only the view over
    // the rows (the selections kept on the sorted ones, their colours) may be plainer.
    const auto settle = [&] {
        BringSelectionsInside();
        const int64_t lastLine = std::max<int64_t>(doc.GetLineCount() - 1, 0);
        d.m_ptCell.y = std::min(d.m_ptCell.y, lastLine);
        d.m_ptCellAnchor.y = std::min(d.m_ptCellAnchor.y, lastLine);
    };
    if (early != 0) {
        settle();
        return 0;
    }
    if (count)
        *count = engineCount;
    if (status < 0) {
        restoreBox();
        backOut();
        d.m_ptLogicalCaret = doc.LimitLogical(d.m_ptLogicalCaret, false);
        return status;
    }
    const bool changed = status == 0;
    // The view over the sorted rows.
    const auto show = [&] {
        // Nothing done: no undo step is left that would only give the selection back.
        if (!changed)
            backOut();
        if (follow && changed)
            d.m_ptLogicalCaret.y = caretLine;
        if (!changed) {
            // Nothing moved: the view keeps its selections.
        } else if (sorted) {
            // The selection left on the empty last line stays on it, where lines removed
            // above have brought it up.
            if (onEmptyLast && !sorted->empty()) {
                const int64_t last = std::max<int64_t>(doc.GetLineCount() - 1, 0);
                sorted->insert(sorted->begin(), MakeSel({0, last}, {0, last}, {0, last}));
            }
            DeleteSelArray();
            if (sorted->empty())
                hooks.EditDeselect();
            else
                d.m_pSelArray = sorted.release();
        } else {
            hooks.EditDeselect();
        }
        d.m_ptLogicalCaret = doc.LimitLogical(d.m_ptLogicalCaret, false);
        // Lines removed from a narrowed range move its bottom up: a caret below it now goes to
        // the end of the last narrowed line, where the user can have it (and Redo gives it back).
        if (changed && doc.AnyRestrict() && d.m_ptLogicalCaret.y >= 0)
            doc.LimitRestrict(d.m_ptLogicalCaret, 0);

        const bool reduce = changed && duplicates && !quiet && (mode != 0 || selColFirst >= 0);
        if (follow && changed && !d.m_pSelArray) {
            if (cellMode)
                hooks.JumpToCell({(*keys)[0].m_nColumn, d.m_ptLogicalCaret.y}, true, true);
            else
                hooks.LogicalJump(d.m_ptLogicalCaret, {-1, -1}, true, -1);
        }
        if (!cellMode && kind == ESortRange::Plain) {
            d.m_bSel = 1;
            if (changed) {
                d.m_ptSelStart = start;
                d.m_ptSelEnd = end;
            }
            hooks.SetLogicalCaret(d.m_ptSelEnd, false);
        } else if (!cellMode && kind == ESortRange::Box) {
            DeleteSelArray();
            d.m_bSel = 1;
            d.m_bBox = 1;
            if (reduce) {
                // The bottom row moves up by the removed lines, never above the top row.
                CPointU& lower = vAnchor.y > vEnd.y ? vAnchor : vEnd;
                const int64_t upper = std::min(vAnchor.y, vEnd.y);
                lower.y = std::max(lower.y - engineCount, upper);
                vCaret.y = std::clamp(vCaret.y, upper, std::max(vAnchor.y, vEnd.y));
            }
            d.m_ptSelStart = doc.ViewToLogical(vAnchor, 0x10, -1);
            d.m_ptSelEnd = doc.ViewToLogical(vEnd, 0x10, -1);
            hooks.SetLogicalCaret(doc.ViewToLogical(vCaret, 0x10, -1), false);
        } else if (d.m_bSel) {
            d.m_ptSelStart = doc.LimitLogical(d.m_ptSelStart, false);
            d.m_ptSelEnd = doc.LimitLogical(d.m_ptSelEnd, false);
        }
        if (!d.m_pSelArray && d.m_bSel && PosEqual(d.m_ptSelStart, d.m_ptSelEnd))
            hooks.EditDeselect();
        if (cellMode && reduce && d.m_ptCellAnchor.y >= 0 && d.m_ptCell.y >= 0) {
            // The lower cell line moves up by the removed lines, never above the other one.
            CPointU& lower = d.m_ptCell.y > d.m_ptCellAnchor.y ? d.m_ptCell : d.m_ptCellAnchor;
            const int64_t upper = std::min(d.m_ptCell.y, d.m_ptCellAnchor.y);
            lower.y = std::max<int64_t>(std::max<int64_t>(lower.y - engineCount, upper), 0);
        }
        // Lines removed below the cells leave them on the last line, never past it.
        if (cellMode && changed) {
            const int64_t lastLine = std::max<int64_t>(doc.GetLineCount() - 1, 0);
            d.m_ptCell.y = std::min(d.m_ptCell.y, lastLine);
            d.m_ptCellAnchor.y = std::min(d.m_ptCellAnchor.y, lastLine);
        }
        // In cell mode the caret stands in the current cell: the sorted line under it holds other
        // text, so the caret keeps the cell, not its old character index (unless it followed its
        // line to the key's cell above).
        if (cellMode && changed && !(follow && !d.m_pSelArray) && d.m_ptCell.y >= 0 &&
            d.m_ptCell.y < doc.GetLineCount())
            hooks.SetLogicalCaret(doc.CellToLogical(d.m_ptCell, nullptr), false);

        if (!quiet) {
            hooks.SortColumnEnd();
            doc.NotifyViews(13);
            CEditState& state = doc.GetEditState();
            if (state.m_bColourChanged) {
                if (kind != ESortRange::Plain && kind != ESortRange::Box)
                    doc.NotifyViews(4);
                // The moved lines start in the states the lines now above them leave.
                doc.ReCalcComment();
                state.m_bColourChanged = false;
                doc.UpdateClearColor(0, nullptr, false);
                hooks.ColorsCleared(0);
            }
        }
    };
    if (ov::RunGivingUpOnNoMemory(show) != 0)
        settle();
    return status;
}
