// Stand-in for the sort engine's walk of a duplicate or occurrence pass over the pieces
// of its range; the pivot's occurrence pass walks the mapped views itself meanwhile.

#include "core/document/csv/pivot.h"

ov::HRESULT EnumLinesForDuplicates(CDocCore*, CPivotKeyData&, int32_t*, const void*)
{
    return static_cast<ov::HRESULT>(0x80004001u);
}
