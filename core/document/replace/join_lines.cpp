// The join of lines behind DeleteCrWrapLogical: one template over the line storage
// (lines in memory, wide-encoding files, single-byte and counted byte pages) and the mode
// (runs put together, runs with one space for the leading blanks, every line with or
// without a separator). A group of lines is read whole before it changes: the texts of
// lines in memory are taken where they lie, those of file-backed lines are read through
// the checked loaders under the map-fault guard into one staging buffer and measured
// from what was read. The group's first line then grows once and takes the others'
// texts; the others are released and removed by one compaction at the end. A group
// that would pass the record limit ends its first record with no line end, so that the
// logical line goes on in the next record and no text moves.

#include "core/document/doc_core.h"
#include "core/document/read/line_reader.h"
#include "core/document/read/source_watch.h"
#include "core/document/replace/replace_records.h"
#include "core/document/replace/replace_run.h"
#include "core/runtime/platform/map_fault_guard.h"
#include "core/runtime/platform/no_memory.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string_view>
#include <vector>

namespace {

enum class EJoinStorage { Mem, Wide, ByteSingle, ByteCounted };

/// Join modes: runs put together, runs with one space, every line (without and with a
/// separator).
enum class EJoinMode { Runs, RunsSpaced, All, AllSeparated };

bool IsJoinBlank(char16_t c)
{
    return c == u' ' || c == u'\t' || c == 0x3000;
}

/// Units a line's stored bytes give in the storage: exact, or -1 when only counting the
/// decoded text tells (bytes of a counted page in the source file).
template <EJoinStorage TStorage>
int64_t StoredUnits(const CStrLine& rec, uint32_t codePage)
{
    const int64_t bytes = int64_t(rec.m_cbStored);
    if (!rec.InSourceFile())
        return bytes / 2;
    if constexpr (TStorage == EJoinStorage::Wide)
        return codePage == 65540 ? 3 * bytes : bytes / 2;
    else if constexpr (TStorage == EJoinStorage::ByteSingle)
        return bytes;
    else
        return -1;
}

/// One line of a group: where its text lies (in memory, or at an offset of the staging
/// buffer) and the units it adds after the blanks it drops.
struct CJoinPiece {
    const char16_t* m_pText;
    int64_t m_nStaged;
    int32_t m_nLen;
    int32_t m_nSkip;
    /// The record before goes on in this one (no line end between them): nothing is put
    /// between the two and no blank is dropped, the text is one line.
    bool m_bGoesOn;
};

/// The join of one request.
template <EJoinStorage TStorage, EJoinMode TMode>
class CJoin {
public:
    CJoin(CDocCore* doc, int64_t first, CPointU& end, std::u16string_view separator)
        : m_pDoc(doc), m_nFirst(first), m_nLast(end.y), m_End(end), m_Separator(separator),
          m_Tuning(ReplaceTuningOf(doc)), m_nLimit(m_Tuning.m_nMaxJoinedUnits), m_nCodePage(doc->m_nFileCodePage),
          m_Watch(*doc)
    {
    }

    ov::HRESULT Run(bool* changed)
    {
        // A file read in place that changed on disk joins nothing.
        ov::HRESULT status = m_Watch.Check();
        if (status < 0)
            return status;
        auto body = [&] {
            try {
                status = TMode == EJoinMode::All || TMode == EJoinMode::AllSeparated ? JoinAll() : JoinRuns();
            } catch (const std::bad_alloc&) {
                ov::RaiseNoMemory();
            }
        };
        if (!ov::CallCatchNoMemory(body))
            status = ov::E_OUTOFMEMORY;
        if (ov::Failed(status) && m_bChanged)
            Compact();
        if (changed)
            *changed = m_bChanged;
        return status;
    }

private:
    static constexpr bool Spaced = TMode == EJoinMode::RunsSpaced;
    static constexpr bool Separated = TMode == EJoinMode::AllSeparated;

    bool IsEmpty(int64_t y) const { return CDocCore::IsEmptyRecord(m_pDoc->RecordAt(y)); }

