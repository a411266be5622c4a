// TConcatenatedSMS and TConcatenatedSMSCollection on their own.

#include "direct_driver/concatenated_sms.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace tavorel::direct_driver {
namespace {

std::unique_ptr<TConcatenatedSMS> Entry(std::string sender, int reference, int count = 2) {
  return std::make_unique<TConcatenatedSMS>(
      TConcatenatedSMSKey{std::move(sender), reference, count}, 0.0);
}

TEST(ConcatenatedSMS, PartsAndCompleteness) {
  TConcatenatedSMS none({"+1", 1, 0}, 0);
  EXPECT_TRUE(none.IsComplete());
  TConcatenatedSMS sms({"+1", 1, 3}, 0);
  EXPECT_FALSE(sms.IsComplete());
  sms.SetPart(2, "c");
  sms.SetPart(0, "a");
  EXPECT_FALSE(sms.IsComplete());
  EXPECT_EQ(sms.GetEntireSMS(), "ac");
  sms.SetPart(1, "");  // a part without user data still counts as arrived
  EXPECT_TRUE(sms.IsComplete());
}

TEST(ConcatenatedSMS, PartOutsideTheEntryIsAClearError) {
  TConcatenatedSMS sms({"+1", 7, 2}, 0);
  sms.SetPart(0, "a");
  try {
    sms.SetPart(2, "c");
    FAIL() << "no error";
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), "multi-part message 7 has 2 parts; part 3 does not exist");
  }
  EXPECT_THROW(sms.SetPart(-1, "x"), std::out_of_range);
  EXPECT_EQ(sms.GetEntireSMS(), "a") << "earlier parts are kept";
}

TEST(ConcatenatedSMSCollection, OneEntryPerKey) {
  TConcatenatedSMSCollection list;
  EXPECT_TRUE(list.Add(Entry("+1", 7)));
  EXPECT_FALSE(list.Add(Entry("+1", 7)));
  EXPECT_FALSE(list.Add(nullptr));
  EXPECT_TRUE(list.Add(Entry("+2", 7)));
  EXPECT_TRUE(list.Add(Entry("+1", 7, 3)));
  EXPECT_EQ(list.Count(), 3);
  EXPECT_EQ(list.IndexOf({"+2", 7, 2}), 1);
  EXPECT_EQ(list.IndexOf({"+3", 7, 2}), -1);
  EXPECT_EQ(list.GetByID({"+1", 7, 3}), list.Item(2));
  EXPECT_EQ(list.GetByID({"+3", 7, 2}), nullptr);
}

TEST(ConcatenatedSMSCollection, PositionsOutsideTheListAreIgnored) {
  TConcatenatedSMSCollection list;
  list.Add(Entry("+1", 1));
  EXPECT_FALSE(list.Insert(1, Entry("+2", 2))) << "Insert needs 0 <= idx < Count";
  EXPECT_FALSE(list.Insert(-1, Entry("+2", 2)));
  EXPECT_TRUE(list.Insert(0, Entry("+2", 2)));
  EXPECT_FALSE(list.Insert(0, Entry("+1", 1))) << "key already held";
  list.Delete(5);
  list.Delete(-1);
  EXPECT_EQ(list.Take(2), nullptr);
  EXPECT_EQ(list.Item(2), nullptr);
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Item(0)->ID(), 2);
}

TEST(ConcatenatedSMSCollection, RemovingAndSwapping) {
  TConcatenatedSMSCollection list;
  list.Add(Entry("+1", 1));
  list.Add(Entry("+2", 2));
  list.Add(Entry("+3", 3));
  list.Swap({"+1", 1, 2}, {"+3", 3, 2});
  EXPECT_EQ(list.Item(0)->ID(), 3);
  EXPECT_EQ(list.Item(2)->ID(), 1);
  list.Swap({"+1", 1, 2}, {"+9", 9, 2});  // one key missing: nothing moves
  EXPECT_EQ(list.Item(2)->ID(), 1);
  const std::unique_ptr<TConcatenatedSMS> taken = list.Take(1);
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(taken->ID(), 2);
  list.DeleteByID({"+3", 3, 2});
  EXPECT_EQ(list.Count(), 1);
  list.DeleteByID({"+3", 3, 2});
  EXPECT_EQ(list.Count(), 1);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
}

}  // namespace
}  // namespace tavorel::direct_driver
