#include "core/settings/string_table.h"

namespace ov {

CStringTable& GetStringTable()
{
    static CStringTable table;
    return table;
}

}  // namespace ov
