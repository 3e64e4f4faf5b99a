// Stand-in of the batch list store: it holds no items yet.

#include "app/find/pending/stand_ins.h"

std::vector<std::string> OVBatchPanel::ItemFinds()
{
    return {};
}
