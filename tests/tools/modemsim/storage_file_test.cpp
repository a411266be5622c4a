// Message storages kept in a file across runs: what loads, what is set aside (never dropped),
// files that cannot be used at all, the lock against a second simulator, and saves that fail.
#include "storage_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "support/temp_port_map.h"

namespace tavorel::modemsim {
namespace {

namespace fs = std::filesystem;

const std::string kDeliverPdu = "07913366003051F5040B913366304381F900005180719120348004D4F29C0E";

// Reads a whole file into a string. A file that cannot be opened gives an empty string.
std::string Slurp(const fs::path& file) {
  std::ifstream in(file);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The temporary port map serves only for its temporary directory, where the storage file lives.
class StorageFileTest : public ::testing::Test {
 protected:
  test::TempPortMap dir_;  // a temporary directory
  fs::path file_ = dir_.Dir() / "sms.txt";
};

// Save returns an empty optional when it succeeds, and Load returns no notes when every line was
// used. No rejected file is made unless a line is set aside.
TEST_F(StorageFileTest, SavedStoragesLoadAgain) {
  World saved;
  saved.messageStores.at("SM").Put(3, {MessageStatus::ReceivedRead, kDeliverPdu});
  saved.messageStores.at("ME").Put(1, {MessageStatus::ReceivedUnread, kDeliverPdu});
  {
    StorageFile storage(file_);
    EXPECT_FALSE(storage.Save(saved).has_value());
  }
  World loaded;
  StorageFile storage(file_);
  EXPECT_TRUE(storage.Load(loaded).empty());
  ASSERT_NE(loaded.messageStores.at("SM").Find(3), nullptr);
  EXPECT_EQ(loaded.messageStores.at("SM").Find(3)->status, MessageStatus::ReceivedRead);
  EXPECT_EQ(loaded.messageStores.at("SM").Find(3)->pdu, kDeliverPdu);
  EXPECT_EQ(loaded.messageStores.at("ME").Used(), 1);
  EXPECT_FALSE(fs::exists(storage.RejectedPath()));
}

TEST_F(StorageFileTest, LinesItCannotUseAreSetAsideNotDropped) {
  const std::string good1 = "SM 1 0 " + kDeliverPdu;
  const std::string good2 = "ME 2 1 " + kDeliverPdu;
  struct Bad {
    std::string line;
    std::string note;
  };
  const Bad bad[] = {
      {"SM 2 7 " + kDeliverPdu, ":3: expected <storage> <index> <stat 0-3> <pdu>"},
      {"XX 1 0 " + kDeliverPdu, ":4: unknown storage \"XX\""},
      {"SM 99 0 " + kDeliverPdu, ":5: index 99 outside 1..30"},
      {"SM 4 0 0791ZZ", ":6: "},
      {"garbage", ":7: expected"},
      {"SM 1 1 " + kDeliverPdu, ":8: index already taken by line 2"},  // the first one stays
      {"# a note of mine", ":9: a comment"},
      {"SM 5 0 07913366003051F5040B913366304381F900005180719120348009D4F29C0E", ":10: TP-UDL"},
  };
  std::string original = "# tavorel-modemsim message storage: <storage> <index> <stat> <pdu>\n" +
                         good1 + "\n" + bad[0].line + "\n" + bad[1].line + "\n" + bad[2].line +
                         "\n" + bad[3].line + "\n" + bad[4].line + "\n" + bad[5].line + "\n" +
                         bad[6].line + "\n" + bad[7].line + "\n" + good2 + "\n";
  std::ofstream(file_) << original;
  World world;
  StorageFile storage(file_);
  auto notes = storage.Load(world);
  ASSERT_EQ(notes.size(), std::size(bad));
  std::string rejected = Slurp(storage.RejectedPath());
  for (std::size_t i = 0; i < notes.size(); ++i) {
    EXPECT_NE(notes[i].find(bad[i].note), std::string::npos) << notes[i];
    // Each rejected line appears whole, between line ends, in the rejected file.
    EXPECT_NE(rejected.find("\n" + bad[i].line + "\n"), std::string::npos) << bad[i].line;
  }
  EXPECT_EQ(world.messageStores.at("SM").Find(1)->status, MessageStatus::ReceivedUnread);
  EXPECT_EQ(world.messageStores.at("SM").Used() + world.messageStores.at("ME").Used(), 2);
  // After a save the file holds the good lines and the rejected file the rest.
  EXPECT_FALSE(storage.Save(world).has_value());
  std::string kept = Slurp(file_);
  EXPECT_NE(kept.find(good1 + "\n"), std::string::npos);
  EXPECT_NE(kept.find(good2 + "\n"), std::string::npos);
}

// Each case makes the path unusable. Building or loading must throw StorageFileError, leave any
// regular file byte for byte as it was, and create no .rejected file. A single NUL after a good
// line refuses the whole file, not just that line.
TEST_F(StorageFileTest, FilesItCannotUseStopTheStartAndStayAsTheyWere) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
  };
  const Case cases[] = {
      {"a directory", [](const fs::path& p) { fs::create_directory(p); }},
      {"a text of another kind",
       [](const fs::path& p) {
         std::ofstream(p) << "Dear diary,\ntoday the modem ate my notes.\n";
       }},
      {"binary data",
       [](const fs::path& p) { std::ofstream(p) << "SM 1 0 " << kDeliverPdu << "\n"
                                                << '\0'; }},
      {"a missing folder", [](const fs::path&) {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path path = dir_.Dir() / c.name / "sms.txt";
    // The missing-folder case must keep its folder missing, so no directories are made for it.
    if (std::string(c.name) != "a missing folder") fs::create_directories(path.parent_path());
    c.make(path);
    std::string before = fs::is_regular_file(path) ? Slurp(path) : "";
    World world;
    EXPECT_THROW(
        {
          StorageFile storage(path);
          storage.Load(world);
        },
        StorageFileError);
    if (fs::is_regular_file(path)) {
      EXPECT_EQ(Slurp(path), before);
    }
    // Appending to a copy adds ".rejected" to the file name and leaves path untouched.
    EXPECT_FALSE(fs::exists(fs::path(path) += ".rejected"));
  }
}

// While first lives, a second StorageFile on the same name throws StorageFileBusy. It still does
// after Save put a new file under that name.
TEST_F(StorageFileTest, ASecondUserIsRefusedEvenAfterTheFileWasReplaced) {
  StorageFile first(file_);
  EXPECT_THROW(StorageFile second(file_), StorageFileBusy);
  World world;
  ASSERT_FALSE(first.Save(world).has_value());  // a new file under the name
  EXPECT_THROW(StorageFile second(file_), StorageFileBusy);
}

TEST_F(StorageFileTest, AFailedSaveLeavesTheFileAsItWasAndNoTemporaryFile) {
  World world;
  world.messageStores.at("SM").Put(1, {MessageStatus::ReceivedUnread, kDeliverPdu});
  StorageFile storage(file_);
  ASSERT_FALSE(storage.Save(world).has_value());
  std::string before = Slurp(file_);
  // remove does not fail when nothing is there. It clears the name so create_directory can take it
  // and block the save.
  fs::remove(file_.parent_path() / "sms.txt.tmp");
  fs::create_directory(file_.parent_path() / "sms.txt.tmp");  // no new file can take its place
  world.messageStores.at("SM").Erase(1);
  auto failure = storage.Save(world);
  ASSERT_TRUE(failure.has_value());
  // full is false, so this failure is not reported as a lack of space. The message names the path,
  // and the old file stays unchanged.
  EXPECT_FALSE(failure->full);
  EXPECT_NE(failure->message.find("cannot save " + file_.string() + ": "), std::string::npos);
  EXPECT_EQ(Slurp(file_), before);
}

}  // namespace
}  // namespace tavorel::modemsim
