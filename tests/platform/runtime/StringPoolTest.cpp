/*
 * Checks how a string pool recycles large buffers: Give moves a string's buffer in, Take moves one
 * out, and Kept rises and falls with them. Small strings are not kept, and the number held is
 * bounded until Clear empties the pool.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/runtime/StringPool.h"

namespace {

using tsm::str::StringPool;

TEST(StringPoolTest, LargeBuffersServeTheNextTakeEmptyAndSmallOnesAreNotKept) {
    StringPool pool;
    std::string answer = pool.Take(200000);
    EXPECT_GE(answer.capacity(), 200000u);
    answer.assign(150000, 'x');
    // Moving a heap-held string hands on its allocation, so this address identifies the buffer
    // after Give and Take.
    const char* buffer = answer.data();
    pool.Give(std::move(answer));

    std::string small(100, 'y');
    small.shrink_to_fit();
    pool.Give(std::move(small));
    EXPECT_EQ(pool.Kept(), 1u) << "a small string is left to the heap";

    std::string again = pool.Take(1000);
    EXPECT_EQ(again.data(), buffer) << "the kept buffer, not a new one";
    EXPECT_TRUE(again.empty());
    EXPECT_EQ(pool.Kept(), 0u);

    // Larger than the kept buffer: it grows to hold the request.
    pool.Give(std::move(again));
    EXPECT_GE(pool.Take(600000).capacity(), 600000u);
}

TEST(StringPoolTest, KeepsABoundedNumberUntilCleared) {
    StringPool pool;
    std::vector<std::string> answers;
    // All are taken before one is given back, so no buffer is reused and three are surplus.
    for (size_t i = 0; i < StringPool::kMostKept + 3; ++i) answers.push_back(pool.Take(StringPool::kSmallest));
    for (std::string& answer : answers) pool.Give(std::move(answer));
    EXPECT_EQ(pool.Kept(), StringPool::kMostKept);
    pool.Clear();
    EXPECT_EQ(pool.Kept(), 0u);
}

}  // namespace
