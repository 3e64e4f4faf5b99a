// The view side of the auto fill dialog: its record prepared from the selection (the
// examples, the detected step and kind, the direction and how far the document reaches),
// and the user's count, direction, step and kind applied through the fill command.

#include "core/runtime/platform/clock.h"
#include "core/runtime/platform/no_memory.h"
#include "core/view/fill_command.h"
#include "core/view/fill_series.h"
#include "core/view/view_core.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

enum EFillDir { DirRight = 0, DirDown = 1, DirLeft = 2, DirUp = 3 };

}  // namespace

bool CViewCore::AutoFillDialogBeginCore(IViewCoreHooks& hooks, CAutoFillDialog& dialog, bool afterDrag, CPointU dragA,
                                        CPointU dragB)
{
    CDocCore& doc = *m_pDoc;
    const CViewData& d = *m_pData;
    // The selection is made of cells only in cell selection mode.
    const bool csv = InCellSelMode();
    dialog = CAutoFillDialog{};
    dialog.cells = csv ? 1 : 0;
    std::vector<std::u16string> examples;
    if (!csv) {
        if (!d.m_bSel)
            return false;
        if (afterDrag && !HasSels() && dragA.y == dragB.y && dragA.x < dragB.x)
            dialog.dir = DirRight;
        const int64_t units = GetSelStringBufCore(nullptr, 0, nullptr, false, 1, true, false, false);
        if (units <= 1)
            return false;
        std::u16string text;
        bool split = false;
        auto read = [&] {
            std::unique_ptr<char16_t[]> buf(new char16_t[size_t(units)]);
            const int64_t got = GetSelStringBufCore(buf.get(), uint64_t(units), nullptr, false, 1, true, false, false);
            if (got <= 1)
                return;
            text.assign(buf.get(), size_t(got - 1));
            // Each line is one example; a line feed at the end adds none.
            size_t start = 0;
            while (start < text.size()) {
                const size_t lf = text.find(u'\n', start);
                const size_t stop = lf == std::u16string::npos ? text.size() : lf;
                examples.push_back(text.substr(start, stop - start));
                start = lf == std::u16string::npos ? text.size() : lf + 1;
            }
            split = true;
        };
        if (!ov::CallCatchNoMemory(read)) {
            hooks.ReportError(FillNoMemory);
            return false;
        }
        if (!split || examples.empty())
            return false;
        dialog.multiple = examples.size() > 1 ? 1 : 0;
    } else {
        dialog.multiple = MultipleCellsSelected() ? 1 : 0;
        GetCellTopBottom(dialog.top, dialog.bottom);
        if (dialog.top.x < 0 || dialog.top.y < 0 || dialog.bottom.x < 0 || dialog.bottom.y < 0)
            return false;
        if (dialog.multiple && dialog.top.x != dialog.bottom.x && dialog.top.y != dialog.bottom.y)
            return false;
        const bool vertical = dialog.top.x == dialog.bottom.x;
        auto read = [&] {
            if (vertical)
                for (int64_t y = dialog.top.y; y <= dialog.bottom.y; ++y)
                    examples.push_back(FillStoredCellText(doc, {dialog.top.x, y}));
            else
                for (int64_t x = dialog.top.x; x <= dialog.bottom.x; ++x)
                    examples.push_back(FillStoredCellText(doc, {x, dialog.top.y}));
        };
        if (!ov::CallCatchNoMemory(read)) {
            hooks.ReportError(FillNoMemory);
            return false;
        }
        const CPointU last = doc.GetBottomCell();
        if (vertical) {
            dialog.lines = std::max<int64_t>(last.y - dialog.top.y + 1, 1);
        } else {
            dialog.dir = DirRight;
            dialog.lines = std::max<int64_t>(last.x - dialog.top.x + 1, 1);
        }
    }
    dialog.count = int64_t(examples.size());
    std::u16string prefix, suffix;
    int32_t width = 0;
    dialog.type = AutoFillDetectSeries(examples, prefix, suffix, dialog.next, dialog.diff, width);
    dialog.examples = std::move(examples);
    return true;
}

