#pragma once
// CNotedIdentity: a source file as an open first found it, so that the check at the end of
// the read compares against the file the open began on.

#include "core/runtime/platform/files.h"

#include <string>

/// The file's identity and its last bytes (at most a page) when noted: a file that grew is
/// told from one cut and written longer by them. Valid false when not noted.
struct CNotedIdentity {
    ov::CFileIdentity m_file;
    std::string m_tail;
    bool m_bValid = false;
};
