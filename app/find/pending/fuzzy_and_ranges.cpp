// The fuzzy options question and the number-range sheet are not built yet: fuzzy find turns
// on unasked, and number range opens no sheet.

#include "app/find/pending/stand_ins.h"

void OVFuzzyOptions::TurnOnForWindow(void*, std::function<void(bool)> completion)
{
    if (completion)
        completion(true);
}

bool OVNumberRange::ShowsDialog()
{
    return false;
}
