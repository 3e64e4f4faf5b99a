/*
 * Gives GoogleTest readable text for an OVBatchItem instead of a dump of its bytes.
 */
#pragma once
// How a failing test prints a batch item.

#include "app/find/batch_items.h"
#include "app/shell/strings.h"

#include <ostream>

// Found by argument-dependent lookup, so it must stay in the item's namespace.
inline void PrintTo(const OVBatchItem& item, std::ostream* os)
{
    *os << "{" << U16ToUtf8(item.find) << " -> " << U16ToUtf8(item.replace) << ", enabled " << item.enabled << ", flags 0x"
        << std::hex << item.Flags() << std::dec << ", link " << item.linkFile << ", title " << U16ToUtf8(item.title)
        << ", other 0x" << std::hex << item.otherFlags << std::dec << ", count " << item.Count() << "}";
}
