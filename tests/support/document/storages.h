#pragma once
// The three places a document object keeps its lines' text after an open (held in memory,
// copied into the temporary line file, read in place from the source file), for tests
// that run one table of cases on each.

#include "core/document/basic_doc.h"
#include "core/document/read/read_workers.h"

#include <cstdint>
#include <string>

struct CTextStorage {
    const char* name;
    uint8_t readMode;  // the open's read mode: 2 in memory, 1 lines left in the file
    bool inPlace;      // with read mode 1: read in place instead of the temporary line file
};

inline constexpr CTextStorage TextStorages[] = {
    {"in_memory", 2, false},
    {"temporary_line_file", 1, false},
    {"read_in_place", 1, true},
};

/// Opens path into doc in storage s (the whole file); the open's result.
inline int64_t OpenInStorage(CBasicDoc& doc, const char16_t* path, uint32_t codePage, const CTextStorage& s)
{
    const bool saved = g_bUseTempFileRead;
    g_bUseTempFileRead = s.inPlace;
    const int64_t result = doc.OpenFile(path, codePage, s.readMode, 0, ~uint64_t(0));
    g_bUseTempFileRead = saved;
    return result;
}

/// True when doc keeps its text where s says.
inline bool IsInStorage(const CBasicDoc& doc, const CTextStorage& s)
{
    if (s.readMode == 2)
        return !doc.UsesTempFile() && !doc.ReadsLinesInPlace();
    return s.inPlace ? doc.ReadsLinesInPlace() : doc.UsesTempFile();
}
