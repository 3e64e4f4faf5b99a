// The table of the open and save aims that ends main.sh --bench (bench/document/
// open_save_aims.py), over rows as ovdoc writes them: the best run of each storage counts, an
// open more than twice over its limit is told first in words, and the kept file holds the
// same table.

#include "tests/support/python/python_tools.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using ov::test::PythonPath;
using ov::test::RunOutput;

const std::string Script = std::string(OV_TEST_DATA_DIR) + "/../../bench/document/open_save_aims.py";

std::vector<std::string> LinesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The rows of one run of the in-memory storage, with its references: wc -l 0.2 s, cp + sync
// 2 s, a file of 1000 bytes.
std::string MemoryRun(const char* open, const char* save)
{
    return std::string("reference\tin memory/1\t0.200000\t0.500000\t2.000000\t100\t1000\t0.190000\n") +
           "phase\tin memory/1\topen\t" + open + "\t2500\t3.000000\n" + "phase\tin memory/1\tsave\t" + save +
           "\t2500\t-1.000000\n";
}

// Two runs of the in-place storage: the second one's open is the faster.
const char* const InPlaceRuns =
    "reference\tin place/1\t0.200000\t0.500000\t2.000000\t100\t1000\t0.190000\n"
    "phase\tin place/1\topen\t0.300000\t1100\t0.900000\n"
    "phase\tin place/1\tsave\t2.100000\t1100\t-1.000000\n"
    "reference\tin place/2\t0.200000\t0.500000\t2.000000\t100\t1000\t0.190000\n"
    "phase\tin place/2\topen\t0.080000\t1100\t0.700000\n"
    "phase\tin place/2\tsave\t2.500000\t1100\t-1.000000\n"
    "phase\tvim -es\topen\t4.000000\t1200\n";

class OpenSaveAims : public testing::Test {
protected:
    void SetUp() override
    {
        const std::string stem = testing::TempDir() + "open_save_aims_" + std::to_string(::getpid()) + "_" +
                                 testing::UnitTest::GetInstance()->current_test_info()->name();
        m_table = stem + ".tsv";
        m_kept = stem + ".md";
    }
    void TearDown() override
    {
        std::remove(m_table.c_str());
        std::remove(m_kept.c_str());
    }
    // The script's output over rows; the kept file's text in *kept.
    std::string Run(const std::string& python, const std::string& rows, std::string* kept)
    {
        std::ofstream(m_table, std::ios::binary) << rows;
        int status = -1;
        const std::string out = RunOutput(python + " '" + Script + "' '" + m_table + "' '" + m_kept + "'", status);
        EXPECT_EQ(status, 0) << out;
        std::ifstream in(m_kept, std::ios::binary);
        *kept = std::string(std::istreambuf_iterator<char>(in), {});
        return out;
    }
    std::string m_table;
    std::string m_kept;
};

std::string RowOf(const std::vector<std::string>& lines, const std::string& aim)
{
    for (const std::string& line : lines)
        if (line.rfind(aim + "  ", 0) == 0)
            return line;
    return "";
}

TEST_F(OpenSaveAims, AnOpenFarOverItsLimitIsToldFirstAndTheBestRunCounts)
{
    OV_REQUIRE_PYTHON(python);
    std::string kept;
    const std::string out = Run(python, MemoryRun("0.900000", "2.200000") + InPlaceRuns, &kept);
    const std::vector<std::string> lines = LinesOf(out);
    ASSERT_GE(lines.size(), 3u) << out;
    // 0.9 s against wc -l's 0.2 s: 4.5 times, more than twice the limit of 2.
    EXPECT_EQ(lines[0].rfind("THE OPEN IS TOO SLOW: the open into memory took 0.900 s, 4.50 times wc -l", 0), 0u)
        << out;
    EXPECT_EQ(lines[1].rfind("Aims of the open and the save", 0), 0u) << out;
    // The in-place open's second run (0.4x) counts, so it is met and told nowhere.
    const std::string inPlace = RowOf(lines, "open, lines read in place");
    EXPECT_NE(inPlace.find("0.080 s"), std::string::npos) << out;
    EXPECT_NE(inPlace.find("0.700 s"), std::string::npos) << out;
    EXPECT_NE(inPlace.find("0.40x wc -l"), std::string::npos) << out;
    EXPECT_NE(inPlace.find("met"), std::string::npos) << out;
    EXPECT_EQ(out.find("the open, lines read in place took"), std::string::npos) << out;
    EXPECT_NE(RowOf(lines, "open into memory").find("MISSED"), std::string::npos) << out;
    // Saves against cp + sync: the in-place save of the best run by ratio (2.1 s, 1.05x).
    const std::string save = RowOf(lines, "save, lines read in place, to another path");
    EXPECT_NE(save.find("1.05x cp + sync"), std::string::npos) << out;
    EXPECT_NE(save.find("met"), std::string::npos) << out;
    EXPECT_NE(RowOf(lines, "save from memory to another path").find("1.10x cp + sync"), std::string::npos) << out;
    const std::string peak = RowOf(lines, "peak memory of the open into memory");
    EXPECT_NE(peak.find("2.50x the file"), std::string::npos) << out;
    EXPECT_NE(peak.find("met"), std::string::npos) << out;
    EXPECT_NE(out.find("vim -es open 4.000 s"), std::string::npos) << out;
    EXPECT_NE(out.find("wc -l 0.200 s (cpu 0.190 s)"), std::string::npos) << out;
    // The kept file holds the same table.
    EXPECT_NE(kept.find(out.substr(0, out.size() - 1)), std::string::npos) << kept;
}

TEST_F(OpenSaveAims, AMissWithinTwiceTheLimitIsOnlyATableRow)
{
    OV_REQUIRE_PYTHON(python);
    std::string kept;
    // 0.7 s: 3.5 times wc -l, over the limit of 2 but not twice over it.
    const std::string out = Run(python, MemoryRun("0.700000", "3.000000") + InPlaceRuns, &kept);
    const std::vector<std::string> lines = LinesOf(out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].rfind("Aims of the open and the save", 0), 0u) << out;
    EXPECT_EQ(out.find("TOO SLOW"), std::string::npos) << out;
    EXPECT_NE(RowOf(lines, "open into memory").find("MISSED"), std::string::npos) << out;
    EXPECT_NE(RowOf(lines, "save from memory to another path").find("MISSED"), std::string::npos) << out;
}

TEST_F(OpenSaveAims, AStorageWithoutRunsIsNotMeasured)
{
    OV_REQUIRE_PYTHON(python);
    std::string kept;
    const std::string out = Run(python, InPlaceRuns, &kept);
    const std::vector<std::string> lines = LinesOf(out);
    EXPECT_NE(RowOf(lines, "open into memory").find("not measured"), std::string::npos) << out;
    EXPECT_EQ(RowOf(lines, "peak memory of the open into memory"), "") << out;
}

}  // namespace
