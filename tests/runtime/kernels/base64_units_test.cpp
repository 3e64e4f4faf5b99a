// The Base64 kernels of ASCII units: a table of cases for every family, each text followed by
// units that are not 0 (the kernels must read them as nothing), and the choice by family.

#include "core/runtime/kernels/base64_units.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

std::vector<std::pair<const char*, ov::kernels::PFN_BASE64_ASCII_UNITS>> Kernels()
{
    std::vector<std::pair<const char*, ov::kernels::PFN_BASE64_ASCII_UNITS>> kernels = {
        {"scalar", &ov::kernels::scalar::Base64AsciiUnits}};
#if defined(__x86_64__)
    kernels.push_back({"sse2", &ov::kernels::sse2::Base64AsciiUnits});
    if (__builtin_cpu_supports("avx2"))
        kernels.push_back({"avx2", &ov::kernels::avx2::Base64AsciiUnits});
#endif
    return kernels;
}

struct CBase64Case {
    const char* name;
    std::u16string text;
    std::u16string want;
};

TEST(Base64UnitsKernelTest, Cases)
{
    const CBase64Case cases[] = {
        {"empty", u"", u""},
        {"one_unit", u"f", u"Zg=="},
        {"two_units", u"fo", u"Zm8="},
        {"one_group", u"foo", u"Zm9v"},
        {"six_units", u"foobar", u"Zm9vYmFy"},
        {"eleven_units", u"hello world", u"aGVsbG8gd29ybGQ="},
        {"twelve_units", u"hello world!", u"aGVsbG8gd29ybGQh"},
        {"thirteen_units", u"hello world!?", u"aGVsbG8gd29ybGQhPw=="},
        {"last_letters_plus_and_slash", u"\x7F\x7F\x7F?\x3F\x3F>", u"f39/Pz8/Pg=="},
        {"nul_units", std::u16string(4, u'\0'), u"AAAAAA=="},
        {"twenty_five_units", u"abcdefghijklmnopqrstuvwxy", u"YWJjZGVmZ2hpamtsbW5vcHFyc3R1dnd4eQ=="},
    };
    for (const CBase64Case& c : cases) {
        for (const auto& [name, kernel] : Kernels()) {
            std::u16string in = c.text + std::u16string(16, u'\x7F');
            std::u16string out(c.want.size() + 16, u'?');
            EXPECT_EQ(kernel(in.data(), int64_t(c.text.size()), out.data()), int64_t(c.want.size()))
                << c.name << " " << name;
            EXPECT_EQ(out.substr(0, c.want.size()), c.want) << c.name << " " << name;
        }
    }
}

TEST(Base64UnitsKernelTest, EachFamilyHasItsKernel)
{
    EXPECT_EQ(ov::kernels::Base64AsciiUnitsFor(ov::EKernelSelection::Scalar), &ov::kernels::scalar::Base64AsciiUnits);
#if defined(__x86_64__)
    EXPECT_EQ(ov::kernels::Base64AsciiUnitsFor(ov::EKernelSelection::Sse2), &ov::kernels::sse2::Base64AsciiUnits);
    EXPECT_EQ(ov::kernels::Base64AsciiUnitsFor(ov::EKernelSelection::Avx2), &ov::kernels::avx2::Base64AsciiUnits);
#endif
    EXPECT_EQ(ov::kernels::Base64AsciiUnitsKernel(), ov::kernels::Base64AsciiUnitsFor(ov::KernelSelection()));
}

}  // namespace
