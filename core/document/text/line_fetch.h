#pragma once
// Line-fetch policies of the text-out families (selected text, box rows, cell text): how a
// line record's text is had for each place the document keeps it. One policy object
// lives for one call (or one worker part) and owns its scratch buffer and read context.

#include "core/document/doc_core.h"
#include "core/document/read/line_reader.h"
#include "core/document/read/thread_buf.h"
#include "core/document/str_line.h"

#include <algorithm>
#include <memory>

/// The storage kind of a document's lines for the text-out families.
enum class ELineStore { Memory, WideFile, ByteFile };

/// Lines held in memory: the record's own text.
struct CLineFetchMemory {
    explicit CLineFetchMemory(CDocCore* /*doc*/) {}
    bool Text(const CStrLine& rec, CStrPtrT<char16_t>& out)
    {
        out.m_p = rec.GetText() ? rec.GetText() : u"";
        out.m_nLen = rec.GetLength();
        return true;
    }
};

/// Lines read from the source file or the temporary line file, decoded when the file's code
/// page is not a wide one (65537, 65538, 65540). Raises out of memory when the scratch
/// buffer or the read context cannot be had.
/// Makes buf as long as the document's longest line and 96 units more, the room every
/// reader of a line writes into. Raises out of memory.
inline void SizeLineFetchBuf(const CDocCore& doc, CLineBuf& buf)
{
    const int64_t longest = std::max<int64_t>(doc.m_nMaxLineLength, doc.m_nLongestLine);
    buf.GetBuf(int(std::min<int64_t>(longest + 96, 0x7FFFFF00)));
}

template <bool TWide>
struct CLineFetchFile {
    explicit CLineFetchFile(CDocCore* doc) : m_pDoc(doc), m_ctx(new CThreadBuf(doc, false, false))
    {
        SizeLineFetchBuf(*doc, m_buf);
    }
    /// False when the line could not be read.
    bool Text(const CStrLine& rec, CStrPtrT<char16_t>& out)
    {
        out.m_p = nullptr;
        out.m_nLen = 0;
        if constexpr (TWide)
            rec.GetTextPtrCtx(m_pDoc, out, m_buf, m_ctx.get());
        else
            rec.GetStrPtrBufCtx(m_pDoc, out, m_buf, m_ctx.get());
        return out.m_p != nullptr;
    }
    CDocCore* m_pDoc;
    std::unique_ptr<CThreadBuf> m_ctx;
    CLineBuf m_buf;
};

using CLineFetchWide = CLineFetchFile<true>;
using CLineFetchByte = CLineFetchFile<false>;

/// Lines kept in any way (in memory, in a file of any code page, the hexadecimal view),
/// for two documents kept in different ways: the record's own reader. False when the line
/// could not be read.
struct CLineFetchMixed {
    explicit CLineFetchMixed(CDocCore* doc) : m_pDoc(doc) { SizeLineFetchBuf(*doc, m_buf); }
    bool Text(const CStrLine& rec, CStrPtrT<char16_t>& out)
    {
        out = {};
        rec.GetStrPtrBuf(m_pDoc, out, m_buf);
        return out.m_p != nullptr || rec.GetLength() == 0;
    }
    CDocCore* m_pDoc;
    CLineBuf m_buf;
};

/// The storage kind of doc: in memory unless its lines stay in a file; a file's kind by the
/// source code page.
inline ELineStore LineStoreOf(const CDocCore& doc)
{
    if (!doc.UsesTempFile() && !doc.ReadsLinesInPlace())
        return ELineStore::Memory;
    return LineTextKindOf(doc.m_nFileCodePage) == ELineTextKind::Byte ? ELineStore::ByteFile : ELineStore::WideFile;
}

/// The text of a line end kind as the line's own (none counts as CR LF where a row end is
/// written regardless).
inline const char16_t* OwnLineEnd(uint8_t kind, int64_t& units)
{
    switch (kind) {
    case LineEndLf:
        units = 1;
        return u"\n";
    case LineEndCr:
        units = 1;
        return u"\r";
    default:
        units = 2;
        return u"\r\n";
    }
}
