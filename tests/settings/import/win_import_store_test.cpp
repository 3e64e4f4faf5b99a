// Every list the Windows import gives is one its store takes: for seeded streams and
// blobs, well formed and damaged, each importer's result passes its store's checker and
// comes back unchanged through save, the settings JSON text and load.

#include "core/settings/import/win_lists.h"

#include "tests/support/winblob/win_blob_builder.h"
#include "tests/support/winblob/win_import_check.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

namespace ov {
namespace {

using test::CStreamBuilder;

// All random choices go through one mt19937, whose sequence for a given seed is fixed by the C++
// standard, and through a plain modulo instead of the library's distributions, whose results may
// differ between standard libraries.
class CGen {
public:
    explicit CGen(uint32_t seed) : m_rng(seed) {}

    // Gives 0 to n - 1. For n = 0 it gives 0 without drawing, which avoids a division by zero but
    // is no valid index into an empty container.
    uint32_t Below(uint32_t n) { return n ? m_rng() % n : 0; }
    bool OneIn(uint32_t n) { return Below(n) == 0; }
    // One value in four is an arbitrary 32-bit pattern, so large and negative numbers occur. The
    // rest lie between -5 and 34, close to the small bounds the importers apply.
    int32_t Int() { return OneIn(4) ? static_cast<int32_t>(m_rng()) : static_cast<int32_t>(Below(40)) - 5; }

    // Short texts from awkward units; now and then one near a store's limit.
    std::u16string Text()
    {
        // Holds an embedded NUL, line ends and single surrogate halves, so texts may be invalid
        // UTF-16 and may end early for code that stops at a NUL.
        static const char16_t Palette[] = {u'a', u'b', u',', u'\t', u'\0', u'\r', u'\n', 0xD800, 0xDC00, 0xE9, 0x3042};
        size_t length = Below(8);
        if (OneIn(40))
            length = 35 + Below(10);
        // Overrides the two lengths above with 9990 to 10009, which puts the text on either side
        // of 10000 units.
        if (OneIn(200))
            length = 9990 + Below(20);
        std::u16string text;
        for (size_t i = 0; i < length; ++i) {
            // A pair takes two units, so it is added only where two still fit, and the extra step
            // of i accounts for the second one. With length 5 and i = 4 no pair is possible, and
            // the text always ends at exactly the chosen length.
            if (OneIn(12) && i + 1 < length) {
                text += u"\U0001F600";
                ++i;
                continue;
            }
            text += Palette[Below(std::size(Palette))];
        }
        return text;
    }

