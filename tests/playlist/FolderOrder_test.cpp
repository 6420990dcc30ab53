#include "playlist/FolderOrder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace rivulist {
namespace {

// Each list is in the order a file manager shows it; every shuffle of it
// sorts back to it.
TEST(FolderOrder, DigitsCountByTheirValueWhereverTheyStand) {
  const std::vector<std::vector<std::string>> orders = {
      {"CD1", "CD2", "CD10"},
      {"Disc 9", "Disc 10", "Disc 100"},
      {"9 Live", "10 Best", "A Album"},
      {"a", "B", "c"},  // case counts for nothing
      {"CD1", "cd1"},   // but breaks a tie, by bytes
      {"CD01", "CD1"},  // as do leading zeros
      {"Vol 2 Part 9", "Vol 2 Part 10", "Vol 10 Part 1"},
      {"Album", "Album 2", "Album2b"},                    // a prefix first
      {"99999999999999999999", "100000000000000000000"},  // past any integer type
      {"\xC3\x89t\xC3\xA9 1", "\xC3\xA9t\xC3\xA9 2"},     // Été 1, été 2: lowered as tracks are
  };
  for (const std::vector<std::string>& order : orders) {
    std::vector<std::string> shuffled = order;
    std::sort(shuffled.begin(), shuffled.end());
    do {
      std::vector<std::string> sorted = shuffled;
      std::sort(sorted.begin(), sorted.end(), FolderComesFirst);
      EXPECT_EQ(sorted, order) << ::testing::PrintToString(shuffled);
    } while (std::next_permutation(shuffled.begin(), shuffled.end()));
  }
}

}  // namespace
}  // namespace rivulist
