#pragma once
// The Numbering dialog ("IDD_NUMBERING": the first value and the increment as typed, the
// number of lines, the format and the options of a count the selection fixes, checked as
// they are typed and remembered in the user defaults on OK) and the Auto Fill dialog
// ("IDD_AUTO_FILL": the direction, copy or series, the series' difference and how many
// lines or cells to fill, as the pane proposed them). Main thread only.

#include "app/csv/csv_dialogs.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

/// Whether a numbering of lines values from first by increment in the format of flags
/// (0x700: 0 decimal, 0x100 hexadecimal, 0x200 octal, 0x300 base 2, 0x400 characters) is
/// sound: a first value, an increment of decimal digits after at most one minus sign (empty
/// or "-" is 0) within 64 bits, 1 to upperLimit lines, a first value the format can read,
/// and a last value within 64 bits (characters: within Unicode).
bool OVCheckNumbering(std::u16string_view first, std::u16string_view increment, int64_t lines, uint32_t flags,
                      int64_t upperLimit);
/// A text holding one signed 64-bit integer with blanks around it and nothing else; none
/// for any other text or a number beyond 64 bits.
std::optional<int64_t> OVWholeInteger(const std::string& text);

class OVNumberingDialog final : public COVCsvDialog {
public:
    const char* Template() const override { return "IDD_NUMBERING"; }
    static constexpr uint32_t Fixed = 0x1;
    static constexpr uint32_t CapitalLetters = 0x2;
    static constexpr uint32_t SkipEmptyLines = 0x4;
    static constexpr uint32_t Restart = 0x8;
    static constexpr uint32_t RestartDiscontinuous = 0x10;
    static constexpr uint32_t FormatMask = 0x700;
    static constexpr uint32_t Hexadecimal = 0x100;

    /// lines: the proposed count; bit 0 of flags: the selection fixes it; upperLimit: the
    /// most lines (below 1: no limit).
    OVNumberingDialog(const OVDialogTemplate* dialog, int64_t lines, uint32_t flags, int64_t upperLimit);
    static std::shared_ptr<OVNumberingDialog> Make(int64_t lines, uint32_t flags, int64_t upperLimit);

    /// The controls into the results; whether they pass OVCheckNumbering.
    bool TakeValues();
    void ShowHide() override;
    void DialogCommand(const std::string& id) override { (void)id; ShowHide(); }
    /// Refuses (a beep) values that fail the check; else stores them.
    bool DialogOK() override;

    const std::string& First() const { return m_first; }
    const std::string& Increment() const { return m_increment; }
    int64_t Lines() const { return m_lines; }
    uint32_t Flags() const { return m_flags; }
    int64_t UpperLimit() const { return m_nUpper; }

private:
    uint32_t m_nFixed = 0;
    int64_t m_nUpper = 0;
    uint32_t m_flags = 0;
    std::string m_first;
    std::string m_increment;
    int64_t m_lines = 0;
};

class OVAutoFillDialog final : public COVCsvDialog {
public:
    const char* Template() const override { return "IDD_AUTO_FILL"; }
    /// The most lines a document holds; a fill may not grow it beyond.
    static constexpr int64_t LineLimit = 0xFFFFFFFFFF;

    /// diff, lines, dir (0 right, 1 down, 2 left, 3 up) and type (0 copy only, 1 series, 2
    /// copy with a series possible) as the pane proposes them; multiple: several examples
    /// give the difference; cells: the fill is over cells.
    OVAutoFillDialog(const OVDialogTemplate* dialog, int64_t diff, int64_t lines, int32_t dir, int32_t type,
                     bool multiple, bool cells);
    static std::shared_ptr<OVAutoFillDialog> Make(int64_t diff, int64_t lines, int32_t dir, int32_t type,
                                                  bool multiple, bool cells);
    /// The document's line count: a count above LineLimit minus it is refused.
    void SetDocumentLines(int64_t lines);

    /// The first direction radio that is on (right, down, left, up); 1 when none is.
    int32_t SelectedDir() const;
    /// Whether the difference and the count are sound; if so they become the results.
    bool Validate();
    void ShowHide() override;
    void TextChanged(std::string_view id) override { (void)id; ShowHide(); }
    void DialogCommand(const std::string& id) override { (void)id; ShowHide(); }
    bool DialogOK() override { return Validate(); }

    int64_t Diff() const { return m_diff; }
    int64_t Lines() const { return m_lines; }
    int32_t Dir() const { return m_dir; }
    int32_t Type() const { return m_type; }

private:
    bool m_bMultiple = false;
    bool m_bCells = false;
    int64_t m_nDocumentLines = 0;
    int32_t m_dir = 1;
    int32_t m_type = 0;
    int64_t m_diff = 0;
    int64_t m_lines = 0;
};
