// The simulator stamps messages in the local zone: the tests run in one fixed zone (Central
// European, summer time from the last Sunday of March), wherever the machine is.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

class FixedZone : public ::testing::Environment {
 public:
  // Before any test starts a thread.
  void SetUp() override {
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    tzset();
  }
};

[[maybe_unused]] ::testing::Environment* const kZone =
    ::testing::AddGlobalTestEnvironment(new FixedZone);

}  // namespace
