// Tests of the table of indices by host tag: the first index of a tag kept, tag 0 a key like any
// other, tags that share a slot, and growing past the size it was made for.
#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "plot/tag_index.h"

namespace {

using vorn_plot::TagIndex;

TEST(TagIndexTest, KeepsTheFirstIndexOfATagAndFindsNothingElse) {
    TagIndex index(4);
    index.Add(7, 1);
    index.Add(0, 2);
    index.Add(7, 3);
    EXPECT_EQ(index.Find(7), 1u);
    EXPECT_EQ(index.Find(0), 2u);
    EXPECT_EQ(index.Find(8), TagIndex::kNone);
}

TEST(TagIndexTest, TagsThatShareASlotAndManyMoreThanMadeForAreAllFound) {
    TagIndex index(2);
    std::vector<unsigned int> tags;
    for (unsigned int i = 0; i < 5000; ++i)
        tags.push_back(i % 2 == 0 ? i * 1024u : 4000000000u - i);  // strides of the table's size
    for (std::size_t i = 0; i < tags.size(); ++i)
        index.Add(tags[i], i);
    for (std::size_t i = 0; i < tags.size(); ++i)
        ASSERT_EQ(index.Find(tags[i]), i) << "tag " << tags[i];
    EXPECT_EQ(index.Find(1), TagIndex::kNone);
}

}  // namespace
