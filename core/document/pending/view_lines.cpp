// Stand-ins until view lines are numbered: the view's tab width is the configured one,
// and view lines are counted by walking the lines' rows.

#include "core/document/doc_core.h"

int CDocCore::GetTabSpace() const
{
    return GetConfigTabSpace();
}

int64_t CDocCore::GetViewLineCount() const
{
    int64_t rows = 0;
    for (int64_t line = 0; line < GetLineCount(); ++line)
        rows += RecordAt(line)->GetLines(this);
    return rows;
}

bool CDocCore::ViewToLogical(int64_t viewLine, int64_t& line, int64_t& row)
{
    int64_t first = 0;
    for (int64_t i = 0; i < GetLineCount(); ++i) {
        const int64_t rows = RecordAt(i)->GetLines(this);
        if (viewLine < first + rows) {
            line = i;
            row = viewLine - first;
            return viewLine >= 0;
        }
        first += rows;
    }
    return false;
}