int CViewCore::AutoFillDialogEndCore(IViewCoreHooks& hooks, CAutoFillDialog& dialog,
                                     std::optional<CHistoryMark> recorded)
{
    CDocCore& doc = *m_pDoc;
    CViewData& d = *m_pData;
    const bool csv = InCellSelMode();
    if (dialog.lines <= dialog.count)
        return 1;
    if (dialog.dir < DirRight || dialog.dir > DirUp || dialog.count < 1)
        return FillBadArgument;
    const bool vertical = dialog.dir == DirDown || dialog.dir == DirUp;
    const bool forward = dialog.dir == DirDown || dialog.dir == DirRight;

    // The source.
    CPointU top, bottom;
    if (csv) {
        top = dialog.top;
        bottom = dialog.bottom;
    } else {
        GetLogicalSelTopBottom(top, bottom, false);
        if (d.m_bSel) {
            CPointU viewTop, viewBottom;
            GetSelTopBottom(viewTop, viewBottom, false);
            top.x = viewTop.x;
            bottom.x = viewBottom.x;
        } else {
            top.x = bottom.x = doc.LogicalToView(top, false, true).x;
        }
    }
    const int64_t left = std::min(top.x, bottom.x), right = std::max(top.x, bottom.x);
    const int64_t upper = std::min(top.y, bottom.y), lower = std::max(top.y, bottom.y);

    // The far edge, counted in 128 bits: a count no document holds is refused here.
    const int64_t edge = dialog.dir == DirDown ? lower : dialog.dir == DirUp ? upper : dialog.dir == DirRight ? right : left;
    if (!forward && edge == 0)
        return 1;
    __int128 items = __int128(dialog.lines) - dialog.count;
    if (!csv && !vertical)
        items *= __int128(dialog.examples.empty() ? 1 : std::max<size_t>(dialog.examples.front().size(), 1));
    const __int128 first = forward ? __int128(edge) + 1 : __int128(edge) - 1;
    __int128 far = forward ? first + (items - 1) : first - (items - 1);
    if (far < 0)
        far = 0;
    if (vertical ? far >= __int128(FillMaxLines) : far > INT32_MAX)
        return FillBadArgument;

    CTimeStatus time;
    time.m_nStart = SteadyMilliseconds();
    time.m_bStarted = 1;
    int32_t messageId = 1;
    // The fill is one undo step of a few records whatever its length: the command makes
    // room for them once its history checkpoint holds the redo list aside.
    if (!csv)
        d.m_bBox = 1;

    // The record follows the direction of an upward or leftward fill.
    if (csv && !forward) {
        if (dialog.type == 0) {
            std::reverse(dialog.examples.begin(), dialog.examples.end());
        } else if (dialog.type == 1) {
            const __int128 next = __int128(dialog.next) + dialog.diff + __int128(dialog.diff) * dialog.count;
            if (next >= INT64_MIN && next <= INT64_MAX)
                dialog.next = int64_t(next);
        }
    }

    const int64_t farEdge = int64_t(far);
    CPointU dstA, dstB;
    if (vertical) {
        dstA = {left, std::min(farEdge, upper)};
        dstB = {csv ? left : right, std::max(farEdge, lower)};
    } else {
        dstA = {std::min(farEdge, left), upper};
        dstB = {std::max(farEdge, right), lower};
    }
    uint32_t mode = ovFillDefault;
    int64_t value = 0;
    if (dialog.type == 1) {
        mode = ovFillSeries;
        value = dialog.diff;
    } else {
        mode = dialog.type == 0 ? ovFillCopy : ovFillDefault;
        dialog.diff = 0;
    }
    const int status = AutoFillCore(hooks, {left, upper}, {csv && vertical ? left : right, lower}, dstA, dstB, mode,
                                    value, nullptr, &messageId, recorded);
    if (csv && status >= 0) {
        // The cells of source and fill selected, the anchor on the source's far side. A far
        // line the filter hides was not filled: the selection ends on the filled line
        // nearest to it (the source's edge when the filter hides every destination line).
        int64_t farShown = farEdge;
        if (vertical && doc.IsFilterApplied())
            while (farShown != edge && doc.IsHiddenLine(farShown))
                farShown += forward ? -1 : 1;
        hooks.JumpToCell(forward ? CPointU{left, upper} : CPointU{right, lower}, true, false);
        hooks.JumpToCell(vertical ? CPointU{left, farShown} : CPointU{farEdge, upper}, false, false);
    }
    doc.UpdateClearColor(0, nullptr, false);
    time.Show(messageId, nullptr);
    return status;
}
