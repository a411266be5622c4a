// Message storages kept in a file across runs; bad lines are reported and skipped, the rest
// loads.
#include "storage_file.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/temp_port_map.h"

namespace tavorel::modemsim {
namespace {

const std::string kDeliverPdu = "07913366003051F5040B913366304381F900005180719120348004D4F29C0E";

TEST(StorageFile, SavedStoragesLoadAgain) {
  test::TempPortMap dir;  // a temporary directory
  auto file = dir.Dir() / "sms.txt";
  World saved;
  saved.messageStores.at("SM").Put(3, {MessageStatus::ReceivedRead, kDeliverPdu});
  saved.messageStores.at("ME").Put(1, {MessageStatus::ReceivedUnread, kDeliverPdu});
  SaveStorageFile(file, saved);

  World loaded;
  EXPECT_TRUE(LoadStorageFile(file, loaded).empty());
  ASSERT_NE(loaded.messageStores.at("SM").Find(3), nullptr);
  EXPECT_EQ(loaded.messageStores.at("SM").Find(3)->status, MessageStatus::ReceivedRead);
  EXPECT_EQ(loaded.messageStores.at("SM").Find(3)->pdu, kDeliverPdu);
  EXPECT_EQ(loaded.messageStores.at("ME").Used(), 1);
}

TEST(StorageFile, BadLinesAreReportedAndSkipped) {
  test::TempPortMap dir;
  auto file = dir.Dir() / "sms.txt";
  std::ofstream(file) << "# comment\n"
                      << "SM 1 0 " << kDeliverPdu << "\n"
                      << "SM 2 7 " << kDeliverPdu << "\n"
                      << "XX 1 0 " << kDeliverPdu << "\n"
                      << "SM 99 0 " << kDeliverPdu << "\n"
                      << "SM 4 0 0791ZZ\n"
                      << "garbage\n";
  World world;
  auto problems = LoadStorageFile(file, world);
  ASSERT_EQ(problems.size(), 5u);
  EXPECT_NE(problems[0].find(":3: expected <storage>"), std::string::npos) << problems[0];
  EXPECT_NE(problems[1].find("unknown storage \"XX\""), std::string::npos) << problems[1];
  EXPECT_NE(problems[2].find("index 99 outside 1..30"), std::string::npos) << problems[2];
  EXPECT_NE(problems[3].find(":6: "), std::string::npos) << problems[3];
  EXPECT_EQ(world.messageStores.at("SM").Used(), 1);
}

TEST(StorageFile, MissingFileIsAnEmptyStorage) {
  World world;
  EXPECT_TRUE(LoadStorageFile("/nonexistent/dir/sms.txt", world).empty());
  EXPECT_THROW(SaveStorageFile("/nonexistent/dir/sms.txt", world), std::runtime_error);
}

}  // namespace
}  // namespace tavorel::modemsim
