// The case commands' conversion id and locale from the casing options.

#include "app/pane/case_commands.h"

#include "app/pane/sort_commands.h"
#include "app/shell/options.h"

#include <utility>

COVCaseConversion OVCaseConversionOf(uint32_t id, bool localeDependent, std::u16string sortLocale)
{
    COVCaseConversion out{id, std::move(sortLocale)};
    if (localeDependent) {
        // With the option on, id 1 leaves as 10, while id 2 reaches the default and stays 2; with
        // it off, the switch is skipped and 1 stays 1.
        switch (id) {
        case 0:
            out.id = 9;
            break;
        case 1:
            out.id = 10;
            break;
        case 4:
            out.id = 11;
            break;
        default:
            break;
        }
    }
    return out;
}

COVCaseConversion OVCaseConversion(uint32_t id)
{
    // The option and the sort locale are asked for again at each call.
    return OVCaseConversionOf(id, OVOptionBool("LocaleDependentCasing"), OVSortLocale());
}
