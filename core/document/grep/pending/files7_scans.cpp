// Stand-ins for the regular-expression and fuzzy scans of find in files, which the issue
// of those scans builds. No road of the editor reaches them yet (find in files has no
// driver); a task that is handed such an item refuses it.

#include "core/document/grep/grep_file_loop.h"

ov::HRESULT GrepFileRegex(CDocCore&, CGrepData&, CGrepUniqueData&)
{
    return ov::E_NOTIMPL;
}

ov::HRESULT GrepFileFuzzy(CDocCore&, CGrepData&, CGrepUniqueData&)
{
    return ov::E_NOTIMPL;
}
