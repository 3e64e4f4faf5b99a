// Fuzzes opening a file: the same bytes opened in one code page with the lines held in
// memory, kept in the temporary line file and read in place from the file give the same
// result and the same text, on one thread and on several; a document saved as a copy in
// its code page without lossy characters reopens to the same text.
// Input: a byte choosing the code page, a byte of options (bit 0: several threads), the
// file's bytes.

#include "fuzz/fuzz_check.h"

#include "core/document/basic_doc.h"
#include "core/document/read/read_workers.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/host_settings.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr uint32_t CodePages[] = {65001, 65537, 65538, 65540, 1252, 1253, 1255, 28597, 10000, 932,
                                  936,   949,   950,   51932, 54936, 50220, 50221, 50222, 65000, 2031081};

enum class EStorage { Memory, LineFile, InPlace };

// A file in the temporary folder that is removed with the object.
class CScratchFile {
public:
    explicit CScratchFile(const std::string& bytes)
    {
        const char* folder = std::getenv("TMPDIR");
        m_path = std::string(folder && *folder ? folder : "/tmp") + "/ov-fuzz-XXXXXX";
        const int fd = ::mkstemp(m_path.data());
        OV_FUZZ_CHECK(fd >= 0);
        OV_FUZZ_CHECK(::write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size()));
        ::close(fd);
    }
    ~CScratchFile() { ::unlink(m_path.c_str()); }
    std::u16string Path16() const { return std::u16string(m_path.begin(), m_path.end()); }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

struct COpened {
    std::unique_ptr<CBasicDoc> doc;
    int64_t read = -1;
};

COpened Open(const std::u16string& path, uint32_t codePage, EStorage storage)
{
    COpened opened;
    opened.doc = std::make_unique<CBasicDoc>(nullptr, nullptr);
    opened.doc->NewDocument(0);
    const bool tempFileRead = g_bUseTempFileRead;
    g_bUseTempFileRead = storage == EStorage::InPlace;
    opened.read = opened.doc->OpenFile(path.c_str(), codePage, storage == EStorage::Memory ? 2 : 1, 0, uint64_t(-1));
    g_bUseTempFileRead = tempFileRead;
    return opened;
}

// Prints what differs before the check that fails on it.
void PrintUnits(const char* name, const std::u16string& text)
{
    std::fprintf(stderr, "%s (%zu units):", name, text.size());
    for (const char16_t unit : text)
        std::fprintf(stderr, " %04X", unsigned(unit));
    std::fprintf(stderr, "\n");
}

std::u16string TextOf(CBasicDoc& doc)
{
    const int64_t last = doc.GetLineCount() - 1;
    return doc.GetSelCStringLogical({0, 0}, {doc.GetLineLength(last, true), last}, 0, 0, false, false);
}

void CheckSavedCopy(CBasicDoc& doc, const std::u16string& text)
{
    CScratchFile copy("");
    const int64_t saved = doc.SaveFile(copy.Path16().c_str(), doc.m_nCodePage, doc.m_bSignature, 0, true);
    if (saved < 0 || doc.m_nSaveLossyChars != 0)
        return;
    COpened again = Open(copy.Path16(), doc.m_nCodePage, EStorage::Memory);
    OV_FUZZ_CHECK(again.read >= 0);
    OV_FUZZ_CHECK(TextOf(*again.doc) == text);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    ov::StartCore();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const uint32_t codePage = CodePages[data[0] % (sizeof CodePages / sizeof CodePages[0])];
    const int threads = g_nMaxThread;
    g_nMaxThread = (data[1] & 1) ? 4 : 1;
    const CScratchFile file(std::string(reinterpret_cast<const char*>(data + 2), size - 2));
    const std::u16string path = file.Path16();

    COpened memory = Open(path, codePage, EStorage::Memory);
    const std::u16string text = memory.read >= 0 ? TextOf(*memory.doc) : u"";
    for (const EStorage storage : {EStorage::LineFile, EStorage::InPlace}) {
        COpened other = Open(path, codePage, storage);
        OV_FUZZ_CHECK((other.read >= 0) == (memory.read >= 0));
        if (other.read < 0)
            continue;
        OV_FUZZ_CHECK(other.read == memory.read);
        OV_FUZZ_CHECK(other.doc->GetLineCount() == memory.doc->GetLineCount());
        OV_FUZZ_CHECK(other.doc->m_nCodePage == memory.doc->m_nCodePage);
        const std::u16string otherText = TextOf(*other.doc);
        if (otherText != text) {
            PrintUnits("held in memory", text);
            PrintUnits(storage == EStorage::LineFile ? "in the line file" : "read in place", otherText);
        }
        OV_FUZZ_CHECK(otherText == text);
    }
    if (memory.read >= 0)
        CheckSavedCopy(*memory.doc, text);
    g_nMaxThread = threads;
    return 0;
}
