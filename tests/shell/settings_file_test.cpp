/*
 * Checks SettingsFile, which keeps settings as "key value" lines in a text file, plus the escaping
 * of its values and the choice of where the file lives. The fixture gives each test a temporary
 * folder and a path named tavorel.cfg in it. Store and Content write and read raw bytes, so the
 * tests see the exact CR LF layout that Write produces. Read takes the first line whose text
 * before the first blank is the key. Write rewrites every such line and appends one when none
 * exists, but it never creates a missing file. Each failure reaches the caller as a SettingsError
 * that carries the system's error text.
 */
#include "shell/settings_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "support/temp_dir.h"

namespace tavorel::shell {
namespace {

namespace fs = std::filesystem;

class SettingsFileTest : public testing::Test {
 protected:
  void Store(const std::string& content) const {
    std::ofstream(file_, std::ios::binary) << content;
  }
  std::string Content() const {
    std::ifstream in(file_, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
  }
  std::vector<fs::path> FolderEntries() const {
    std::vector<fs::path> entries;
    for (const auto& entry : fs::directory_iterator(dir_.Path())) entries.push_back(entry.path());
    return entries;
  }

  test::TempDir dir_;
  fs::path file_ = dir_.Path() / "tavorel.cfg";
  // Members initialise in declaration order, and settings_ is built from file_, which is built
  // from dir_, so this order must stay.
  SettingsFile settings_{file_};
};

TEST_F(SettingsFileTest, ReadsTheFirstLineCarryingTheKey) {
  // "edCountry" has no blank, so it is not a key line. A lone CR ends "portnr 9". A key that is
  // absent reads the same as one with an empty value.
  Store(
      "edArea \r\n"                      // key, blank, nothing
      "edCountry\r\n"                    // no blank: no key
      "cbTelToSendLast 55 11 9999 \r\n"  // blanks belong to the value
      "PortNr 3\r\n"
      "PortNr 4\r\n"                         // a second line: not read
      " leading blank makes an empty key\n"  // LF alone ends a line too
      "portnr 9\r"                           // keys compare case-sensitively
      "eDrivers 2");                         // last line without an end
  struct Case {
    const char* key;
    const char* value;
  };
  for (const Case& c :
       {Case{"edArea", ""}, Case{"edCountry", ""}, Case{"cbTelToSendLast", "55 11 9999 "},
        Case{"PortNr", "3"}, Case{"portnr", "9"}, Case{"eDrivers", "2"}, Case{"absent", ""}}) {
    EXPECT_EQ(settings_.Read(c.key), c.value) << c.key;
  }
}

// Write on a missing file throws "File not found" and leaves the folder empty, not even holding a
// temporary file.
TEST_F(SettingsFileTest, MissingFileReadsEmptyAndIsNeverCreated) {
  EXPECT_EQ(settings_.Read("edArea"), "");
  try {
    settings_.Write("edArea", "11");
    ADD_FAILURE() << "a missing file was written";
  } catch (const SettingsError& error) {
    EXPECT_STREQ(error.what(), "File not found");
  }
  EXPECT_FALSE(fs::exists(file_));
  EXPECT_TRUE(FolderEntries().empty());
}

TEST_F(SettingsFileTest, WriteReplacesEveryLineWithTheKeyAndKeepsTheRest) {
  struct Case {
    const char* before;
    const char* key;
    const char* value;
    const char* after;
  };
  // An empty file gets the line. A missing key is appended after a CR LF is added to the
  // unterminated "b 2", and the blank line is kept. Both PortNr lines are replaced, and every line
  // ends up with CR LF. "edAreaX" does not match "edArea". The value " 1 " follows the single
  // separator blank. A "noblank" line is not a key line, so a new one is appended.
  for (const Case& c : {
           Case{"", "edArea", "11", "edArea 11\r\n"},
           Case{"a 1\r\n\r\nb 2", "c", "3", "a 1\r\n\r\nb 2\r\nc 3\r\n"},
           Case{"PortNr 3\r\nx\r\nPortNr 4\r\n", "PortNr", "7", "PortNr 7\r\nx\r\nPortNr 7\r\n"},
           Case{"edArea old\nedAreaX 1\n", "edArea", " 1 ", "edArea  1 \r\nedAreaX 1\r\n"},
           Case{"noblank\r\n", "noblank", "v", "noblank\r\nnoblank v\r\n"},
       }) {
    Store(c.before);
    settings_.Write(c.key, c.value);
    EXPECT_EQ(Content(), c.after) << c.before;
  }
}

TEST_F(SettingsFileTest, ListValuesKeepToOneLineAndReadBackWhole) {
  Store("edArea 11\r\n");
  const std::string numbers = "5511999\r\n+1 205\r\n\r\nC:\\new\r\n";
  // Line breaks become backslash-n and backslashes are doubled, so the list stays on one line.
  // "C:\new" is stored as "C:\\new", which keeps it apart from a line break.
  settings_.Write("cbTelToSend", numbers);
  EXPECT_EQ(Content(), "edArea 11\r\ncbTelToSend 5511999\\n+1 205\\n\\nC:\\\\new\\n\r\n");
  EXPECT_EQ(settings_.Read("cbTelToSend"), numbers);
  EXPECT_EQ(settings_.Read("edArea"), "11");
}

TEST(SettingsValueEncoding, LineBreaksAndBackslashes) {
  struct Case {
    const char* value;
    const char* stored;
    const char* readBack;
  };
  for (const Case& c : {
           Case{"plain", "plain", "plain"},
           Case{"a\r\nb", "a\\nb", "a\r\nb"},
           Case{"a\nb\rc", "a\\nb\\nc", "a\r\nb\r\nc"},  // lone breaks come back as CR LF
           Case{"a\\b", "a\\\\b", "a\\b"},
           Case{"\\n", "\\\\n", "\\n"},
       }) {
    EXPECT_EQ(EscapeValue(c.value), c.stored) << c.value;
    EXPECT_EQ(UnescapeValue(c.stored), c.readBack) << c.stored;
  }
  // A backslash typed by hand before anything else reads as itself.
  EXPECT_EQ(UnescapeValue("C:\\temp\\"), "C:\\temp\\");
}

TEST_F(SettingsFileTest, WriteKeepsModeAndLinksAndLeavesNoTemporaryFile) {
  const fs::path real = dir_.Path() / "real.cfg";
  std::ofstream(real, std::ios::binary) << "a 1\r\n";
  ASSERT_EQ(::chmod(real.c_str(), 0640), 0);
  // file_ is a link to real.cfg with mode 0640. After Write, the link remains, the target holds
  // the new content with its mode unchanged, and the folder has just these two entries.
  fs::create_symlink("real.cfg", file_);

  settings_.Write("a", "2");
  EXPECT_TRUE(fs::is_symlink(file_));
  EXPECT_EQ(Content(), "a 2\r\n");
  struct stat info {};
  ASSERT_EQ(::stat(real.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(FolderEntries().size(), 2u);
}

// A write that fails half way (here: the file size limit) leaves the old file whole.
TEST_F(SettingsFileTest, FailedWriteLeavesTheOldContent) {
  Store("edArea 11\r\nedCountry 55\r\n");
  const std::string before = Content();
  ::signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  rlimit small = old;
  // The new content is over 100 bytes, far beyond the 16-byte limit.
  small.rlim_cur = 16;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string error;
  try {
    settings_.Write("cbMessage", std::string(100, 'x'));
  } catch (const SettingsError& e) {
    error = e.what();
  }
  // The limit applies to the whole process, so it is put back before the checks.
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &old), 0);
  EXPECT_EQ(error, "File too large");
  EXPECT_EQ(Content(), before);
  // Besides keeping the old content, the failed write leaves no temporary file next to it.
  EXPECT_EQ(FolderEntries().size(), 1u);
}

TEST_F(SettingsFileTest, FolderInPlaceOfTheFileReportsTheSystemText) {
  fs::create_directory(file_);
  for (const bool write : {false, true}) {
    try {
      // Each pass calls Write on the first pass and Read on the second; the cast gives both
      // branches of the conditional the type void.
      write ? settings_.Write("a", "1") : static_cast<void>(settings_.Read("a"));
      ADD_FAILURE() << "no error, write " << write;
    } catch (const SettingsError& error) {
      EXPECT_STREQ(error.what(), "Is a directory");
    }
  }
  EXPECT_TRUE(fs::is_directory(file_));
  EXPECT_EQ(FolderEntries().size(), 1u);
}

TEST_F(SettingsFileTest, UnreadableOrReadOnlyFileReportsTheSystemText) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads and writes any file";
  Store("a 1\r\n");
  // A read-only file makes Write throw and keeps the content. Mode 0 then makes Read throw too,
  // unlike a missing file, which reads empty.
  ASSERT_EQ(::chmod(file_.c_str(), 0444), 0);
  EXPECT_THROW(settings_.Write("a", "2"), SettingsError);
  EXPECT_EQ(Content(), "a 1\r\n");
  ASSERT_EQ(::chmod(file_.c_str(), 0), 0);
  try {
    settings_.Read("a");
    ADD_FAILURE() << "read an unreadable file";
  } catch (const SettingsError& error) {
    EXPECT_STREQ(error.what(), "Permission denied");
  }
}

TEST(SettingsLocation, BesideAWritableExecutableElseInTheUserFolder) {
  test::TempDir dir;
  const fs::path home = dir.Path() / "home";
  const fs::path writable = dir.Path() / "build" / "tavorel";
  fs::create_directories(writable.parent_path());
  // With the executable in a writable folder, the file sits beside it, named after it with ".cfg".
  const SettingsLocation beside = LocateSettingsFile(writable, home);
  EXPECT_EQ(beside.file, dir.Path() / "build" / "tavorel.cfg");
  EXPECT_FALSE(beside.inUserFolder);
  // This creates nothing for a location outside the user folder.
  CreateMissingUserSettingsFile(beside);
  EXPECT_FALSE(fs::exists(beside.file));  // the build puts it there, not the console

  // The installed program, whoever runs it (root may write to /usr/bin).
  EXPECT_EQ(LocateSettingsFile("/usr/bin/tavorel", home).file,
            home / ".config" / "tavorel" / "tavorel.cfg");

  // A folder that does not exist also leads to the user's .config folder. The name stays
  // tavorel.cfg even for "tavorel.exe".
  const SettingsLocation user = LocateSettingsFile("/nonexistent/bin/tavorel.exe", home);
  EXPECT_EQ(user.file, home / ".config" / "tavorel" / "tavorel.cfg");
  EXPECT_TRUE(user.inUserFolder);
  // This creates the folders and an empty file; a second call leaves an existing file as it is.
  CreateMissingUserSettingsFile(user);
  ASSERT_TRUE(fs::exists(user.file));
  EXPECT_EQ(fs::file_size(user.file), 0u);
  SettingsFile(user.file).Write("edArea", "11");
  CreateMissingUserSettingsFile(user);  // an existing file keeps its settings
  EXPECT_EQ(SettingsFile(user.file).Read("edArea"), "11");
}

}  // namespace
}  // namespace tavorel::shell
