#pragma once
// TATReply: a reply as the processor assembles it, and the last completed one.

#include <string>

namespace tavorel::script_driver {

class TCustomATProcessor;

struct TATReply {
  explicit TATReply(const TCustomATProcessor* owner) : fOwner(owner) {}

  const TCustomATProcessor* fOwner;  // whose current driver the positions refer to
  std::string sData;                 // every byte since the reply was last cleared
  std::string sDataUseful;           // sData without the completing pattern at its end, trimmed
  int idResponse = -1;               // position of the completing response in the driver; -1 none
  int idDriverCmd = -1;              // position of the command line answered; -1 none
  bool flReady = false;              // a response completed the reply

  // Texts empty, positions -1, not ready.
  void Clear();
  // The five data fields of `aSrc`; nothing for no source.
  void Assign(const TATReply* aSrc);
  // The completing response is an error reply (id 3). A position outside the current driver's
  // responses is not one.
  bool IsError() const;
};

}  // namespace tavorel::script_driver
