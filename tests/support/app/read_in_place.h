#pragma once
// What the window tests of a file read in place and changed under the editor share: the
// options under which the editor leaves the lines of a large file in the file (put back
// however the test ends), a text large enough for them, and another program cutting the
// file under the open document.

#include "app/shell/options.h"

#include <cstddef>
#include <filesystem>
#include <string>

#include <sys/types.h>
#include <unistd.h>

namespace ov::test {

/// While it lives, a file of 1 MiB or more opens with its lines read in place ("UseFileBased"
/// on, "TempFileSize" 1 MiB); both options go again however the test ends (an ASSERT that
/// returns early too).
class CReadInPlaceOptions {
public:
    CReadInPlaceOptions()
    {
        OVSetOptionInt("UseFileBased", 1);
        OVSetOptionInt("TempFileSize", 1);
    }
    ~CReadInPlaceOptions()
    {
        OVRemoveOption("UseFileBased");
        OVRemoveOption("TempFileSize");
    }
    CReadInPlaceOptions(const CReadInPlaceOptions&) = delete;
    CReadInPlaceOptions& operator=(const CReadInPlaceOptions&) = delete;
};

/// Lines "a line read in place <offset of the line>" of at least 1 MiB and 100 bytes, so that
/// the options above leave them in the file (line n + 1 starts with the text's length so far).
inline std::string ReadInPlaceText()
{
    std::string text;
    while (text.size() < (std::size_t(1) << 20) + 100)
        text += "a line read in place " + std::to_string(text.size()) + "\n";
    return text;
}

/// Another program cuts the file to its first bytes: true when it did.
inline bool CutFileUnderTheEditor(const std::filesystem::path& path, off_t bytes)
{
    return ::truncate(path.c_str(), bytes) == 0;
}

}  // namespace ov::test
