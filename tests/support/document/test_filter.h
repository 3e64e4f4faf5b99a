#pragma once
// Puts a document under a filter for tests of passes that honour it: a one-condition list
// makes the filter in force (the lines it hides are the ones the test marks hidden).

#include "core/document/doc_core.h"

/// A one-condition filter list when on, none when off.
inline void SetFilterInForce(CDocCore& doc, bool on)
{
    doc.m_Filter.m_aFilter.clear();
    if (on) {
        CFilterDlgItem item;
        item.m_strFind = u"filter";
        doc.m_Filter.m_aFilter.push_back(item);
    }
}
