// A stand-in for the fuzzy scan of find in files, which the issue of the fuzzy scan builds.
// No road of the editor reaches it yet (find in files has no driver); a task handed a fuzzy
// item refuses it.

#include "core/document/grep/grep_file_loop.h"

ov::HRESULT GrepFileFuzzy(CDocCore&, CGrepData&, CGrepUniqueData&)
{
    return ov::E_NOTIMPL;
}
