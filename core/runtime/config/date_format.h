#pragma once
// Date notations: CDateFormat, one parsed notation such as "yyyy/MM/dd" or
// "MMM d, yyyy HH:mm", and CDateFormats, the list of notations a user accepts.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

/// One parsed date notation. Field letters: y (yy or yyyy), M (M, MM, MMM
/// abbreviated name, MMMM full name), d (d or dd); separators are runs of
/// other characters. A time "HH:mm:ss" or "HH:mm" may follow a three-field
/// date, or stand alone.
class CDateFormat {
public:
    std::u16string m_asMonthLower[12];  ///< month names in lower case; empty for numeric months
    std::u16string m_asMonthUpper[12];
    std::u16string m_sDateTimeSep;  ///< text between date and time, or after a date without time
    std::u16string m_sSep1;  ///< between the first and second field
    std::u16string m_sSep2;  ///< between the second and third field
    int m_nOrder = 0;  ///< 0 y-M-d, 1 d-M-y, 2 M-d-y, 3 y-M, 4 M-y
    int m_nTime = 0;  ///< 0 none, 1 date + HH:mm:ss, 2 date + HH:mm, 3 only HH:mm:ss, 4 only HH:mm
    int m_nMaxMonthLen = 0;
    int m_nMinMonthLen = 0;
    uint8_t m_nMonth = 1;  ///< 1 M, 2 MM, 3 MMM, 4 MMMM
    bool m_bYear4 = false;
    bool m_bDay2 = false;
    bool m_bAsciiMonths = true;

    CDateFormat();

    /// Parses one notation (empty: the current locale's short date notation).
    /// False when it is not valid (also at 260 characters or more); the
    /// record then holds the fallback form (y-M-d with "-", numeric month).
    bool Init(std::u16string_view notation);

    /// Writes the current locale's short date notation; returns its length
    /// plus 1, or 0 (the output made empty when the capacity is positive).
    static int GetDefString(char16_t* output, int capacity);

    bool UsesMonthNames() const { return m_nMonth >= 3; }
    bool IsTimeOnly() const { return m_nTime == 3 || m_nTime == 4; }

private:
    void SetFallback();
    bool ParseDate(std::u16string_view notation);
    bool ParseAfterDate(std::u16string_view rest);
    bool FetchMonthNames();
};

/// The notations a user accepts, in the order given.
class CDateFormats {
public:
    std::vector<CDateFormat> m_formats;
    int m_nOrder = 0;  ///< the order of the first notation
    bool m_bMonthNames = false;  ///< some notation uses month names
    bool m_bDate = true;  ///< the notations carry a date (all agree)

    /// Splits the list at "|", drops empty items and exact duplicates, and
    /// initialises from the rest.
    bool Init(std::u16string_view list);

    /// Replaces the list; with no notations the locale's short date notation.
    /// False when a notation does not parse, mixes dates with times only, or
    /// is numeric and ambiguous with an earlier one of another order (same
    /// separators); the notations before the failing one stay.
    bool Init(const std::vector<std::u16string>& notations);
};
