#pragma once
// The console's settings file: one line per setting, "key value" (the key ends at the first
// blank, the value runs to the end of the line), Windows-1252 text, CR LF after every line.
// A read scans the file for the first line with the key; a write rewrites the whole file,
// replacing every line with the key, or appends one. The file is never created by a write.
//
// A value keeps to one line: a line break inside it is stored as the two characters \n and a
// backslash as \\ (a backslash before anything else reads as itself). Lists are stored this way:
// their text, one item per line, becomes one line of the file.

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tavorel::shell {

// A settings-file operation that failed; what() is the system's text for the failure
// ("File not found", "Permission denied", ...).
class SettingsError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class SettingsFile {
 public:
  explicit SettingsFile(std::filesystem::path path) : path_(std::move(path)) {}
  const std::filesystem::path& Path() const { return path_; }

  // The value of the first line carrying key (Windows-1252 bytes); empty when the file does not
  // exist or no line carries the key. Throws SettingsError when the file cannot be read.
  std::string Read(std::string_view key) const;
  // Stores value under key. The new content goes to a temporary file beside the settings file,
  // which then replaces it, so the file is never left half written; its mode is kept. Throws
  // SettingsError "File not found" when the file does not exist.
  void Write(std::string_view key, std::string_view value) const;

 private:
  std::filesystem::path path_;
};

// The file's encoding of one value, and back.
std::string EscapeValue(std::string_view value);
std::string UnescapeValue(std::string_view stored);

// Where the console keeps its settings: beside the executable, under the executable's name
// with ".cfg", when that folder is writable and not the system's (/usr/...); otherwise the same
// name in ~/.config/tavorel/.
struct SettingsLocation {
  std::filesystem::path file;
  bool inUserFolder = false;
};
SettingsLocation LocateSettingsFile(const std::filesystem::path& executable,
                                    const std::filesystem::path& home);

// In the user's folder the console makes the empty settings file (and the folder) when it is
// missing, once at start. Throws SettingsError when that fails.
void CreateMissingUserSettingsFile(const SettingsLocation& location);

}  // namespace tavorel::shell