    /// The text of line y (not the group's first) as a piece, read now. False when it
    /// cannot be had or was read short; nothing has changed then.
    bool Take(int64_t y, CJoinPiece& piece)
    {
        const CStrLine* rec = m_pDoc->RecordAt(y);
        if (!rec)
            return false;
        piece = CJoinPiece{nullptr, -1, 0, 0, false};
        const CStrLine* before = m_pDoc->RecordAt(y - 1);
        piece.m_bGoesOn = before && before->GetLineEnd() == LineEndNone;
        if (rec->m_pText) {
            piece.m_pText = rec->m_pText->Text();
            piece.m_nLen = rec->m_pText->m_nLen;
        } else if (rec->m_cbStored != 0) {
            if constexpr (TStorage == EJoinStorage::Mem)
                return false;  // every line of a document in memory is held
            else if (!ReadStaged(y, *rec, piece))
                return false;
        }
        if (Spaced && !piece.m_bGoesOn) {
            const char16_t* text = Text(piece);
            while (piece.m_nSkip < piece.m_nLen && IsJoinBlank(text[piece.m_nSkip]))
                ++piece.m_nSkip;
        }
        return true;
    }

    /// Reads a file-backed line through the checked loader of the code page into the
    /// scratch buffer under the map-fault guard, then appends it to the staging buffer.
    bool ReadStaged(int64_t y, const CStrLine& rec, CJoinPiece& piece)
    {
        if (y == m_Tuning.m_nFailJoinReadLine)
            return false;
        const int64_t expected = StoredUnits<TStorage>(rec, m_nCodePage);
        const int64_t room = expected >= 0 ? expected : int64_t(rec.m_cbStored);
        if (room > 0x7FFFFF00)
            return false;
        // Sized before the guard: nothing under it allocates.
        if (room + 1 > int64_t(m_Scratch.m_n) && !m_Scratch.GetBufNoThrow(int(room + 35)))
            ov::RaiseNoMemory();
        CStrPtrT<char16_t> text;
        bool loaded = false;
        auto read = [&] {
            loaded = LoadStrLineTextForReplace(rec, m_pDoc, text, m_Scratch, m_nCodePage);
            // Text handed out in place (source bytes, a block of the line file) is copied
            // while the guard still holds.
            if (loaded && text.m_p && text.m_p != m_Scratch.m_p && text.m_nLen > 0 && text.m_nLen <= room) {
                std::memmove(m_Scratch.m_p, text.m_p, size_t(text.m_nLen) * sizeof(char16_t));
                text.m_p = m_Scratch.m_p;
            }
        };
        if (!ov::GuardedMapAccess(read) || !loaded || !text.m_p)
            return false;
        int64_t n = text.m_nLen;
        if (y == m_Tuning.m_nShortJoinReadLine && n > 0)
            --n;
        // Measured from the text read: a read handing back other than the line's units
        // is a failed read, never a line padded or cut.
        if (n < 0 || n > room || (expected >= 0 ? n != expected : n == 0))
            return false;
        piece.m_nStaged = int64_t(m_Stage.size());
        piece.m_nLen = int32_t(n);
        m_Stage.insert(m_Stage.end(), text.m_p, text.m_p + n);
        return true;
    }

    const char16_t* Text(const CJoinPiece& piece) const
    {
        return piece.m_pText ? piece.m_pText : m_Stage.data() + piece.m_nStaged;
    }

    void StartGroup()
    {
        m_Pieces.clear();
        m_Stage.clear();
    }

    /// Whether the texts of the group at line y read from the source file can be trusted:
    /// the file is as it was opened and no read of its view faulted. Asked after the group
    /// is read and before it changes, so that a changed file stops the join there.
    ov::HRESULT CheckRead(int64_t y)
    {
        if (m_Tuning.m_pfnJoinGroupRead)
            m_Tuning.m_pfnJoinGroupRead(m_Tuning.m_pJoinGroupReadContext, y);
        return m_Watch.Check();
    }

    /// The group's first line, loaded; its text must stay put while the others are read,
    /// so it is had first and grown last.
    CStrLine* First(int64_t y) { return m_pDoc->GetStrLine(y); }

    /// The status of a line that could not be had or read: the file-changed status when
    /// the source file changed on disk (the words the other roads give), else a failure.
    ov::HRESULT Unread() const
    {
        const ov::HRESULT changed = m_Watch.Check();
        return changed < 0 ? changed : ov::E_FAIL;
    }

