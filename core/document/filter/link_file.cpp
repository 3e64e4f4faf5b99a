// Linked files of filter conditions: opening and mapping the file, and decoding its bytes
// into the filter's heap under the map-fault guard.

#include "core/document/filter/link_file.h"

#include "core/document/doc_core.h"
#include "core/runtime/host/codepage/code_page.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/doc_hooks.h"
#include "core/runtime/memory/blocks.h"
#include "core/runtime/platform/file_map.h"
#include "core/runtime/platform/files.h"
#include "core/runtime/platform/map_fault_guard.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

/// Messages of a linked file that cannot be used (each with the path as its detail) and
/// of a number range that does not parse (with its text).
constexpr uint32_t MsgLinkFileTooLarge = 762;
constexpr uint32_t MsgLinkFileNotText = 763;
constexpr uint32_t MsgLinkFileLineTooLong = 764;
constexpr uint32_t MsgLinkFileChanged = 765;
constexpr uint32_t MsgBadNumberRange = 761;

/// Bytes copied out of the mapped view at a time before they are converted.
constexpr size_t StageBytes = size_t(1) << 20;

/// Copies n bytes of a mapped view under the map-fault guard; false when the file shrank
/// under the view.
bool CopyGuarded(void* to, const uint8_t* from, size_t n)
{
    auto copy = [&] { std::memcpy(to, from, n); };
    return ov::GuardedMapAccess(copy);
}

/// UTF-16 units [from, from + 2 * n) into out, byte-swapped for big-endian, under the guard.
bool CopyUnitsGuarded(char16_t* out, const uint8_t* from, size_t n, bool bigEndian)
{
    auto copy = [&] {
        if (!bigEndian) {
            std::memcpy(out, from, n * sizeof(char16_t));
            return;
        }
        for (size_t i = 0; i < n; ++i)
            out[i] = char16_t((unsigned(from[2 * i]) << 8) | from[2 * i + 1]);
    };
    return ov::GuardedMapAccess(copy);
}

/// A NUL-terminated buffer of units + 1 in the heap.
char16_t* HeapUnits(CFilterHeap& heap, uint64_t units)
{
    return static_cast<char16_t*>(heap.Alloc(size_t(units + 1) * sizeof(char16_t)));
}

/// A block of the heap for units + 1 units whose pages are present (see
/// `PopulateFilterPages`), for UTF-16 text, whose copy writes every unit of it.
char16_t* PresentHeapUnits(CFilterHeap& heap, uint64_t units)
{
    char16_t* out = HeapUnits(heap, units);
    PopulateFilterPages(out, (units + 1) * sizeof(char16_t));
    return out;
}

/// Units of the decoded UTF-8 text made present at a time ahead of the decoding.
constexpr size_t PresentAheadUnits = size_t(8) << 20;

/// Strict UTF-8 in stages: each stage is copied out of the view under the guard and
/// converted outside it, a sequence cut by the stage's end carried to the next stage.
/// The room is a unit a byte, but sequences of several bytes give fewer units: its pages
/// are made present a window ahead of the units written, never the whole room at once.
ELinkFileText DecodeUtf8(CFilterHeap& heap, const uint8_t* bytes, uint64_t size, char16_t*& text, size_t& len)
{
    char16_t* out = HeapUnits(heap, size);
    uint64_t present = 0;
    std::vector<char> stage(std::min<uint64_t>(size, StageBytes) + 4);
    uint64_t pos = 0;
    size_t carry = 0, units = 0;
    while (pos < size) {
        const size_t n = size_t(std::min<uint64_t>(size - pos, StageBytes));
        if (!CopyGuarded(stage.data() + carry, bytes + pos, n))
            return ELinkFileText::ReadFault;
        pos += n;
        const size_t have = carry + n;
        size_t cut = have;
        if (pos < size) {
            // Back over continuation bytes to the lead byte of the last sequence: that
            // sequence goes with the next stage.
            size_t k = have;
            while (k > 0 && have - k < 3 && (uint8_t(stage[k - 1]) & 0xC0) == 0x80)
                --k;
            if (k > 0 && (uint8_t(stage[k - 1]) & 0xC0) == 0xC0)
                cut = k - 1;
        }
        if (cut > 0) {
            // Decoding cut bytes writes at most cut units.
            if (units + cut > present) {
                const uint64_t to = std::min<uint64_t>(size + 1, units + cut + PresentAheadUnits);
                PopulateFilterPages(out + present, (to - present) * sizeof(char16_t));
                present = to;
            }
            const int got = ov::MultiByteToUtf16(65001, ov::MbErrInvalidChars, stage.data(), int(cut), out + units,
                                                 int(std::min<uint64_t>(size - units, INT32_MAX)));
            if (got <= 0)
                return ELinkFileText::Undecodable;
            units += size_t(got);
        }
        std::memmove(stage.data(), stage.data() + cut, have - cut);
        carry = have - cut;
    }
    if (carry > 0)
        return ELinkFileText::Undecodable;
    out[units] = 0;
    text = out;
    len = units;
    return ELinkFileText::Text;
}

