/*
 * Holds one modem reply: the raw bytes, the useful part, and positions into the owner's driver.
 * Clear resets it, Assign copies another reply's data but never its owner, and IsError looks the
 * response position up in the owner's current driver.
 */
#include "script_driver/at_reply.h"

#include "script_driver/at_processor.h"

namespace tavorel::script_driver {

void TATReply::Clear() {
  sData.clear();
  sDataUseful.clear();
  idResponse = -1;
  idDriverCmd = -1;
  flReady = false;
}

void TATReply::Assign(const TATReply* aSrc) {
  if (aSrc == nullptr || aSrc == this) return;
  sData = aSrc->sData;
  sDataUseful = aSrc->sDataUseful;
  idResponse = aSrc->idResponse;
  idDriverCmd = aSrc->idDriverCmd;
  flReady = aSrc->flReady;
}

bool TATReply::IsError() const {
  if (fOwner == nullptr || idResponse < 0) return false;
  const TCustomATDriver& driver = fOwner->Driver();
  return idResponse < driver.ResponseCount() && driver.GetResponse(idResponse).Tag == 3;
}

}  // namespace tavorel::script_driver
