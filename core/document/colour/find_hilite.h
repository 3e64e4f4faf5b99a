#pragma once
// One find string highlighted in a document, with its find flags (a record small enough
// for the settings import to fill without the document core).

#include <cstdint>
#include <string>

struct CFindHilite {
    std::u16string m_strFind;
    uint64_t m_nFlags = 0;

    bool operator==(const CFindHilite&) const = default;
};