/// Owners of the file, its mapping object and its view.
struct CLinkFileMap {
    ov::FileHandle file = ov::InvalidFileHandle();
    void* map = nullptr;
    void* view = nullptr;
    ~CLinkFileMap()
    {
        if (view)
            ov::UnmapView(view);
        if (map)
            ov::CloseMap(map);
        if (file != ov::InvalidFileHandle())
            ov::CloseFile(file);
    }
};

}  // namespace

void PopulateFilterPages(void* p, uint64_t bytes)
{
    if (p && bytes >= ov::MappedBlockBytes && g_nMaxThread >= 2)
        ov::PopulatePagesInPieces(p, bytes);
}

ELinkFileText DecodeLinkFileText(CFilterHeap& heap, const uint8_t* bytes, uint64_t size, char16_t*& text,
                                 size_t& len)
{
    text = nullptr;
    len = 0;
    uint8_t head[3] = {};
    if (!CopyGuarded(head, bytes, size_t(std::min<uint64_t>(size, 3))))
        return ELinkFileText::ReadFault;
    const bool little = size >= 2 && head[0] == 0xFF && head[1] == 0xFE;
    const bool big = size >= 2 && head[0] == 0xFE && head[1] == 0xFF;
    if (little || big) {
        // A signature alone is an empty list; one byte after it is no text.
        if (size == 3)
            return ELinkFileText::Undecodable;
        const uint64_t units = (size - 2) / 2;
        char16_t* out = PresentHeapUnits(heap, units);
        if (!CopyUnitsGuarded(out, bytes + 2, size_t(units), big))
            return ELinkFileText::ReadFault;
        out[units] = 0;
        text = out;
        len = size_t(units);
        return ELinkFileText::Text;
    }
    const bool signature = size >= 3 && head[0] == 0xEF && head[1] == 0xBB && head[2] == 0xBF;
    const uint64_t skip = signature ? 3 : 0;
    return DecodeUtf8(heap, bytes + skip, size - skip, text, len);
}

ov::HRESULT ReadLinkFile(const std::u16string& path, CFilterHeap& heap, const CLinkFileSeams* seams, char16_t*& text,
                         size_t& len, CFilterNotice& notice)
{
    static char16_t empty[1] = {0};
    text = empty;
    len = 0;
    notice.detail = FilterLinkFilePathHost(path.c_str());
    auto refuse = [&](CFilterNotice::EKind kind, ov::HRESULT status = 0) {
        notice.kind = kind;
        notice.status = status;
        return ov::E_FAIL;
    };
    CLinkFileMap owned;
    owned.file = ov::OpenFileRead(notice.detail.c_str());
    uint64_t size = 0;
    if (owned.file == ov::InvalidFileHandle() || !ov::GetFileSize(owned.file, size))
        return refuse(CFilterNotice::EKind::SystemError, ov::LastErrorFailure());
    if (size == 0)
        return 0;
    const uint64_t limit = seams && seams->nLimit > 0 ? seams->nLimit : LinkFileLimit;
    if (size > limit)
        return refuse(CFilterNotice::EKind::TooLarge);
    owned.map = ov::CreateFileMapRO(owned.file, 0);
    owned.view = owned.map ? ov::MapViewRangeRO(owned.map, 0, 0) : nullptr;
    if (!owned.view)
        return refuse(CFilterNotice::EKind::SystemError, ov::LastErrorFailure());
    if (seams && seams->pfnMapped)
        seams->pfnMapped(seams->pContext, notice.detail.c_str());
    switch (DecodeLinkFileText(heap, static_cast<const uint8_t*>(owned.view), size, text, len)) {
    case ELinkFileText::Text:
        return 0;
    case ELinkFileText::Undecodable:
        return refuse(CFilterNotice::EKind::NotText);
    case ELinkFileText::ReadFault:
        break;
    }
    return refuse(CFilterNotice::EKind::Changed);
}

void ShowFilterNotice(CDocCore& doc, const CFilterNotice& notice)
{
    IDocPrompt* prompt = doc.GetPrompt();
    const char16_t* detail = notice.detail.c_str();
    switch (notice.kind) {
    case CFilterNotice::EKind::None:
        return;
    case CFilterNotice::EKind::SystemError:
        prompt->ShowErrorCodePath(notice.status, detail, 0x30);
        return;
    case CFilterNotice::EKind::TooLarge:
        prompt->ShowMessageId(MsgLinkFileTooLarge, detail, 0x30);
        return;
    case CFilterNotice::EKind::NotText:
        prompt->ShowMessageId(MsgLinkFileNotText, detail, 0x30);
        return;
    case CFilterNotice::EKind::LineTooLong:
        prompt->ShowMessageId(MsgLinkFileLineTooLong, detail, 0x30);
        return;
    case CFilterNotice::EKind::Changed:
        prompt->ShowMessageId(MsgLinkFileChanged, detail, 0x30);
        return;
    case CFilterNotice::EKind::BadRange:
        prompt->ShowMessageId(MsgBadNumberRange, detail, 0x40);
        return;
    }
}
