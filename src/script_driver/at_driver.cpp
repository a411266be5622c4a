/*
 * Holds one loaded driver script as three lists: command lines and settings as Entry vectors that
 * pair the source line with its parsed TATCommand, and responses in a ReplyPatternList. Files are
 * read as text and parsed by LoadFromString. Received bytes go to the response list one at a time
 * through IsResponse. Lookups by id and line number are linear scans that return the first match.
 * MoveResponsesTo reorders responses, and that changes the positions IsResponse reports.
 */
#include "script_driver/at_driver.h"

#include <stdexcept>

#include "script_driver/script_file.h"

namespace tavorel::script_driver {

bool TCustomATDriver::LoadFromFile(const std::filesystem::path& aFileName) {
  std::string text;
  try {
    // Only a ScriptFileError becomes false with nothing added; any other exception propagates.
    text = ReadScriptFile(aFileName);
  } catch (const ScriptFileError&) {
    return false;
  }
  return LoadFromString(text);
}

int TCustomATDriver::IsResponse(char ch) {
  return slResponses.Offer(ch);
}

void TCustomATDriver::ResponsesResetState() {
  slResponses.ResetAll();
}

// Matches on idCmd, which stays 0 on every entry until the processor assigns ids, so before that
// an id of 0 matches by order alone.
int TCustomATDriver::IndexOfSetting(int aID, int aLine) const {
  for (std::size_t i = 0; i < slSettings.size(); ++i) {
    const TATCommand& s = slSettings[i].command;
    if (s.idCmd == aID && s.idOrder == aLine) return static_cast<int>(i);
  }
  return -1;
}

int TCustomATDriver::FindCommand(int aID, int aLine) const {
  for (std::size_t i = 0; i < slCommands.size(); ++i) {
    const TATCommand& c = slCommands[i].command;
    if (c.idCmd == aID && c.idOrder == aLine) return static_cast<int>(i);
  }
  return -1;
}

TReplyPattern& TCustomATDriver::GetResponse(int index) {
  // Checked first because casting -1 to size_t would give a huge index instead of a clear error.
  if (index < 0) throw std::out_of_range("response index " + std::to_string(index));
  return slResponses.At(static_cast<std::size_t>(index));
}

const TReplyPattern& TCustomATDriver::GetResponse(int index) const {
  if (index < 0) throw std::out_of_range("response index " + std::to_string(index));
  return slResponses.At(static_cast<std::size_t>(index));
}

TATCommand& TCustomATDriver::GetCommands(int index) {
  // A negative index cast to size_t is out of range, so vector::at throws std::out_of_range here
  // too.
  return slCommands.at(static_cast<std::size_t>(index)).command;
}

const TATCommand& TCustomATDriver::GetCommands(int index) const {
  return slCommands.at(static_cast<std::size_t>(index)).command;
}

TATCommand& TCustomATDriver::GetSettings(int index) {
  return slSettings.at(static_cast<std::size_t>(index)).command;
}

const TATCommand& TCustomATDriver::GetSettings(int index) const {
  return slSettings.at(static_cast<std::size_t>(index)).command;
}

const std::string& TCustomATDriver::ResponseLine(int index) const {
  if (index < 0) throw std::out_of_range("response index " + std::to_string(index));
  return slResponses.LineAt(static_cast<std::size_t>(index));
}

const std::string& TCustomATDriver::CommandLine(int index) const {
  return slCommands.at(static_cast<std::size_t>(index)).line;
}

const std::string& TCustomATDriver::SettingLine(int index) const {
  return slSettings.at(static_cast<std::size_t>(index)).line;
}

TReplyPattern* TCustomATDriver::GetResponseById(int id) {
  for (std::size_t i = 0; i < slResponses.Count(); ++i) {
    if (slResponses.At(i).Tag == id) return &slResponses.At(i);
  }
  return nullptr;
}

void TCustomATDriver::MoveResponsesTo(int id, int target) {
  const int n = ResponseCount();
  // A target outside the list, or one that already holds this id, leaves the list untouched.
  if (target < 0 || target >= n || slResponses.At(static_cast<std::size_t>(target)).Tag == id) {
    return;
  }
  // The index is not adjusted after a move: a plain sequence of remove-and-insert steps.
  for (int i = 0; i < n; ++i) {
    if (i != target && slResponses.At(static_cast<std::size_t>(i)).Tag == id) {
      slResponses.Move(static_cast<std::size_t>(i), static_cast<std::size_t>(target));
    }
  }
}

// The caption is kept; only the three lists are emptied.
void TCustomATDriver::ClearAll() {
  slCommands.clear();
  slResponses.Clear();
  slSettings.clear();
}

}  // namespace tavorel::script_driver
