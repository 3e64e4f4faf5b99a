#pragma once
// The stored members of CCustomizeInfo as X-lists, in declaration order:
// X(type, name, reading rule, initial value) for integers, X(name, capacity)
// for texts. The record, its defaults and its store keys are all built from
// these lists, so they cannot disagree.

/// Integer members from m_nPrinterMarginTop up to m_abUrlChar (not included).
#define OV_CUSTOMIZE_INTS_1(X) \
    X(int32_t, m_nPrinterMarginTop, AsIs, 1000) \
    X(int32_t, m_nPrinterMarginBottom, AsIs, 1000) \
    X(int32_t, m_nPrinterMarginLeft, AsIs, 1000) \
    X(uint8_t, m_nWrapMode, AsIs, 0) \
    X(int32_t, m_nMarginNormal, AsIs, 80) \
    X(int32_t, m_nMarginQuote, AsIs, 80) \
    X(int32_t, m_nTabSpace, AsIs, 8) \
    X(int32_t, m_nEncodingRead, AsIs, 65536) \
    X(int8_t, m_nLineSpace, AsIs, 2) \
    X(int8_t, m_nCharSpace, AsIs, 0) \
    X(uint16_t, m_wParenPairBits, AsIs, 2039) \
    X(int8_t, m_nLineSpacePrint, AsIs, 2) \
    X(bool, m_bAutoCompleteParen, Bool, 0) \
    X(uint8_t, m_byteMinimapAspectPercent, AsIs, 100) \
    X(uint8_t, m_byteDefHighlight, AsIs, 1) \
    X(uint32_t, m_nAS, AsIs, 487) \
    X(bool, m_bShowUserDefinedGuides, Bool, 0) \
    X(uint8_t, m_byteScrollFlags, AsIs, 15) \
    X(bool, m_bTrackChanges, Bool, 1) \
    X(bool, m_bPreferUtf8, Bool, 1) \
    X(uint32_t, m_nAutoSaveTime, AsIs, 10) \
    X(uint8_t, m_nCheckFileChanged, AsIs, 1) \
    X(bool, m_bCheckFileDeleted, Bool, 0) \
    X(uint32_t, m_nEncodingNew, AsIs, 65001) \
    X(uint8_t, m_nCrLfNew, AsIs, 0) \
    X(bool, m_bShowOneLineAbove, Bool, 0) \
    X(bool, m_bRememberVisitedLinks, Bool, 1) \
    X(bool, m_bFixedPitchFont, Bool, 0) \
    X(uint8_t, m_byteMinimapZoomPercent, AsIs, 40) \
    X(int32_t, m_nEncodingWrite, AsIs, 0) \
    X(uint8_t, m_nCrLfWrite, AsIs, 0) \
    X(bool, m_bEnsureFinalNL, Bool, 0) \
    X(uint8_t, m_byteAiAssistOutput, AsIs, 0) \
    X(uint8_t, m_nSpecialSyntax, AsIs, 0) \
    X(uint8_t, m_byteAiAssistInput, AsIs, 0) \
    X(uint8_t, m_byteAiAssistConfPercent, AsIs, 0) \
    X(uint8_t, m_byteAiAssistFlags, AsIs, 0) \
    X(char16_t, m_chEscape, AsIs, 0) \
    X(bool, m_bPasteAnsi, Bool, 0) \
    X(bool, m_bNewTemplate, Bool, 0) \
    X(bool, m_bSaveAsNameEntity, Bool, 0) \
    X(bool, m_bInsertSpacesTab, Bool, 0) \
    X(char16_t, m_chIndentBegin, AsIs, 0) \
    X(char16_t, m_chIndentEnd, AsIs, 0) \
    X(char16_t, m_chEndOfStatement, AsIs, 0) \
    X(int32_t, m_nIndentSpace, AsIs, 8) \
    X(bool, m_bNoSpaceEdge, Bool, 0) \
    X(uint8_t, m_byteOpenFileInQuotes, AsIs, 0) \
    X(bool, m_bShowScrollOnlyActive, Bool, 0) \
    X(bool, m_bWrapPagePrint, Bool, 0) \
    X(int32_t, m_nPrinterMarginRight, AsIs, 1000) \
    X(int32_t, m_nMaxFindHilite, AsIs, 0) \
    X(bool, m_bPromptInvalidChar, Bool, 1) \
    X(uint8_t, m_byteUntitled, AsIs, 0) \
    X(uint8_t, m_byteMonitorInterval, AsIs, 0) \
    X(bool, m_bVirtualSpace, Bool, 0) \
    X(uint8_t, m_byteSmoothScrollSpeed, AsIs, 5) \
    X(bool, m_bShowIndentGuides, Bool, 0) \
    X(bool, m_bHorzGrid, Bool, 0) \
    X(bool, m_bSelectInURL, Bool, 0) \
    X(uint8_t, m_bRegexIndent, AsIs, 0) \
    X(uint8_t, m_byteDetectSV, AsIs, 1) \
    X(bool, m_bDetectTSV, Bool, 0) \
    X(bool, m_bDetectDSV, Bool, 0) \
    X(bool, m_bSpellQuote, Bool, 1) \
    X(bool, m_bSpellSingleQuotes, Bool, 1) \
    X(bool, m_bSpellDoubleQuotes, Bool, 1) \
    X(bool, m_bSpellComment, Bool, 1) \
    X(bool, m_bSpellScript, Bool, 0) \
    X(bool, m_bSpellInTag, Bool, 0) \
    X(bool, m_bSpellHilite, Bool, 0) \
    X(bool, m_bSpellHyperlink, Bool, 0) \
    X(bool, m_bSpellRest, Bool, 1) \
    X(bool, m_bSpell, Bool, 0) \
    X(bool, m_bSpellCamelCase, Bool, 0) \
    X(uint8_t, m_byteLsp, AsIs, 0) \
    X(bool, m_bEnableHeader, Bool, 1) \
    X(bool, m_bEnableFooter, Bool, 1) \
    X(bool, m_bHighlightMatchingTag, Bool, 0) \
    X(bool, m_bPromptRename, Bool, 0)

