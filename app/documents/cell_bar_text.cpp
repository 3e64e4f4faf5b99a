// What the cell bar shows of a cell (see cell_bar_text.h).

#include "app/documents/cell_bar_text.h"

#include "app/shell/strings.h"

namespace ov {

COVCellBarText OVCellBarTextOf(std::u16string_view cell)
{
    COVCellBarText out;
    out.whole = cell.size() <= OVCellBarCharacters && cell.find(u'\0') == cell.npos;
    if (out.whole) {
        out.shown = U16ToUtf8(cell);
        // A lone surrogate does not come back the same from UTF-8.
        out.whole = Utf8ToU16(out.shown) == cell;
    }
    if (!out.whole) {
        std::u16string part(cell.substr(0, OVCellBarCutCharacters));
        for (char16_t& c : part)
            if (c == 0)
                c = u'\uFFFD';
        out.shown = U16ToUtf8(part) + "\u2026";
    }
    return out;
}

bool OVCellBarWrites(const COVCellBarText& shown, std::string_view typed)
{
    return shown.whole && typed != shown.shown;
}

}  // namespace ov
