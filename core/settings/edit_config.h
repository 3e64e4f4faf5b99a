#pragma once
// CEditConfig: the `.editorconfig` properties that apply to one document, as the document
// core reads them (0 everywhere means "not given").

#include <cstdint>

class CEditConfig {
public:
    /// 0 not given, 2 spaces, any other value tabs.
    int32_t m_nEcIndentStyle = 0;
    /// 0 not given, 2 true, other false.
    int32_t m_nEcTrimTrailing = 0;
    int32_t m_nEcFinalNewline = 0;
    /// 0 not given, -1 switched off, else a column count.
    int32_t m_nEcMaxLineLength = 0;
    /// 0 not given, else a line-end setting as the configuration stores it.
    uint8_t m_byEcEndOfLine = 0;
    /// 0 not given, 256 "tab", else columns.
    int32_t m_nEcIndentSize = 0;
    /// 0 not given, else columns.
    int32_t m_nEcTabWidth = 0;
};
