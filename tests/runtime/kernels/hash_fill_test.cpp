// Line hash, FNV-1a and colour-run fills: known SHA-256 digests (word-reversed), the padding
// edges at 55, 56, 63 and 64 bytes, known FNV-1a values, and the vector kernels against the
// scalar ones.

#include "core/runtime/kernels/avx2/avx2_kernels.h"
#include "core/runtime/kernels/scalar/scalar_kernels.h"
#include "core/runtime/kernels/shani/shani_kernels.h"
#include "tests/runtime/kernels/kernel_test_util.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using PfnSha = void (*)(const unsigned char*, unsigned, unsigned char*);

// Asks cpuid leaf 7, subleaf 0, where bit 29 of EBX reports the SHA instructions. Running the
// shani kernel on a processor without them would stop the tests with an illegal instruction.
bool HasSha()
{
#if defined(__x86_64__)
    unsigned a, b, c, d;
    __asm__("cpuid" : "=a"(a), "=b"(b), "=c"(c), "=d"(d) : "a"(7), "c"(0));
    return b & (1u << 29);
#else
    return false;
#endif
}

// Lists the scalar kernel and, where HasSha agrees, the shani one. On a processor without the
// instructions the tests still pass, having compared the scalar kernel with the known digests
// alone.
std::vector<ov::test::CKernel<PfnSha>> ShaKernels()
{
    std::vector<ov::test::CKernel<PfnSha>> v;
    v.reserve(2);  // as in ov::test::Variants
    v.push_back({"scalar", ov::scalar::sha256_DontCareByteOrder});
#if defined(__x86_64__)
    if (HasSha())
        v.push_back({"shani", ov::shani::sha256_DontCareByteOrder});
#endif
    return v;
}

// Standard hex digest -> this kernel's bytes (each 4-byte word reversed).
std::string WordReversed(const std::string& hex)
{
    std::string out;
    for (size_t w = 0; w < 8; ++w)
        for (int b = 3; b >= 0; --b)
            out += hex.substr(w * 8 + size_t(b) * 2, 2);
    return out;
}

// Writes 32 bytes as lowercase hex, high half first, so d must point to a whole digest.
std::string Hex(const unsigned char* d)
{
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (int i = 0; i < 32; ++i)
        s += digits[d[i] >> 4], s += digits[d[i] & 15];
    return s;
}

TEST(Sha256, KnownDigestsAtPaddingEdges)
{
    struct C { const char* name; std::string data; const char* digest; };
    // Padding adds one byte and an 8-byte length. 55 bytes just fill one 64-byte block, 56 push
    // the length into a second, 63 leave room for the single byte alone, and 64 put all the
    // padding in a block of its own.
    const C cases[] = {
        {"empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"55", std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
        {"56", std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
        {"63", std::string(63, 'a'), "7d3e74a05d7db15bce4ad9ec0658ea98e3f06eeecf16b4c6fff2da457ddc2f34"},
        {"64", std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
        {"two_blocks", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    };
    for (const auto& k : ShaKernels()) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(k.name) + "/" + c.name);
            // The buffer is exactly as long as the message, so a kernel that loads a full block
            // past the end hits the guard.
            ov::test::CGuardedBuffer<unsigned char> buf(reinterpret_cast<const unsigned char*>(c.data.data()), c.data.size());
            unsigned char d[32];
            k.fn(buf.data(), unsigned(c.data.size()), d);
            // The kernel leaves each 4-byte word reversed, so the published digest is turned round
            // to match: ba7816bf is compared as bf1678ba.
            EXPECT_EQ(Hex(d), WordReversed(c.digest));
        }
    }
}

TEST(Sha256, VectorMatchesScalarOnRandomLengths)
{
    std::mt19937 rng(3);
    for (unsigned len = 0; len <= 300; ++len) {
        // Seven spare bytes in front let the message begin inside the buffer while its end stays
        // at the guard. Lengths up to 300 run through every padding case several times, up to five
        // blocks.
        std::string s = ov::test::RandomBytes(rng, len + 7, "abc\x80\xff");
        ov::test::CGuardedBuffer<unsigned char> buf(reinterpret_cast<const unsigned char*>(s.data()), s.size());
        unsigned char expected[32], got[32];
        ov::scalar::sha256_DontCareByteOrder(buf.data() + 7, len, expected);
        for (const auto& k : ShaKernels()) {
            k.fn(buf.data() + 7, len, got);
            ASSERT_EQ(Hex(got), Hex(expected)) << k.name << " len " << len;
        }
    }
}

using PfnFnv = uint64_t (*)(const unsigned char*, unsigned long);

std::vector<ov::test::CKernel<PfnFnv>> FnvKernels()
{
#if defined(__x86_64__)
    // The empty slot stands for the SSE2 kernel, as there is none for this hash. The tests call
    // every k.fn without a check, so Variants must not hand a null entry back.
    return ov::test::Variants<PfnFnv>(ov::scalar::Fnv1a64, nullptr, ov::avx2::Fnv1a64);
#else
    return ov::test::Variants<PfnFnv>(ov::scalar::Fnv1a64, nullptr, nullptr);
#endif
}

TEST(Fnv1a, KnownValues)
{
    struct C { const char* name; std::string data; uint64_t hash; };
    // With no bytes to fold in, the hash is the FNV-1a starting value itself, which is the first
    // expected number.
    const C cases[] = {
        {"empty", "", 0xcbf29ce484222325ull},
        {"a", "a", 0xaf63dc4c8601ec8cull},
        {"foobar", "foobar", 0x85944171f73967e8ull},
    };
    for (const auto& k : FnvKernels()) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(k.name) + "/" + c.name);
            ov::test::CGuardedBuffer<unsigned char> buf(reinterpret_cast<const unsigned char*>(c.data.data()), c.data.size());
            EXPECT_EQ(k.fn(buf.data(), c.data.size()), c.hash);
        }
    }
}

