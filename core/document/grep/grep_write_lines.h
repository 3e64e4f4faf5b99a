#pragma once
// Writing find-in-files result lines into the results document: each line formatted in the
// run's output format and appended at the document's end, a text with line ends as several
// document lines, through the four operations of the line store it needs.

#include "core/document/grep/grep_data.h"

#include <cstdint>

class CDocCore;
struct CStrLine;
struct StrStruct;

/// What writing result lines needs of the output document's line store. The document core's
/// own (`CGrepDocOutputLines`) unless a test puts another in CGrepData::m_pOutputLines.
class IGrepOutputLines {
public:
    /// Whether the document keeps its line texts in a temporary line file.
    virtual bool UsesLineFile() = 0;
    /// A new record (all zero) at the end of the line array, or null when it cannot grow.
    virtual CStrLine* AppendRecord() = 0;
    /// Removes the last record of the line array.
    virtual void RemoveLastRecord() = 0;
    /// A text block of n units and a terminator from the document's text heap, or null.
    virtual StrStruct* AllocText(int64_t n) = 0;
    /// Writes the n units as the record's text in the temporary line file; false when the
    /// file refused them (the record is unchanged).
    virtual bool WriteTemp(CStrLine* record, const char16_t* text, int64_t n) = 0;

protected:
    ~IGrepOutputLines() = default;
};

/// The line store of a document core.
class CGrepDocOutputLines final : public IGrepOutputLines {
public:
    explicit CGrepDocOutputLines(CDocCore& doc) : m_doc(doc) {}
    bool UsesLineFile() override;
    CStrLine* AppendRecord() override;
    void RemoveLastRecord() override;
    StrStruct* AllocText(int64_t n) override;
    bool WriteTemp(CStrLine* record, const char16_t* text, int64_t n) override;

private:
    CDocCore& m_doc;
};

/// Writes the lines of array, in order, at the end of the output document doc in the run's
/// output format: each document line takes run.m_nOutLine as its position value, which then
/// grows by one, and is marked changed. Without run.m_bSingleLine a formatted text with line
/// ends (CR LF, CR, LF) becomes one document line per piece, each ending with the line end
/// that closed it and the last with the document's default; a text ending with a line end
/// gives no empty line after it. With run.m_bSingleLine (the find text holds no line break)
/// every result is one line, formatted straight into its text block unless the document
/// keeps a temporary line file. 0 when every line was written; 0x8007000E when a record, a
/// text block or the line file failed: the lines written before stay, the failed one leaves
/// no record, nothing more of the array is written. The array is not changed.
ov::HRESULT GrepWriteResultLines(CDocCore& doc, CGrepData& run, const CGrepResultLineArray& array);

/// Writes the n units of text at the end of the output document doc as document lines:
/// each piece up to a CR LF (kind 0), a CR alone (1) or an LF (2) becomes a line with that
/// line end and run.m_nOutLine as its position value (which then grows by one); the piece
/// after the last line end is a line with the document's default line end, so a text that
/// ends with a line end adds a last, empty line. 0, or 0x8007000E when a record, a text
/// block or the line file failed: the lines written before stay, the failed one leaves no
/// record.
ov::HRESULT GrepAppendDocumentLines(CDocCore& doc, CGrepData& run, const char16_t* text, int64_t n);

/// The one-line path: formats line into a text block of the document's text heap for the
/// record just appended, with position value counter (then incremented) and lineEnd. 0, or
/// 0x8007000E when no block could be had (the record is unchanged).
ov::HRESULT GrepWriteOneResultLine(CStrLine* record, IGrepOutputLines& store, const CGrepResultLine& line,
                                   uint64_t& counter, uint8_t format, uint8_t lineEnd);
