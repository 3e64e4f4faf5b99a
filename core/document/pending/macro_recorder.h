#pragma once
// Stand-in until the macro engine exists: IMacroRecorder, the recorder interface the
// typing code appends a typing run to, and CBasicMacroRecorder, which records no macro.

#include <cstdint>
#include <string>

class CDocCore;

/// The macro recorder of a document as the typing code uses it.
class IMacroRecorder {
public:
    virtual ~IMacroRecorder() = default;
    /// The text of the pending typing run (empty when none); typed characters are appended.
    virtual std::u16string& InsertText() const = 0;
    /// true records the run as one undo step (`CDocCore::FinishTypedText`); both forms
    /// then empty the run's text.
    virtual void FinishInsert(bool record) const = 0;
    virtual bool GetOverwrite() const = 0;
    virtual void SetOverwrite(bool overwrite) = 0;
    /// Non-zero while a macro is being recorded.
    virtual int BeginRecord() { return 0; }
    virtual void Record(char16_t /*token*/) {}
    virtual void EndRecord() {}
    virtual void Abort() {}
};

/// The document's own recorder: keeps the typing run, records no macro.
class CBasicMacroRecorder : public IMacroRecorder {
public:
    explicit CBasicMacroRecorder(CDocCore* doc) : m_pDoc(doc) {}
    std::u16string& InsertText() const override { return m_strText; }
    void FinishInsert(bool record) const override;
    bool GetOverwrite() const override { return m_bOverwrite; }
    void SetOverwrite(bool overwrite) override { m_bOverwrite = overwrite; }

private:
    CDocCore* m_pDoc;
    mutable std::u16string m_strText;
    bool m_bOverwrite = false;
};
