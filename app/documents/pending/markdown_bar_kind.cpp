// Stand-in for the Markdown bar kind of a document (see stand_ins.h).

#include "app/documents/pending/stand_ins.h"

#include <map>

namespace {

std::map<uint64_t, int>& Kinds()
{
    static std::map<uint64_t, int> kinds;
    return kinds;
}

}  // namespace

int OVDocumentMarkdownBarKind(uint64_t id)
{
    const auto it = Kinds().find(id);
    return it == Kinds().end() ? 0 : it->second;
}

void OVSetDocumentMarkdownBarKind(uint64_t id, int kind)
{
    if (kind == 1 || kind == 2)
        Kinds()[id] = kind;
    else
        Kinds().erase(id);
}
