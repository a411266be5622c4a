#pragma once
// A scripted exchange with the dialogue: each step sends bytes and states the exact bytes the
// modem answers.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialogue.h"
#include "world.h"

namespace tavorel::modemsim {

struct Step {
  std::string send;
  std::string expect;
};

struct Conversation {
  std::string name;
  std::vector<Step> steps;
  std::string model = "generic";
  std::vector<StoredMessage> stored = {};  // put in "SM" from index 1 before the first step
  std::string pin = {};                    // the SIM asks for it
};

inline std::string Answer(Dialogue& dialogue, const std::string& bytes) {
  std::string out;
  for (const Reply& reply : dialogue.Feed(bytes)) out += reply.bytes;
  return out;
}

inline void Play(const Conversation& c) {
  SCOPED_TRACE(c.name);
  World world;
  for (const auto& message : c.stored) world.messageStores.at("SM").Add(message);
  if (!c.pin.empty()) {
    world.sim.pin = c.pin;
    world.sim.state = SimState::PinRequired;
  }
  auto profile = FindModelProfile(c.model);
  ASSERT_TRUE(profile.has_value()) << c.model;
  Dialogue dialogue(world, *profile);
  for (std::size_t i = 0; i < c.steps.size(); ++i) {
    EXPECT_EQ(Answer(dialogue, c.steps[i].send), c.steps[i].expect)
        << "step " << i + 1 << ": " << c.steps[i].send;
  }
}

}  // namespace tavorel::modemsim