/// Integer members after m_abUrlChar, up to m_chTagRight.
#define OV_CUSTOMIZE_INTS_2(X) \
    X(bool, m_bNotepadDiary, Bool, 0) \
    X(bool, m_bPrintLineNum, Bool, 0) \
    X(bool, m_bPromptNullFile, Bool, 1) \
    X(uint8_t, m_bytePromptCrLf, AsIs, 0) \
    X(bool, m_bShowEOF, Bool, 1) \
    X(bool, m_bShowCR, Bool, 1) \
    X(bool, m_bShowTab, Bool, 0) \
    X(uint8_t, m_byteShowLineNum, AsIs, 0) \
    X(uint8_t, m_bShowLogicalLine, AsIs, 1) \
    X(bool, m_bWordWrap, Bool, 1) \
    X(bool, m_bFaceWrap, Bool, 0) \
    X(bool, m_bKinsokuWrap, Bool, 1) \
    X(bool, m_bSaveTabToSpace, Bool, 0) \
    X(bool, m_bSaveInsertCR, Bool, 0) \
    X(bool, m_bUseRecycleBin, Bool, 0) \
    X(bool, m_bAutoIndent, Bool, 0) \
    X(uint8_t, m_bWrapIndent, AsIs, 0) \
    X(bool, m_bHilite, Bool, 1) \
    X(bool, m_bLinkDblclick, Bool, 0) \
    X(bool, m_bFullPath, Bool, 1) \
    X(uint8_t, m_byteValidator, AsIs, 0) \
    X(bool, m_bCrLfSeparateMark, Bool, 0) \
    X(bool, m_bShowRuler, Bool, 0) \
    X(bool, m_bAutoSave, Bool, 0) \
    X(bool, m_bDeleteEmpty, Bool, 0) \
    X(bool, m_bSaveNotModified, Bool, 0) \
    X(bool, m_bBackupFolder, Bool, 0) \
    X(bool, m_bFolderIfRecycleFailed, Bool, 0) \
    X(bool, m_bAutoSaveFolder, Bool, 0) \
    X(uint8_t, m_bRenameBackup, AsIs, 0) \
    X(bool, m_bControlIME, Bool, 0) \
    X(bool, m_bRenameAutoSave, Bool, 0) \
    X(bool, m_bBackupSame, Bool, 0) \
    X(bool, m_bShowDbSpace, Bool, 0) \
    X(bool, m_bInitialFolder, Bool, 0) \
    X(bool, m_bPageVScroll, Bool, 0) \
    X(bool, m_bPageHScroll, Bool, 0) \
    X(bool, m_bHalfPageScroll, Bool, 0) \
    X(bool, m_bDetectUnicode, Bool, 1) \
    X(bool, m_bAllowCtrlChars, Bool, 0) \
    X(bool, m_bMoveCursorScroll, Bool, 0) \
    X(bool, m_bHorzLine, Bool, 0) \
    X(bool, m_bVertLine, Bool, 0) \
    X(uint8_t, m_byteScrollFlagsEx, AsIs, 4) \
    X(bool, m_bFastKeyRepeat, Bool, 0) \
    X(bool, m_bDBCharUrl, Bool, 0) \
    X(bool, m_bKanaUrl, Bool, 0) \
    X(bool, m_bShowPage, Bool, 0) \
    X(bool, m_bUsePrinterFont, Bool, 1) \
    X(bool, m_bSignatureNew, Bool, 0) \
    X(uint8_t, m_byteCharCheck, AsIs, 7) \
    X(bool, m_bSignatureWrite, Bool, 1) \
    X(bool, m_bIgnoreColorPrint, Bool, 0) \
    X(bool, m_bNoFullPathIfNotActive, Bool, 0) \
    X(bool, m_bSmoothScroll, Bool, 0) \
    X(bool, m_bNoChangeCrLf, Bool, 0) \
    X(bool, m_bShowSpace, Bool, 0) \
    X(bool, m_bWordWrapMark, Bool, 0) \
    X(bool, m_bPrintSeparatingLines, Bool, 0) \
    X(bool, m_bSameFontPrint, Bool, 1) \
    X(bool, m_bHiliteCorresParen, Bool, 0) \
    X(bool, m_bSelectInQuotes, Bool, 0) \
    X(bool, m_bDetectUTF8, Bool, 1) \
    X(bool, m_bDetectCharset, Bool, 0) \
    X(bool, m_bDetectAll, Bool, 0) \
    X(uint8_t, m_byteDeleteSpaceEnd, AsIs, 0) \
    X(bool, m_bSaveAsEntity, Bool, 0) \
    X(bool, m_bShowControl, Bool, 0) \
    X(uint8_t, m_bQuoteType, AsIs, 0) \
    X(char16_t, m_chKanjiInChar, AsIs, 66) \
    X(char16_t, m_chKanjiOutChar, AsIs, 66) \
    X(char16_t, m_chTagLeft, AsIs, 0) \
    X(char16_t, m_chTagRight, AsIs, 0)

/// Text members: zero-terminated UTF-16 buffers of the given capacity.
#define OV_CUSTOMIZE_TEXTS(X) \
    X(m_szHeader, 116) \
    X(m_szScriptBegin, 8) \
    X(m_szFooter, 116) \
    X(m_szScriptEnd, 8) \
    X(m_szPrefix, 80) \
    X(m_szKinsokuBegin, 128) \
    X(m_szKinsokuEnd, 128) \
    X(m_szDefExt, 128) \
    X(m_szPrefixList, 40) \
    X(m_szBackupPath, 260) \
    X(m_szAutoSavePath, 260) \
    X(m_szMultiCommentBegin, 16) \
    X(m_szMultiCommentEnd, 16) \
    X(m_szRegexIgnoreIndent, 512) \
    X(m_szRegexIndentBegin, 512) \
    X(m_szRegexIndentEnd, 512) \
    X(m_szRegexIndentStatement, 512) \
    X(m_szNewLineComment1, 16) \
    X(m_szNewLineComment2, 16) \
    X(m_szInitialFolder, 260) \
    X(m_szTemplateFile, 260) \
    X(m_szConfigCopiedFrom, 32)