// Lengths 0 to 257 at start offsets 0 to 31, then lengths around the vector kernel's block
// of 1,024 bytes, over random bytes, text and runs of one byte (all planes alike).
TEST(Fnv1a, VectorMatchesScalar)
{
    std::mt19937 rng(78);
    // Built one character at a time because it holds a NUL, which would end a string literal
    // passed as a pointer.
    std::string everyByte;
    for (int b = 0; b < 256; ++b)
        everyByte += char(b);
    // The 32 extra bytes keep every read inside the input: the longest is 5000 bytes from offset
    // 3, and the offset loop ends at 31 + 257.
    const std::string random = ov::test::RandomBytes(rng, 5000 + 32, everyByte);
    std::string text;
    while (text.size() < random.size())
        text += "{\n\t\"cust.m_nTabSize\": 4,\n\t\"hilite.words\": [\"\xC3\xA4\"],";
    // All inputs get the same size, so the offsets and lengths below suit each of them.
    text.resize(random.size());
    const std::string inputs[] = {random, text, std::string(random.size(), '\xFF'), std::string(random.size(), '\0')};
    std::vector<unsigned long> lengths;
    for (unsigned long n = 1020; n < 1030; ++n)
        lengths.push_back(n);
    for (unsigned long n : {2047ul, 2048ul, 2049ul, 3072ul, 4095ul, 4096ul, 4097ul, 5000ul})
        lengths.push_back(n);
    for (const std::string& input : inputs) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(input.data());
        for (const auto& k : FnvKernels()) {
            // These reads lie inside the large input, so they vary the start address but would not
            // reveal a read past the end. The guarded copies in the next loop do that for the
            // longer lengths.
            for (unsigned long offset = 0; offset < 32; ++offset)
                for (unsigned long n = 0; n <= 257; ++n)
                    ASSERT_EQ(k.fn(bytes + offset, n), ov::scalar::Fnv1a64(bytes + offset, n))
                        << k.name << " offset " << offset << " length " << n;
            for (unsigned long n : lengths) {
                ov::test::CGuardedBuffer<unsigned char> buf(bytes + 3, n);
                ASSERT_EQ(k.fn(buf.data(), n), ov::scalar::Fnv1a64(bytes + 3, n)) << k.name << " length " << n;
            }
        }
    }
}

TEST(Fills, FillBlendOrAndEmptyRuns)
{
    // The last word lies beyond the 36 that are blended and shows whether the kernel writes one
    // too many.
    unsigned words[37];
    for (unsigned i = 0; i < 37; ++i)
        words[i] = 0xAABBCCDD + i;
    // The mask keeps bits and the value is then ORed in. Word 0 goes from 0xAABBCCDD to 0xAABB00DD
    // and then to 0xAABB03DD.
    ov::scalar::BlendSc(words, 36, 0xFFFF00FF, 0x0300);
    for (unsigned i = 0; i < 36; ++i)
        EXPECT_EQ(words[i], ((0xAABBCCDD + i) & 0xFFFF00FF) | 0x0300);
    EXPECT_EQ(words[36], 0xAABBCCDD + 36);
    // A count of zero must write nothing. If either call touched even one word, word 0 would
    // become 5.
    ov::scalar::FillSc(words, 0, 5);
    ov::scalar::BlendSc(words, 0, 0, 5);
    EXPECT_EQ(words[0], ((0xAABBCCDD) & 0xFFFF00FF) | 0x0300);
    // An odd count leaves a remainder after any even-sized block. Word 35 must still hold its
    // blended value, 0xAABB0300.
    ov::scalar::FillSc(words, 35, 7);
    EXPECT_EQ(words[34], 7u);
    EXPECT_NE(words[35], 7u);
    unsigned char font[70] = {};
    font[3] = 0x10;
    // ORing keeps the bits already set, so 0x10 becomes 0x13. The count of 69 stops one byte short
    // of the end, and font[69] must stay zero.
    ov::scalar::OrFont(font, 69, 0x03);
    EXPECT_EQ(font[3], 0x13);
    EXPECT_EQ(font[68], 0x03);
    EXPECT_EQ(font[69], 0x00);
    // Font byte 0 still has the 0x03 from the call above; a write despite the zero count would
    // turn it into 0xFF.
    ov::scalar::OrFont(font, 0, 0xFF);
    EXPECT_EQ(font[0], 0x03);
}

} // namespace
