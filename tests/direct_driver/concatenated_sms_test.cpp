// TConcatenatedSMS and TConcatenatedSMSCollection on their own.

#include "direct_driver/concatenated_sms.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace tavorel::direct_driver {
namespace {

// Entry makes a heap entry keyed by sender, reference and part count, with the count defaulting to
// 2. That is why keys written as {"+1", 1, 2} in later tests match entries made with Entry("+1",
// 1).
std::unique_ptr<TConcatenatedSMS> Entry(std::string sender, int reference, int count = 2) {
  return std::make_unique<TConcatenatedSMS>(
      TConcatenatedSMSKey{std::move(sender), reference, count},
      std::chrono::system_clock::time_point());
}

// An entry with zero parts is complete at once. With three parts it stays incomplete until slots
// 0, 1 and 2 are all set. GetEntireSMS joins only the parts set so far, in slot order, so setting
// slot 2 and then slot 0 gives "ac".
TEST(ConcatenatedSMS, PartsAndCompleteness) {
  TConcatenatedSMS none({"+1", 1, 0}, {});
  EXPECT_TRUE(none.IsComplete());
  TConcatenatedSMS sms({"+1", 1, 3}, {});
  EXPECT_FALSE(sms.IsComplete());
  sms.SetPart(2, "c");
  sms.SetPart(0, "a");
  EXPECT_FALSE(sms.IsComplete());
  EXPECT_EQ(sms.GetEntireSMS(), "ac");
  sms.SetPart(1, "");  // a part without user data still counts as arrived
  EXPECT_TRUE(sms.IsComplete());
}

// SetPart takes a zero-based slot, but the error text counts from one, so slot 2 of a two-part
// entry is reported as part 3.
TEST(ConcatenatedSMS, PartOutsideTheEntryIsAClearError) {
  TConcatenatedSMS sms({"+1", 7, 2}, {});
  sms.SetPart(0, "a");
  try {
    sms.SetPart(2, "c");
    FAIL() << "no error";
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), "multi-part message 7 has 2 parts; part 3 does not exist");
  }
  // A negative slot throws too, and neither throw removes the part already set in slot 0.
  EXPECT_THROW(sms.SetPart(-1, "x"), std::out_of_range);
  EXPECT_EQ(sms.GetEntireSMS(), "a") << "earlier parts are kept";
}

// The key is sender, reference and part count together. The same sender and reference with a count
// of 3 is a new entry, while a null pointer or a repeated key is refused. Entries keep the order
// they were added in, so +2 sits at index 1.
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

// Insert accepts only a position already held (0 <= idx < Count), so it cannot append. Delete,
// Take and Item outside the list change nothing or return null. After inserting +2 at 0 the order
// is +2, +1.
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

// Trace: Swap of +1 and +3 gives 3, 2, 1. A swap with a missing key moves nothing. Take(1) hands
// ID 2 to the caller. DeleteByID of +3 leaves one entry, and repeating it is a no-op.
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

