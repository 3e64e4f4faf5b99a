// UTF-8 decoding of the code-page services through the vector kernel in chunks: the same
// results, errors and capacity handling as the byte-by-byte rules, at every chunk edge.

#include "core/runtime/host/codepage/code_page.h"

#include "core/runtime/host/codepage/detail/codecs.h"
#include "core/runtime/kernels/kernel_table.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <random>
#include <string>
#include <vector>

namespace {

// At least `bytes` bytes of whole characters of every length, literal U+FFFD, and (when bad)
// ill-formed pieces and runs of stray continuation bytes, so that chunk cuts land everywhere.
std::string RandomUtf8(std::mt19937& rng, size_t bytes, bool bad)
{
    static const std::vector<std::string> good = {
        "a", "b", " ", "\n", "\xC3\xA9", "\xD0\xB4", "\xE3\x81\x82", "\xE6\x97\xA5", "\xEF\xBF\xBD",
        "\xF0\x9F\x98\x80", "\xF4\x8F\xBF\xBF"};
    static const std::vector<std::string> ill = {"\x80", "\xC0\xAF", "\xE3\x81", "\xED\xA0\x80", "\xF0\x9F\x98",
                                                 "\xF5", "\xFF", std::string(70, '\x80')};
    std::string s;
    while (s.size() < bytes) {
        const unsigned r = rng() % 200;
        if (bad && r < 3)
            s += ill[rng() % ill.size()];
        else if (r < 90)
            s += good[rng() % 4];
        else
            s += good[rng() % good.size()];
    }
    return s;
}

struct CResult {
    int64_t nResult;
    std::u16string text;  // the units written, when the call succeeded
    bool bPastCap;        // a unit past the capacity was changed
};

CResult Decode(const std::string& s, size_t cap, bool measure, bool strict, bool fast, size_t chunkBytes)
{
    std::vector<char16_t> buf(cap + 40, u'#');
    const auto* p = reinterpret_cast<const uint8_t*>(s.data());
    const int64_t n = ov::cp::Utf8ToUtf16(p, s.size(), measure ? nullptr : buf.data(), cap, strict, fast, chunkBytes);
    CResult r{n, {}, false};
    if (!measure && n >= 0)
        r.text.assign(buf.data(), static_cast<size_t>(n));
    for (size_t k = cap; k < buf.size(); ++k)
        r.bPastCap |= buf[k] != u'#';
    return r;
}

// The chunked kernel path against the byte rules: the size query, exact, short and roomy
// destinations, strict and not, several chunk sizes.
TEST(Utf8ChunkedDecode, SameAsByteRulesAtEveryChunkEdge)
{
    ov::SetVectorKernels();
    std::mt19937 rng(99);
    for (int round = 0; round < 600; ++round) {
        const std::string s = RandomUtf8(rng, rng() % 700, round % 3 != 0);
        const size_t chunk = round % 4 == 0 ? 64 : round % 4 == 1 ? 65 + rng() % 100 : round % 4 == 2 ? 333 : 4096;
        for (bool strict : {false, true}) {
            const int64_t count = Decode(s, 0, true, strict, false, chunk).nResult;
            ASSERT_EQ(Decode(s, 0, true, strict, true, chunk).nResult, count) << "size query, round " << round;
            const size_t units = count < 0 ? s.size() : static_cast<size_t>(count);
            for (size_t cap : {units, units + 7, units - units / 3, units ? units - 1 : 0, size_t(rng() % (units + 1))}) {
                if (cap == 0)
                    continue;
                SCOPED_TRACE("round " + std::to_string(round) + " cap " + std::to_string(cap) +
                             (strict ? " strict" : ""));
                const CResult slow = Decode(s, cap, false, strict, false, chunk);
                const CResult fast = Decode(s, cap, false, strict, true, chunk);
                ASSERT_EQ(fast.nResult, slow.nResult);
                ASSERT_EQ(fast.text, slow.text);
                ASSERT_FALSE(fast.bPastCap);
            }
        }
    }
}

// Long texts through the public entry point: measure, convert, refuse one unit less.
TEST(Utf8ChunkedDecode, PublicCallOnLongTexts)
{
    ov::SetVectorKernels();
    std::mt19937 rng(7);
    const std::string valid = RandomUtf8(rng, 100000, false);
    const int n = ov::MultiByteToUtf16(65001, 0, valid.data(), int(valid.size()), nullptr, 0);
    ASSERT_GT(n, 0);
    EXPECT_EQ(ov::MultiByteToUtf16(65001, ov::MbErrInvalidChars, valid.data(), int(valid.size()), nullptr, 0), n);
    std::u16string out(size_t(n), u'\0');
    ASSERT_EQ(ov::MultiByteToUtf16(65001, ov::MbErrInvalidChars, valid.data(), int(valid.size()), out.data(), n), n);
    std::u16string slow(size_t(n), u'\0');
    ov::cp::Utf8ToUtf16(reinterpret_cast<const uint8_t*>(valid.data()), valid.size(), slow.data(), slow.size(), false, false);
    EXPECT_EQ(out, slow);
    errno = 0;
    EXPECT_EQ(ov::MultiByteToUtf16(65001, 0, valid.data(), int(valid.size()), out.data(), n - 1), 0);
    EXPECT_EQ(errno, ERANGE);

    // One ill-formed byte near the end: replaced, or EILSEQ in strict mode.
    std::string bad = valid;
    bad[bad.size() - 10] = '\xFF';
    const int m = ov::MultiByteToUtf16(65001, 0, bad.data(), int(bad.size()), nullptr, 0);
    ASSERT_GT(m, 0);
    std::u16string replaced(size_t(m), u'\0');
    EXPECT_EQ(ov::MultiByteToUtf16(65001, 0, bad.data(), int(bad.size()), replaced.data(), m), m);
    EXPECT_NE(replaced.find(u'\uFFFD', replaced.size() - 12), std::u16string::npos);
    errno = 0;
    EXPECT_EQ(ov::MultiByteToUtf16(65001, ov::MbErrInvalidChars, bad.data(), int(bad.size()), nullptr, 0), 0);
    EXPECT_EQ(errno, EILSEQ);
    errno = 0;
    EXPECT_EQ(ov::MultiByteToUtf16(65001, ov::MbErrInvalidChars, bad.data(), int(bad.size()), replaced.data(), m), 0);
    EXPECT_EQ(errno, EILSEQ);
}

} // namespace
