#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/runtime/LargeBufferAllocator.h"

namespace {

using Buffer = std::basic_string<char, std::char_traits<char>, tsm::LargeBufferAllocator<char>>;

// Growing across the size that switches to a mapping of its own and back: every
// buffer goes back the way it came (a mismatch frees a mapping into the heap or
// unmaps the heap), and the contents survive each move.
TEST(LargeBufferAllocator, BuffersMoveBetweenHeapAndMappingWithTheirContents) {
    Buffer text;
    for (int i = 0; i < 600000; ++i) text += "abcdefghi" + std::to_string(i % 10);
    ASSERT_GT(text.capacity(), tsm::LargeBufferAllocator<char>::kLarge);
    EXPECT_EQ(text.substr(0, 20), "abcdefghi0abcdefghi1");
    EXPECT_EQ(text.substr(text.size() - 10), "abcdefghi9");
    text.resize(1000);
    text.shrink_to_fit();
    EXPECT_LT(text.capacity(), tsm::LargeBufferAllocator<char>::kLarge);
    EXPECT_EQ(text.substr(990), "abcdefghi9");

    struct Row {
        long long id;
        char rest[184];
    };
    std::vector<Row, tsm::LargeBufferAllocator<Row>> rows;
    for (long long id = 0; id < 100000; ++id) rows.push_back(Row{id, {}});
    long long sum = 0;
    for (const Row& row : rows) sum += row.id;
    EXPECT_EQ(sum, 99999LL * 100000 / 2);
    std::vector<Row, tsm::LargeBufferAllocator<Row>> moved = std::move(rows);
    EXPECT_EQ(moved.back().id, 99999);
}

}  // namespace
