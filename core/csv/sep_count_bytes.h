#pragma once
// Separator counts of one line taken on its stored bytes, one byte for one unit: the
// count check of lines still untouched in a byte-encoding file, whose separator and quote
// are plain ASCII bytes that stand for themselves in the file's code page. Each function
// follows the rules of its UTF-16 counterpart in sep_count.h exactly, so a clean line
// gets the same count on either path; they keep no state and may run on many threads.
//
// The quoted forms return 0 or SepQuoteProblem and write the position of the line's first
// quoting problem (bytes from first) while *problem is still -1; a line that is empty or
// holds no quote is counted as the plain kind counts it. A separator string of fewer than
// one byte is refused: count 0.

#include "core/csv/sep_count.h"

#include <cstdint>

// Escape kind: a separator preceded by a backslash does not split (only that one byte is
// looked at; a separator as the first byte always splits).
int CountSepEscA(char sep, const char* first, const char* last);
int CountSepEscStrA(const char* sep, int sepLen, const char* first, const char* last);
/// CountSepEscA on the Markdown row with its missing border pipes added (with
/// `markdown`), the first byte of `delimiterBytes` as separator; writes the count, returns 0.
uint32_t CountSepEscMdA(bool markdown, const char* first, const char* last, int* count, const char* delimiterBytes);

/// Plain kind with a separator string: occurrences without overlap.
int CountSepStrA(const char* sep, int sepLen, const char* first, const char* last);

// Quoted kind. The strict forms end at the first problem; the lenient forms go on and
// count the cells the cell scanners split the line into. A quoted cell still open at the
// line's end is a problem for both.
uint32_t CountSepQuotedA(const char* first, const char* last, int* count, const char* delimiterBytes, char quote,
                         int* problem);
uint32_t CountSepQuotedLenientA(const char* first, const char* last, int* count, const char* delimiterBytes,
                                char quote, int* problem);
uint32_t CountSepQuotedStrA(const char* first, const char* last, int* count, const char* delimiterBytes,
                            int sepLen, char quote, int* problem);
uint32_t CountSepQuotedLenientStrA(const char* first, const char* last, int* count, const char* delimiterBytes,
                                   int sepLen, char quote, int* problem);

/// The validation forms: the lenient rules, except that a quoted cell still open at the
/// line's end returns SepOpenQuotedCell alone (no position recorded, the count so far
/// stored): the record may go on over the next lines, which only the text scan follows.
uint32_t ValidateQuotedLineA(const char* first, const char* last, int* count, const char* delimiterBytes,
                             int* problem, char quote);
uint32_t ValidateQuotedLineStrA(const char* first, const char* last, int* count, const char* delimiterBytes,
                                int sepLen, int* problem, char quote);
