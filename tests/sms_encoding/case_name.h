#pragma once
// Names parameterised cases after their `name` member, so a failure says which row broke.

#include <gtest/gtest.h>

#include <string>

namespace tavorel::test {

struct CaseName {
  template <typename Row>
  std::string operator()(const testing::TestParamInfo<Row>& row) const {
    return row.param.name;
  }
};

}  // namespace tavorel::test
