#pragma once
// CDocValidatorMsg: one validation message of a separated-values document, and the
// order in which a message list is shown (by line, then by cell).

#include <cstdint>
#include <string>

/// One validation message. An empty text shows the text of the message id.
struct CDocValidatorMsg {
    std::u16string m_strText;
    int64_t m_nLine = 0;
    int32_t m_nColumn = 0;
    uint32_t m_nId = 0;
};

/// Message ids of the validation.
constexpr uint32_t ValidatorInconsistentColumns = 404;
constexpr uint32_t ValidatorInvalidQuotes = 449;

/// True when a comes before b: by line, then by column.
bool CompareValidatorMsg(const CDocValidatorMsg& a, const CDocValidatorMsg& b);
