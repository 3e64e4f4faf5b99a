/*
 * Picks the status sentence by the count of cells left: no text for 0 or less, a fixed singular
 * sentence for 1, and from 2 on a plural pattern that takes the number.
 */
#include "app/csv/quote_words.h"

#include "app/shell/strings.h"

std::string OVCellsLeftWords(int64_t left, bool addQuotes)
{
    if (left <= 0)
        return {};
    if (left == 1)
        return addQuotes ? OVLocalized("1 cell was left as it is: quoting it would change what it reads.")
                         : OVLocalized("1 cell was left as it is: taking its quotes off would change what it reads.");
    return addQuotes
               ? OVLocalizedWith("%lld cells were left as they are: quoting them would change what they read.", left)
               : OVLocalizedWith(
                     "%lld cells were left as they are: taking their quotes off would change what they read.", left);
}
