#include "core/settings/string_table.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// The process-wide table starts empty and is one object for every caller and thread.
TEST(StringTableTest, ProcessTableIsOneEmptyObject)
{
    std::vector<ov::CStringTable*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = &ov::GetStringTable(); });
    for (auto& t : threads)
        t.join();
    ov::CStringTable& table = ov::GetStringTable();
    for (ov::CStringTable* p : seen)
        EXPECT_EQ(p, &table);
    EXPECT_TRUE(table.m_mapNumbered.empty());
    EXPECT_TRUE(table.m_mapNamed.empty());
}

}  // namespace
