// A stand-in for the fuzzy scan of find in files until that scan is built.
// No road of the editor reaches it yet (the run of find in files has no caller in the
// application); a task handed a fuzzy item refuses it, and the run returns that refusal
// (0x80004001) as the item's status, with no line written for any file.

#include "core/document/grep/grep_file_loop.h"

ov::HRESULT GrepFileFuzzy(CDocCore&, CGrepData&, CGrepUniqueData&)
{
    return ov::E_NOTIMPL;
}
