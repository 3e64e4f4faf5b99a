// The conversion table and the worker instances generated from it: for every Kind that
// has workers, one instance per storage (in memory, a UTF-16 file, a byte-encoding file)
// and scope.

#include "core/document/convert/convert_table.h"

#include "core/document/convert/convert_frame.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <utility>

namespace ov::conv1 {

namespace {

using K = EConvertKind;

/// Every id the driver or the workers know, in ascending order.
constexpr CConvertRow Rows[] = {
    {0, K::Lower, &LowerSpan},
    {1, K::Upper, &UpperSpan},
    {2, K::FullWidth, &FullWidthSpan},
    {3, K::HalfWidth, &HalfWidthSpan},
    {4, K::Capitalize, &CapitalizeSpan},
    {5, K::Normalize, &NormalizeSpan},
    {6, K::Normalize, &NormalizeSpan},
    {7, K::Normalize, &NormalizeSpan},
    {8, K::Normalize, &NormalizeSpan},
    {9, K::LowerLocale, &LocaleCaseSpan},
    {10, K::UpperLocale, &LocaleCaseSpan},
    {11, K::CapitalizeLocale, &LocaleCapitalizeSpan},
    {12, K::TrimTrailing, &TrimTrailingSpan},
    {13, K::TrimLeading, &TrimLeadingSpan},
    {14, K::Indent, &IndentSpan},
    {15, K::Unindent, &UnindentSpan},
    {0x10000, K::EncodeNumericRefs, &EncodeNumericRefsSpan},
    {0x10001, K::EncodeEntityRefs, &EncodeEntityRefsSpan},
    {0x10002, K::DecodeRefs, &DecodeRefsSpan},
    {0x10003, K::DecodeUcn, &DecodeUcnSpan},
    {0x10004, K::EncodeUcn, &EncodeUcnSpan},
    {0x10005, K::DecodePercent, &DecodePercentSpan},
    {0x10006, K::DecodePercent, &DecodePercentSpan},
    {0x10007, K::EncodePercent, &EncodePercentSpan},
    {0x10008, K::EncodePercentUtf8, &EncodePercentUtf8Span},
    {0x10009, K::FromBase64, nullptr},
    {0x1000A, K::FromBase64, nullptr},
    {0x1000B, K::ToBase64, nullptr},
    {0x1000C, K::ToBase64, nullptr},
    {0x1000D, K::SortSplit, &SortItemsSpan},
    {0x1000E, K::DeleteColumnRange, nullptr},
    {0x1000F, K::ClearColumnRange, nullptr},
    {0x20000, K::None, nullptr},
    {0x20001, K::None, nullptr},
    {0x20002, K::None, nullptr},
    {0x20003, K::None, nullptr},
    {0x20004, K::None, nullptr},
};

// FindConvertRow searches by bisection, so a row added out of order would make ids unfindable;
// this stops the build instead. Equal neighbouring ids pass the check, and the search then returns
// the first of them.
static_assert(std::is_sorted(std::begin(Rows), std::end(Rows),
                             [](const CConvertRow& a, const CConvertRow& b) { return a.m_nId < b.m_nId; }));

constexpr int StorageCount = 3;
// Both counts are factors of the slot number, so they must match the enumerators: with a fourth
// scope and this still 3, that scope would share its slot with the next Kind's Sel.
constexpr int ScopeCount = 3;

/// The worker of slot (storage, Kind, scope) by its index in the generated table.
template <size_t TIndex>
constexpr PFN_CONVERT1_WORKER WorkerAt()
{
    // Undoes the index formula of Convert1WorkerFor, with scope varying fastest, then Kind, then
    // storage. Slot 14, for example, is storage 0, Kind value 14 / 3 = 4 and scope 14 % 3 = 2,
    // Columns.
    constexpr auto storage = EColStorage(TIndex / (ConvertKindCount * ScopeCount));
    constexpr auto kind = EConvertKind(TIndex / ScopeCount % ConvertKindCount);
    constexpr auto scope = EConvertScope(TIndex % ScopeCount);
    // The test must be `if constexpr`: the discarded branch names no Convert1Worker, so
    // combinations without a worker are never instantiated.
    if constexpr (kind == EConvertKind::None || (IsCellKind(kind) && scope != AnyScope) ||
                  (IsBase64Kind(kind) && scope == EConvertScope::Lines))
        return nullptr;
    else
        return &Convert1Worker<storage, kind, scope>;
}

template <size_t... TIndex>
constexpr std::array<PFN_CONVERT1_WORKER, sizeof...(TIndex)> MakeWorkers(std::index_sequence<TIndex...>)
{
    return {WorkerAt<TIndex>()...};
}

// Built at compile time; taking the addresses here is what instantiates the workers, up to nine
// for each Kind.
constexpr auto Workers = MakeWorkers(std::make_index_sequence<StorageCount * ConvertKindCount * ScopeCount>());

}  // namespace

const CConvertRow* FindConvertRow(uint32_t id)
{
    // Finds the first row whose id is not below the one asked for, which may be a different id: 16
    // lands on the row of 0x10000, and 0x20005 on the end.
    const auto* it = std::lower_bound(std::begin(Rows), std::end(Rows), id,
                                      [](const CConvertRow& row, uint32_t value) { return row.m_nId < value; });
    // The end test comes first because the end must not be dereferenced. The row is static, so
    // callers never free it, and a row found may still have a null span routine, as 0x10009 does.
    return it != std::end(Rows) && it->m_nId == id ? it : nullptr;
}

PFN_CONVERT1_WORKER Convert1WorkerFor(EColStorage storage, EConvertKind kind, EConvertScope scope)
{
    const size_t index = (size_t(storage) * ConvertKindCount + size_t(kind)) * ScopeCount + size_t(scope);
    // A storage past the last gives null here, but a scope or Kind out of range can land on
    // another combination's slot, so callers must pass declared values.
    return index < Workers.size() ? Workers[index] : nullptr;
}

}  // namespace ov::conv1