    /// Grows line y to total units and writes the pieces behind its own text; with cut
    /// the record ends with no line end. False (nothing changed) when it cannot grow.
    /// With leadingSeparator the separator goes in front of the line's own text (the cut
    /// before it had no room for it).
    bool Write(CStrLine* rec, int64_t y, int64_t total, bool cut, bool trailingSeparator, bool leadingSeparator)
    {
        const int32_t own = rec->GetLength();
        const uint8_t kind = cut ? LineEndNone
                             : m_Pieces.empty()
                                 ? rec->GetLineEnd()
                                 : m_pDoc->RecordAt(y + int64_t(m_Pieces.size()))->GetLineEnd();
        char16_t* p = y == m_Tuning.m_nFailGrowthLine ? nullptr : EnsureLineCapacity(rec, m_pDoc, total);
        if (!p)
            return false;
        char16_t* w = p + own;
        if (leadingSeparator) {
            std::memmove(p + m_Separator.size(), p, size_t(own) * sizeof(char16_t));
            std::copy(m_Separator.begin(), m_Separator.end(), p);
            w += m_Separator.size();
        }
        for (const CJoinPiece& piece : m_Pieces) {
            if (Spaced && !piece.m_bGoesOn)
                *w++ = u' ';
            if (Separated && !piece.m_bGoesOn)
                w = std::copy(m_Separator.begin(), m_Separator.end(), w);
            const int32_t n = piece.m_nLen - piece.m_nSkip;
            if (n > 0)
                std::memcpy(w, Text(piece) + piece.m_nSkip, size_t(n) * sizeof(char16_t));
            w += n;
        }
        if (trailingSeparator)
            w = std::copy(m_Separator.begin(), m_Separator.end(), w);
        if (total > 0)
            p[total] = 0;
        rec->SetLineEnd(kind);
        rec->MarkEdited(m_pDoc);
        m_bChanged = true;
        return true;
    }

    /// Releases the lines after y that the group took.
    void Release(int64_t y)
    {
        const int64_t n = int64_t(m_Pieces.size());
        if (n == 0)
            return;
        // Numbered as if the groups above were already removed.
        RemoveJoinedLines(*m_pDoc, y, y + n, m_nRemoved);
        m_nRemoved += n;
    }

    /// The end column after the group holding line last: the text in front of line
    /// last's text moves it on (a column in blanks that went stays at the piece's start).
    void MoveEnd(int64_t total)
    {
        const CJoinPiece& lastPiece = m_Pieces.back();
        const int64_t x = std::clamp<int64_t>(m_End.x, 0, lastPiece.m_nLen);
        const int64_t kept = lastPiece.m_nLen - lastPiece.m_nSkip;
        m_End.x = total - kept + std::max<int64_t>(x - lastPiece.m_nSkip, 0);
    }

    void Compact()
    {
        const int64_t n = m_pDoc->CompactLineArray(m_nFirst, m_nLast);
        m_End.y -= n;
    }

    ov::HRESULT JoinRuns()
    {
        int64_t i = m_nFirst;
        for (;;) {
            while (i <= m_nLast && IsEmpty(i))
                ++i;
            if (i > m_nLast)
                break;
            CStrLine* rec = First(i);
            if (!rec)
                return Unread();
            if (i == m_nLast)
                break;
            StartGroup();
            int64_t total = rec->GetLength();
            int64_t j = i + 1;
            bool cut = false;
            for (; j <= m_nLast && !IsEmpty(j); ++j) {
                CJoinPiece piece;
                if (!Take(j, piece))
                    return Unread();
                const int64_t adds = piece.m_nLen - piece.m_nSkip + (Spaced && !piece.m_bGoesOn ? 1 : 0);
                if (total + adds > m_nLimit) {
                    cut = true;
                    break;
                }
                total += adds;
                m_Pieces.push_back(piece);
            }
            if (const ov::HRESULT read = CheckRead(i); read < 0)
                return read;
            if (m_Pieces.empty()) {
                if (cut) {
                    rec->SetLineEnd(LineEndNone);
                    rec->MarkEdited(m_pDoc);
                    m_bChanged = true;
                }
                i = j;
                continue;
            }
            if (!Write(rec, i, total, cut, false, false))
                return ov::E_OUTOFMEMORY;
            const bool holdsLast = j == m_nLast + 1;
            if (holdsLast)
                MoveEnd(total);
            Release(i);
            if (holdsLast)
                break;
            i = j;
        }
        if (!m_bChanged)
            return 1;
        Compact();
        return ov::S_OK;
    }

