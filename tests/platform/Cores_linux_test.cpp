#include "platform/Cores.h"

#include <sched.h>

#include <gtest/gtest.h>

#include <thread>

namespace rivulist {
namespace {

// A process held to fewer cores than the machine has (taskset, a
// container's cpuset) counts only those: threads sized by the machine would
// crowd them, and spinning on a lock there only keeps its holder waiting.
TEST(UsableCores, CountsTheCoresTheAffinityAllows) {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  ASSERT_EQ(::sched_getaffinity(0, sizeof allowed, &allowed), 0);
  EXPECT_EQ(UsableCores(), static_cast<unsigned>(CPU_COUNT(&allowed)));
  int first = 0;
  while (!CPU_ISSET(first, &allowed)) ++first;
  // On a thread of its own, so the test's own affinity stays as it was.
  unsigned held = 0;
  std::thread([&] {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    if (::sched_setaffinity(0, sizeof one, &one) == 0) held = UsableCores();
  }).join();
  EXPECT_EQ(held, 1u);
}

}  // namespace
}  // namespace rivulist
