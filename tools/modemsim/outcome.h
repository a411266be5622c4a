#pragma once
// How a command ended: the final result code the modem prints, or the `> ` prompt.

#include <string>

namespace tavorel::modemsim {

struct Outcome {
  enum class Kind { Ok, Error, CmeError, CmsError, Prompt, Final, NoFinal };
  Kind kind = Kind::Ok;
  int code = 0;      // +CME / +CMS error number
  std::string text;  // Final: "NO CARRIER", "CONNECT", ...

  static Outcome Ok() { return {}; }
  static Outcome Error() { return {Kind::Error, 0, {}}; }
  static Outcome Cme(int n) { return {Kind::CmeError, n, {}}; }
  static Outcome Cms(int n) { return {Kind::CmsError, n, {}}; }
  static Outcome Prompt() { return {Kind::Prompt, 0, {}}; }
  static Outcome Final(std::string result) { return {Kind::Final, 0, std::move(result)}; }
  // The command's answer ends without a final result (a quirk of some modems).
  static Outcome NoFinal() { return {Kind::NoFinal, 0, {}}; }
  bool IsSuccess() const { return kind == Kind::Ok || kind == Kind::NoFinal; }
};

// +CME ERROR numbers of 27.007 the simulator uses.
namespace cme {
inline constexpr int kPhoneFailure = 0;
inline constexpr int kOperationNotAllowed = 3;
inline constexpr int kOperationNotSupported = 4;
inline constexpr int kSimNotInserted = 10;
inline constexpr int kSimPinRequired = 11;
inline constexpr int kSimPukRequired = 12;
inline constexpr int kSimFailure = 13;
inline constexpr int kIncorrectPassword = 16;
inline constexpr int kMemoryFull = 20;
inline constexpr int kInvalidIndex = 21;
inline constexpr int kNotFound = 22;
inline constexpr int kTextTooLong = 24;
inline constexpr int kInvalidCharacters = 25;
inline constexpr int kDialStringTooLong = 26;
inline constexpr int kNoNetwork = 30;
inline constexpr int kUnknown = 100;
}  // namespace cme

// +CMS ERROR numbers of 27.005 the simulator uses.
namespace cms {
inline constexpr int kOperationNotAllowed = 302;
inline constexpr int kOperationNotSupported = 303;
inline constexpr int kInvalidPduParameter = 304;
inline constexpr int kInvalidTextParameter = 305;
inline constexpr int kSimNotInserted = 310;
inline constexpr int kSimPinRequired = 311;
inline constexpr int kSimPukRequired = 316;
inline constexpr int kMemoryFailure = 320;
inline constexpr int kInvalidMemoryIndex = 321;
inline constexpr int kMemoryFull = 322;
inline constexpr int kSmscAddressUnknown = 330;
inline constexpr int kNoNetworkService = 331;
inline constexpr int kNoAcknowledgementExpected = 340;
inline constexpr int kUnknownError = 500;
}  // namespace cms

}  // namespace tavorel::modemsim