    ov::HRESULT JoinAll()
    {
        const int64_t sep = int64_t(m_Separator.size());
        // No record could hold the separator: refused before anything changes.
        if (Separated && sep > m_nLimit)
            return E_LINES_TOO_LARGE;
        int64_t g = m_nFirst;
        // The separator of the line break a cut fell on, owed to the next record's front.
        bool owed = false;
        while (g <= m_nLast) {
            CStrLine* rec = First(g);
            if (!rec)
                return Unread();
            StartGroup();
            const bool leading = owed;
            int64_t total = rec->GetLength() + (leading ? sep : 0);
            if (total > m_nLimit)
                return E_LINES_TOO_LARGE;  // the record and the separator owed to it
            int64_t stop = m_nLast + 1;
            bool cut = false;
            bool cutAtBreak = false;
            for (int64_t k = g + 1; k <= m_nLast; ++k) {
                CJoinPiece piece;
                if (!Take(k, piece))
                    return Unread();
                const int64_t between = piece.m_bGoesOn ? 0 : sep;
                const int64_t grown = total + between + piece.m_nLen;
                // With a separator, room for one more is kept for a cut.
                if (grown + (Separated ? sep : 0) > m_nLimit) {
                    cut = true;
                    cutAtBreak = !piece.m_bGoesOn;
                    stop = k;
                    break;
                }
                total = grown;
                m_Pieces.push_back(piece);
            }
            // A cut on a line break keeps its separator: at the end of this record when it
            // fits (only a record already near the limit leaves no room), else at the front
            // of the next.
            const bool trailing = Separated && cutAtBreak && total + sep <= m_nLimit;
            owed = Separated && cutAtBreak && !trailing;
            if (trailing)
                total += sep;
            if (!m_Pieces.empty() || cut || leading) {
                if (const ov::HRESULT read = CheckRead(g); read < 0)
                    return read;
                if (!Write(rec, g, total, cut, trailing, leading))
                    return ov::E_OUTOFMEMORY;
                if (stop == m_nLast + 1 && !m_Pieces.empty())
                    MoveEnd(total);
                else if (leading && g == m_nLast)
                    m_End.x += sep;  // the end's line alone, behind the separator put in front
                Release(g);
            }
            g = stop;
        }
        if (m_bChanged)
            Compact();
        return ov::S_OK;
    }

    CDocCore* m_pDoc;
    int64_t m_nFirst;
    int64_t m_nLast;
    CPointU& m_End;
    std::u16string_view m_Separator;
    const CReplaceTuning& m_Tuning;
    int64_t m_nLimit;
    uint32_t m_nCodePage;
    std::vector<CJoinPiece> m_Pieces;
    std::vector<char16_t> m_Stage;
    CLineBuf m_Scratch;
    CSourceWatch m_Watch;
    int64_t m_nRemoved = 0;
    bool m_bChanged = false;
};

using JoinWorker = ov::HRESULT (*)(CDocCore*, int64_t, CPointU&, std::u16string_view, bool*);

template <EJoinStorage TStorage, EJoinMode TMode>
ov::HRESULT Join(CDocCore* doc, int64_t first, CPointU& end, std::u16string_view separator, bool* changed)
{
    return CJoin<TStorage, TMode>(doc, first, end, separator).Run(changed);
}

#define OV_JOIN_ROW(S)                                                                       \
    {Join<EJoinStorage::S, EJoinMode::Runs>, Join<EJoinStorage::S, EJoinMode::RunsSpaced>, \
     Join<EJoinStorage::S, EJoinMode::All>, Join<EJoinStorage::S, EJoinMode::AllSeparated>}
/// The sixteen workers: storage by mode.
constexpr JoinWorker JoinWorkers[4][4] = {OV_JOIN_ROW(Mem), OV_JOIN_ROW(Wide), OV_JOIN_ROW(ByteSingle),
                                          OV_JOIN_ROW(ByteCounted)};
#undef OV_JOIN_ROW

bool IsSingleBytePage(uint32_t codePage)
{
    return (codePage >= 1250 && codePage <= 1258) || (codePage >= 28591 && codePage <= 28605) || codePage == 10000 ||
           codePage == 65539;
}

EJoinStorage JoinStorageOf(const CDocCore& doc)
{
    if (!doc.m_File.m_bFileBased && !doc.UsesTempFile())
        return EJoinStorage::Mem;
    const uint32_t codePage = doc.m_nFileCodePage;
    if (codePage == 65537 || codePage == 65538 || codePage == 65540)
        return EJoinStorage::Wide;
    return IsSingleBytePage(codePage) ? EJoinStorage::ByteSingle : EJoinStorage::ByteCounted;
}

}  // namespace

ov::HRESULT CDocCore::JoinLinesSub(int64_t first, CPointU& end, uint32_t mode, std::u16string_view separator,
                                   bool* changed)
{
    if (changed)
        *changed = false;
    if (mode > 2)
        return ov::E_NOTIMPL;
    if (first < 0 || end.y >= GetLogicalLines())
        return ov::E_INVALIDARG;
    if (first >= end.y)
        return 1;
    const size_t column = mode < 2 ? mode : separator.empty() ? 2 : 3;
    return JoinWorkers[size_t(JoinStorageOf(*this))][column](this, first, end, separator, changed);
}