// Lookups by key must keep finding the right entry whatever moved it.
TEST(ConcatenatedSMSCollection, LookupsFollowEveryChange) {
  TConcatenatedSMSCollection list;
  for (int i = 0; i < 50; ++i) list.Add(Entry("+" + std::to_string(i), i));
  // After swapping 3 and 40, deleting +40 (now at index 3) shifts later entries down, so index 3
  // holds ID 4. Take, Add, Insert and Clear must all keep the key lookup in step. The count runs
  // 50, 49, 48, then 49 after re-adding +0, then 50 after inserting +99.
  list.Swap({"+3", 3, 2}, {"+40", 40, 2});
  EXPECT_EQ(list.GetByID({"+3", 3, 2})->ID(), 3);
  EXPECT_EQ(list.IndexOf({"+3", 3, 2}), 40);
  EXPECT_EQ(list.IndexOf({"+40", 40, 2}), 3);
  list.DeleteByID({"+40", 40, 2});
  EXPECT_EQ(list.Item(3)->ID(), 4) << "the entry at position 3 went";
  EXPECT_EQ(list.GetByID({"+40", 40, 2}), nullptr);
  const std::unique_ptr<TConcatenatedSMS> taken = list.Take(0);
  EXPECT_EQ(list.GetByID({"+0", 0, 2}), nullptr);
  EXPECT_TRUE(list.Add(Entry("+0", 0))) << "a key taken out can come back";
  EXPECT_TRUE(list.Insert(1, Entry("+99", 99)));
  EXPECT_EQ(list.IndexOf({"+99", 99, 2}), 1);
  EXPECT_EQ(list.IndexOf({"+0", 0, 2}), list.Count() - 1);
  EXPECT_EQ(list.Count(), 50);
  list.Clear();
  EXPECT_EQ(list.GetByID({"+1", 1, 2}), nullptr);
  EXPECT_TRUE(list.Add(Entry("+1", 1)));
}

// Neighbours, ends and distant entries: the order after each swap, read both ways.
TEST(ConcatenatedSMSCollection, SwapKeepsTheOrderWhole) {
  TConcatenatedSMSCollection list;
  for (int i = 0; i < 4; ++i) list.Add(Entry("+" + std::to_string(i), i));
  // order lists the IDs by position and checks that IndexOf of each entry's key equals its
  // position. Any lookup left stale by a swap, delete or insert fails here.
  const auto order = [&list] {
    std::string ids;
    for (int i = 0; i < list.Count(); ++i) ids += std::to_string(list.Item(i)->ID());
    for (int i = 0; i < list.Count(); ++i) {
      EXPECT_EQ(list.IndexOf(list.Item(i)->Key()), i);
    }
    return ids;
  };
  list.Swap({"+0", 0, 2}, {"+1", 1, 2});
  EXPECT_EQ(order(), "1023");
  list.Swap({"+3", 3, 2}, {"+2", 2, 2});
  EXPECT_EQ(order(), "1032");
  // Swapping +1 and +2, at the two ends, turns 1032 into 2031. A key swapped with itself changes
  // nothing.
  list.Swap({"+1", 1, 2}, {"+2", 2, 2});
  EXPECT_EQ(order(), "2031");
  list.Swap({"+0", 0, 2}, {"+0", 0, 2});
  EXPECT_EQ(order(), "2031");
  // Delete(0) drops ID 2, leaving 031, and Delete(2) then drops ID 1, leaving 03. Insert(1) places
  // +5 between them.
  list.Delete(0);
  list.Delete(2);
  EXPECT_EQ(order(), "03");
  EXPECT_TRUE(list.Insert(1, Entry("+5", 5)));
  EXPECT_EQ(order(), "053");
}

// Obtain returns the entry already held for a key, or appends a new one sized to the key's part
// count and stamped with the clock's local time. Calling it again after the clock advanced returns
// the same object, so the stamp stays the creation time.
TEST(ConcatenatedSMSCollection, ObtainFindsOrAppends) {
  platform::ManualClock clock(std::chrono::system_clock::time_point(std::chrono::hours(1000)));
  TConcatenatedSMSCollection list;
  list.Add(Entry("+1", 1));
  TConcatenatedSMS& made = list.Obtain({"+2", 2, 3}, clock);
  EXPECT_EQ(made.Length(), 3);
  EXPECT_EQ(made.TimeStamp(), platform::LocalDateTime(clock.Now()));
  EXPECT_EQ(list.IndexOf({"+2", 2, 3}), 1);
  clock.Advance(std::chrono::minutes(5));
  EXPECT_EQ(&list.Obtain({"+2", 2, 3}, clock), &made);
  EXPECT_EQ(&list.Obtain({"+1", 1, 2}, clock), list.Item(0));
  EXPECT_EQ(list.Count(), 2);
}

}  // namespace
}  // namespace tavorel::direct_driver