    // Lends out the same engine, so raw 32-bit draws stay part of the one seeded sequence.
    std::mt19937& Rng() { return m_rng; }

private:
    std::mt19937 m_rng;
};

// Damage, on one stream in two: a count or length field set to an awkward value, a byte
// changed, or the end cut.
std::vector<uint8_t> Damage(const test::CBlobWriter& w, CGen& g)
{
    // Changes a copy, because the field positions in w describe the bytes as they were written.
    // Only results 0 to 2 of the six do damage; 3 to 5 fall to the default and return the bytes as
    // they are.
    std::vector<uint8_t> bytes = w.m_bytes;
    switch (g.Below(6)) {
    case 0: {
        // The writer must have recorded at least one field: with none, Below(0) gives 0 and the
        // index would be out of range.
        const test::CBlobField& field = w.m_fields[g.Below(static_cast<uint32_t>(w.m_fields.size()))];
        // The two large odd values aim at products computed in 32 bits. Three times 715827883 is
        // 2147483649, beyond the signed maximum, and three times 1431655766 is 4294967298, which
        // wraps to 2 and would look like a small, satisfiable need.
        const int64_t values[] = {0, 1, 2, 0x7fffffff, 715827883, 1431655766, -1, test::OnePastField(bytes, field)};
        return test::WithField(bytes, field, values[g.Below(std::size(values))]);
    }
    case 1:
        // The mask is 1 to 255 and never 0, so the chosen byte really changes.
        bytes[g.Below(static_cast<uint32_t>(bytes.size()))] ^= static_cast<uint8_t>(1 + g.Below(255));
        return bytes;
    case 2:
        // The new size is at most one less than the old one, so something is always cut; size 0
        // gives an empty blob.
        bytes.resize(g.Below(static_cast<uint32_t>(bytes.size())));
        return bytes;
    default:
        return bytes;
    }
}

// Random values in each typed section, the first ones shaped to the importer.
CStreamBuilder RandomStream(CGen& g, uint32_t tag, EWindowsStringForm form, std::vector<int32_t> head32,
                            std::vector<int32_t> headExt, size_t records, size_t stringsPer, size_t int32Per,
                            size_t flagsPer, size_t int16Per = 0, size_t bytesPer = 0, size_t int64Per = 1)
{
    // Values of each type go to a list of their own, so only the order within one type matters:
    // the head values come first, then those of each record in turn. A count in the head is not
    // compared with records, which lets callers declare more than is stored.
    CStreamBuilder b;
    b.tag = tag;
    b.form = form;
    b.int32 = std::move(head32);
    b.int32Ext = std::move(headExt);
    for (size_t i = 0; i < records; ++i) {
        for (size_t k = 0; k < stringsPer; ++k)
            b.strings.push_back(g.Text());
        for (size_t k = 0; k < int32Per; ++k)
            b.int32.push_back(g.Int());
        for (size_t k = 0; k < flagsPer; ++k)
            b.flags.push_back(g.OneIn(2));
        // Draws above 65535 lose their upper bits in the cast, for example 65536 becomes 0.
        // Together with the explicit one in eight, zeros are common enough to reach the importers'
        // checks for them.
        for (size_t k = 0; k < int16Per; ++k)
            b.int16.push_back(static_cast<uint16_t>(g.OneIn(8) ? 0 : g.Below(70000)));
        for (size_t k = 0; k < bytesPer; ++k)
            b.bytes.push_back(static_cast<uint8_t>(g.Below(256)));
        // A third of the values are 0 to 3, so repeats are frequent. The others are 32-bit draws
        // moved up by 20 bits, which stay below 2^52 and are never negative.
        for (size_t k = 0; k < int64Per; ++k)
            b.int64.push_back(g.OneIn(3) ? static_cast<int64_t>(g.Below(4)) : static_cast<int64_t>(g.Rng()()) << 20);
    }
    return b;
}

using CRun = std::function<std::string(const std::vector<uint8_t>&, bool&)>;
using CMake = std::function<test::CBlobWriter(CGen&)>;

// One test parameter. make returns the writer and not just its bytes, because Damage needs the
// recorded field positions. run sets its bool to whether the importer accepted the blob and
// returns a description of the problem, empty when there is none.
struct CImporter {
    const char* name;
    CMake make;
    CRun run;
};

// Turns a reader that fills a TList into a CRun; the type of the list selects the CheckImported
// overload. The callers wrap each importer in a lambda because a plain function pointer would not
// carry a default for a trailing parameter.
template <typename TList, typename TRead>
CRun ListRun(TRead read)
{
    return [read](const std::vector<uint8_t>& bytes, bool& ok) {
        TList list{};
        ok = read(bytes.data(), bytes.size(), list);
        // The check runs whatever ok says, so what a refused blob leaves in the list has to be
        // acceptable as well.
        return test::CheckImported(list);
    };
}

std::vector<CImporter> Importers()
{
    using F = EWindowsStringForm;
    std::vector<CImporter> all;
    all.push_back({"CsvModes",
                   [](CGen& g) {
                       // Gives 0 to 6, which includes version 0, refused by the importer, and the
                       // layouts 1 to 5.
                       const int32_t version = static_cast<int32_t>(g.Below(7));
                       // 70 is more than the 64 modes the importer keeps, so its cut is reached
                       // too.
                       const size_t modes = g.OneIn(20) ? 70 : g.Below(5);
                       // The amounts per mode fit the fullest layout, version 5: three strings,
                       // three 32-bit numbers, 4 + 3 + 1 + 4 = 12 flags, a quote unit and two
                       // bytes. Lower versions take less per mode, so later modes read values
                       // meant for earlier ones.
                       CStreamBuilder b = RandomStream(g, WindowsCsvModesTag, F::Utf8, {version}, {}, modes, 3, 3, 12, 1, 2);
                       // The count has to stand before the quote units that RandomStream has
                       // already added. Half the time it claims one mode more than was written.
                       b.int16.insert(b.int16.begin(), static_cast<uint16_t>(modes + g.Below(2)));
                       return b.Write();
                   },
                   ListRun<std::vector<CSV>>([](auto d, auto n, auto& l) { return ReadWindowsCsvModes(d, n, l); })});
    all.push_back({"Fuzzy",
                   [](CGen& g) {
                       const size_t ranges = g.Below(5);
                       // The head holds the version, the flags and the count. Only one byte per
                       // range is written, while the importer reads a percent and an edit
                       // distance, so with fewer than two ranges at least one of those bytes is
                       // missing.
                       CStreamBuilder b = RandomStream(g, WindowsFuzzyTag, F::Utf8,
                                                       {g.OneIn(8) ? 1 : 2, g.Int(), static_cast<int32_t>(ranges + g.Below(2))},
                                                       {}, ranges, 3, 2, 2, 0, 1);
                       return b.Write();
                   },
                   [](const std::vector<uint8_t>& bytes, bool& ok) {
                       // A refused blob leaves the object as it was, so in that case the check
                       // sees the freshly constructed settings.
                       CFuzzyCore fuzzy;
                       ok = ReadWindowsFuzzy(bytes.data(), bytes.size(), fuzzy);
                       return test::CheckImported(fuzzy);
                   }});
    all.push_back({"UriSchemes",
                   [](CGen& g) {
                       const size_t n = g.Below(6);
                       return RandomStream(g, WindowsUriSchemesTag, F::Utf8, {0, static_cast<int32_t>(n)}, {}, n, 1, 0, 1)
                           .Write();
                   },
                   ListRun<std::vector<CWindowsUriScheme>>(
                       [](auto d, auto n, auto& l) { return ReadWindowsUriSchemes(d, n, l); })});
    all.push_back({"ActiveItems",
                   [](CGen& g) {
                       // Only the strings come from RandomStream; their number then decides how
                       // many groups of five integers follow.
                       CStreamBuilder b = RandomStream(g, WindowsActiveItemsTag, F::Utf16, {}, {}, g.Below(6), 1, 0, 0);
                       for (size_t i = 0; i < b.strings.size(); ++i) {
                           // Row, column and action each reach past their limits: row 22 and
                           // column 5 end the reading, and action 12 drops just its own item.
                           b.int32.insert(b.int32.end(), {static_cast<int32_t>(g.Below(23)), static_cast<int32_t>(g.Below(6)),
                                                          static_cast<int32_t>(g.Below(14)), g.Int(), g.Int()});
                       }
                       return b.Write();
                   },
                   [](const std::vector<uint8_t>& bytes, bool& ok) {
                       CActiveItems items;
                       ok = ReadWindowsActiveItems(bytes.data(), bytes.size(), items);
                       return test::CheckImported(items);
                   }});
    all.push_back({"Menu",
                   [](CGen& g) {
                       const int number = static_cast<int>(g.Below(14));
                       const size_t n = g.Below(7);
                       CStreamBuilder b;
                       // The tag carries the menu's number in units of 256, and run below recovers
                       // it from there.
                       b.tag = WindowsMenuTag + 256u * static_cast<uint32_t>(number);
                       if (g.OneIn(2)) {  // version 0: command word and level pairs, two strings each
                           b.int32 = {0, static_cast<int32_t>(n)};
                           int level = 0;
                           for (size_t i = 0; i < n; ++i) {
                               // A third of the words are -1 to -4, the special entry kinds. The
                               // others are 0, a separator, or the commands 1 and 2.
                               const int32_t word = g.OneIn(3) ? -1 - static_cast<int32_t>(g.Below(4)) : static_cast<int32_t>(g.Below(3));
                               // The level moves by -1, 0 or 1 and never below 0, and the first
                               // entry is at 0. The importer refuses a deeper first entry or a
                               // rise by two, so most menus would fail without this.
                               level = i == 0 ? 0 : std::max(0, level + static_cast<int>(g.Below(3)) - 1);
                               b.int32.insert(b.int32.end(), {word, level});
                               b.strings.push_back(g.Text());
                               b.strings.push_back(g.Text());
                           }
                       } else {  // version 1
                           b.int32 = {1, 0, static_cast<int32_t>(n)};
                           for (size_t i = 0; i < n; ++i) {
                               b.int16.push_back(static_cast<uint16_t>(g.Below(3)));
                               const unsigned level = i == 0 ? 0 : g.Below(3);
                               const unsigned kind = g.Below(8);
                               // Bits go out lowest first, six for the level and three for the
                               // kind: level 2 becomes 0, 1, 0, 0, 0, 0.
                               for (int k = 0; k < 6; ++k)
                                   b.flags.push_back((level >> k) & 1);
                               for (int k = 0; k < 3; ++k)
                                   b.flags.push_back((kind >> k) & 1);
                               b.flags.push_back(true);
                               b.flags.push_back(g.OneIn(2));
                               b.strings.push_back(g.Text());
                               // The flag pushed last says whether a file text exists. A text
                               // without its flag, or a flag without its text, would shift the
                               // strings of all later entries.
                               if (b.flags.back())
                                   b.strings.push_back(g.Text());
                           }
                       }
                       b.int64 = {number};  // not read by the importer: tells the check the menu's number
                       return b.Write();
                   },
                   [](const std::vector<uint8_t>& bytes, bool& ok) {
                       // The number is tried from the tag, so damaged tags fail as they should.
                       const uint32_t tag = bytes.size() >= 4 ? uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8
                                                                    | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24
                                                              : 0;
                       // Undoes the tag's construction: base + 256 * 5 gives 5. The unsigned
                       // subtraction wraps for tags below the base, and the mask keeps the result
                       // within 0 to 15, of which 14 is already refused.
                       const int number = static_cast<int>((tag - WindowsMenuTag) / 256) & 15;
                       std::vector<CMenuEntry> entries;
                       ok = ReadWindowsMenu(bytes.data(), bytes.size(), number, entries);
                       // An accepted menu is checked together with its number, since user menus
                       // are unwrapped and the main menu is not. A refused one must leave no
                       // entries behind.
                       return ok ? test::CheckImportedMenu(entries, number) : std::string(entries.empty() ? "" : "not empty");
                   }});
    all.push_back({"Associations",
                   [](CGen& g) {
                       std::vector<test::CAssocRecord> records(g.Below(5));
                       for (auto& r : records)
                           r = {static_cast<uint32_t>(g.Int()), g.Text(), g.Text()};
                       return test::WriteAssociations(records);
                   },
                   ListRun<std::vector<CFileAssociation>>(
                       [](auto d, auto n, auto& l) { return ReadWindowsAssociations(d, n, l); })});
    all.push_back({"Markers",
                   [](CGen& g) {
                       std::vector<test::CMarkerRecord> records(g.Below(5));
                       for (auto& r : records) {
                           // Three colours in four are the digits '0' to '9'. The rest may be any
                           // byte, so the importer also has markers to leave out.
                           r = {static_cast<uint8_t>(g.OneIn(4) ? g.Below(256) : '0' + g.Below(10)),
                                static_cast<uint8_t>(g.Below(256)), g.Text(), g.Text()};
                           // One unit more than the 10000 a marker's word may have, since Text
                           // rarely gets that long.
                           if (g.OneIn(100))
                               r.word = std::u16string(10001, u'w');
                       }
                       return test::WriteMarkers(records);
                   },
                   ListRun<std::vector<CMarkerCore>>([](auto d, auto n, auto& l) { return ReadWindowsMarkers(d, n, l); })});
    all.push_back({"BatchList",
                   [](CGen& g) {
                       const int32_t version = static_cast<int32_t>(g.Below(3));
                       const size_t n = g.Below(5);
                       // Version 1 adds a title to the find and replace texts, hence three strings
                       // per item. Version 2 is drawn as well and is refused.
                       return RandomStream(g, WindowsBatchListTag, F::Utf16, {version, static_cast<int32_t>(n)}, {}, n,
                                           version == 1 ? 3 : 2, 0, 0)
                           .Write();
                   },
                   ListRun<std::vector<CFindReplacePair>>(
                       [](auto d, auto n, auto& l) { return ReadWindowsBatchList(d, n, l); })});
    all.push_back({"AIPrompts",
                   [](CGen& g) {
                       // 1030 prompts go past the 1024 that are kept, even after the last one is
                       // set apart from the list.
                       const size_t n = g.OneIn(30) ? 1030 : g.Below(5);
                       return RandomStream(g, WindowsAIPromptsTag, EWindowsStringForm::Utf8,
                                           {static_cast<int32_t>(g.Below(3))}, {static_cast<int32_t>(n)}, n, 6, 7, 0)
                           .Write();
                   },
                   ListRun<std::vector<CAIItemCore>>(
                       [](auto d, auto n, auto& l) { return ReadWindowsAIPrompts(d, n, l, nullptr); })});
    all.push_back({"Snippets",
                   [](CGen& g) {
                       const size_t n = g.OneIn(30) ? 1030 : g.Below(6);
                       CStreamBuilder b = RandomStream(g, WindowsSnippetsTag, F::Utf8, {0}, {static_cast<int32_t>(n)}, n, 3, 3, 0);
                       // Replaces the serials so that about half are 0 to 3 and a quarter are -1.
                       // Repeats then occur in most longer lists and exercise the renumbering.
                       for (int64_t& serial : b.int64)
                           serial = g.OneIn(2) ? static_cast<int64_t>(g.Below(4)) : (g.OneIn(2) ? -1 : serial);
                       return b.Write();
                   },
                   ListRun<std::vector<CSnipData>>([](auto d, auto n, auto& l) { return ReadWindowsSnippets(d, n, l); })});
    all.push_back({"FindHilite",
                   [](CGen& g) {
                       const size_t n = g.Below(5);
                       return RandomStream(g, WindowsFindHiliteTag, F::Utf8,
                                           {static_cast<int32_t>(g.Below(3)), static_cast<int32_t>(n)}, {}, n, 1, 0, 0)
                           .Write();
                   },
                   ListRun<std::vector<CFindHilite>>(
                       [](auto d, auto n, auto& l) { return ReadWindowsFindHilite(d, n, l); })});
    all.push_back({"CodePages",
                   [](CGen& g) {
                       const size_t n = g.Below(5);
                       CStreamBuilder b = RandomStream(g, WindowsCodePagesTag, F::Utf8, {0}, {}, n, 0, 0, 0, 1, 0, 0);
                       // The count must come first among the 16-bit values. It is exact, so
                       // undamaged refusals come from a code page of 0, which fails the whole
                       // list.
                       b.int16.insert(b.int16.begin(), static_cast<uint16_t>(n));
                       b.int64 = {7};
                       return b.Write();
                   },
                   ListRun<std::vector<uint16_t>>([](auto d, auto n, auto& l) { return ReadWindowsCodePages(d, n, l); })});
    return all;
}

// GoogleTest finds this through argument-dependent lookup, so it has to stay in CImporter's
// namespace. Without it, failures would show the parameter as raw bytes.
void PrintTo(const CImporter& importer, std::ostream* os)
{
    *os << importer.name;
}

class WindowsImportStore : public testing::TestWithParam<CImporter> {};

TEST_P(WindowsImportStore, SeededBlobsGiveListsTheStoreKeeps)
{
    const CImporter& importer = GetParam();
    // Every importer's test starts its own generator from the same seed, so a test run alone sees
    // the same blobs as in a full run.
    CGen g(20261218);
    int accepted = 0;
    for (int round = 0; round < 3000; ++round) {
        const test::CBlobWriter w = importer.make(g);
        const bool damaged = round % 2 == 1;
        // Only odd rounds pass through Damage, which leaves about half of those untouched, so
        // roughly a quarter of all blobs are really altered.
        const std::vector<uint8_t> bytes = damaged ? Damage(w, g) : w.m_bytes;
        bool ok = false;
        const std::string problem = importer.run(bytes, ok);
        // The first problem ends the test for this importer. With the fixed seed, the round number
        // is enough to find the blob again.
        ASSERT_EQ(problem, "") << "round " << round << (damaged ? " (damaged)" : "");
        accepted += ok;
    }
    // Both outcomes are exercised.
    EXPECT_GT(accepted, 300);
    // With the bound above, this keeps the loop from passing for nothing: an importer that refused
    // every blob would give no problems either, and one that accepted all 3000 would leave the
    // refusal path unused.
    EXPECT_LT(accepted, 3000);
}

// The generator uses the importer's name as the test's suffix, so names must be unique and made of
// letters and digits, or GoogleTest rejects them.
INSTANTIATE_TEST_SUITE_P(Importers, WindowsImportStore, testing::ValuesIn(Importers()),
                         [](const testing::TestParamInfo<CImporter>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ov
