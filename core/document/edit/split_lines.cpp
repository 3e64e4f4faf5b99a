// The four split dispatchers: each picks its kernel instance by the options once, so no
// option is tested inside the per-line loop.

#include "core/document/edit/split_lines.h"

namespace {

// The last of three steps: Store, Lf and Kind are template arguments by now, and the progress flag
// becomes the fourth. The cursor goes by reference through all three, so the place where the
// kernel stopped reaches the caller on failure as well.
template <int Store, bool Lf, int Kind>
ov::HRESULT RunSplit(CDocCore* doc, bool progress, int64_t first, int64_t last, const char16_t*& cursor,
                     const char16_t* end, const std::u16string& prefix, uint64_t startOffset,
                     const CKeptBreaks* kept)
{
    return progress ? doc->SplitToLinesT<Store, Lf, Kind, true>(first, last, cursor, end, prefix, startOffset, kept)
                    : doc->SplitToLinesT<Store, Lf, Kind, false>(first, last, cursor, end, prefix, startOffset, kept);
}

template <int Store, bool Lf>
ov::HRESULT PickKind(CDocCore* doc, uint32_t options, int32_t kind, bool progress, int64_t first, int64_t last,
                     const char16_t*& cursor, const char16_t* end, const std::u16string& prefix,
                     uint64_t startOffset, const CKeptBreaks* kept)
{
    // Without KeepLineEnds the kind argument is ignored: -1 fails the kernel's test Kind >= 0, so
    // a new line keeps the ending found in the text.
    if (!(options & SplitOption::KeepLineEnds))
        return RunSplit<Store, Lf, -1>(doc, progress, first, last, cursor, end, prefix, startOffset, kept);
    if (kind == LineEndLf)
        return RunSplit<Store, Lf, 2>(doc, progress, first, last, cursor, end, prefix, startOffset, kept);
    if (kind == LineEndCr)
        return RunSplit<Store, Lf, 1>(doc, progress, first, last, cursor, end, prefix, startOffset, kept);
    // Whatever is neither LineEndLf nor LineEndCr lands here, so an odd value still gets a
    // compiled instance; the kernel then stores 0 as the line end.
    return RunSplit<Store, Lf, 0>(doc, progress, first, last, cursor, end, prefix, startOffset, kept);
}

// Two values of Lf, four of Kind and two of progress make 16 instances per store, the same list
// OV_SPLIT_INSTANCES_FOR spells out. A value added here and not there has no body to link against,
// since this unit does not include the kernel's body.
template <int Store>
ov::HRESULT Dispatch(CDocCore* doc, uint32_t options, int32_t kind, bool progress, int64_t first, int64_t last,
                     const char16_t*& cursor, const char16_t* end, const std::u16string& prefix,
                     uint64_t startOffset, const CKeptBreaks* kept)
{
    if (options & SplitOption::LfOnly)
        return PickKind<Store, true>(doc, options, kind, progress, first, last, cursor, end, prefix, startOffset, kept);
    return PickKind<Store, false>(doc, options, kind, progress, first, last, cursor, end, prefix, startOffset, kept);
}

// Passed for the two stores whose kernel branch does not read the prefix.
const std::u16string NoPrefix;

}  // namespace

ov::HRESULT CDocCore::SplitToLinesTemp(int64_t first, int64_t last, const char16_t*& cursor, const char16_t* end,
                                       int32_t kind, const std::u16string& prefix, uint32_t options, bool progress,
                                       const CKeptBreaks* kept)
{
    return Dispatch<SplitTempStore>(this, options, kind, progress, first, last, cursor, end, prefix, 0, kept);
}

// The text must already lie in the temporary line file, line ends included, with the unit at
// cursor stored at byte startOffset. The kernel only counts on from there and writes nothing to
// the file.
ov::HRESULT CDocCore::SplitToLinesTempPos(int64_t first, int64_t last, const char16_t*& cursor,
                                          const char16_t* end, int32_t kind, uint32_t options, uint64_t startOffset,
                                          bool progress, const CKeptBreaks* kept)
{
    return Dispatch<SplitTempPosStore>(this, options, kind, progress, first, last, cursor, end, NoPrefix,
                                       startOffset, kept);
}

ov::HRESULT CDocCore::SplitToLinesArena(int64_t first, int64_t last, const char16_t*& cursor, const char16_t* end,
                                        int32_t kind, const std::u16string& prefix, uint32_t options, bool progress,
                                        const CKeptBreaks* kept)
{
    return Dispatch<SplitArenaStore>(this, options, kind, progress, first, last, cursor, end, prefix, 0, kept);
}

ov::HRESULT CDocCore::SplitToLinesArena2(int64_t first, int64_t last, const char16_t*& cursor,
                                         const char16_t* end, int32_t kind, uint32_t options, bool progress,
                                         const CKeptBreaks* kept)
{
    return Dispatch<SplitArena2Store>(this, options, kind, progress, first, last, cursor, end, NoPrefix, 0, kept);
}
