#pragma once
// The direct driver's SMS codec: SMS-SUBMIT PDUs for sending, and the decoding of PDU-mode
// messages read from the modem with the collection of multi-part messages.
//
// TDirectGsm derives from TDirectGsmCodec, so these are methods of the driver. The
// conversions keep no state; PDUSMSToString keeps the parts of multi-part messages in the
// driver's FSMSContainer and must not run on two threads at once for one driver.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "direct_driver/concatenated_sms.h"
#include "platform/clock.h"
#include "platform/date_time.h"
#include "sms_encoding/gsm_alphabet.h"

namespace tavorel::direct_driver {

using sms::TNationalLanguageShiftTables;

// Encoder result: Length is the TPDU octet count as decimal text for "AT+CMGS=", Data the
// whole PDU (service-centre field included) as upper-case hex.
struct TPDUSMS {
  std::string Length;
  std::string Data;
  bool operator==(const TPDUSMS&) const = default;
};

enum TMessageEncoding : std::uint8_t { meAuto, me7bit, me8bit, meUCS2 };

// Concatenation header of one part of a long message.
class TUDH {
 public:
  TUDH(std::uint8_t refNo, std::uint8_t idx, std::uint8_t cnt)
      : FReferenceNo(refNo), FIndex(idx), FCount(cnt) {}
  std::uint8_t ReferenceNo() const { return FReferenceNo; }
  std::uint8_t Index() const { return FIndex; }  // this part, from 1
  std::uint8_t Count() const { return FCount; }  // total parts

 private:
  std::uint8_t FReferenceNo;
  std::uint8_t FIndex;
  std::uint8_t FCount;
};

class TDirectGsmCodec {
 public:
  // `clock` stamps the arrival of the first part of a multi-part message.
  explicit TDirectGsmCodec(platform::Clock& clock = platform::SystemClock()) : FClock(clock) {}

  // ---- GSM 7-bit alphabet (8-bit text is Windows-1252) ----
  const std::u16string& GSM7bitDefaultAlphabet() const;
  bool IsGSM7bitDefaultAlphabet(std::u16string_view str) const;
  bool IsUnicode(std::u16string_view str) const;
  std::string StringToGSM7bitDefaultAlphabet(std::string_view strMessage,
                                             TNationalLanguageShiftTables lockingShiftTable,
                                             TNationalLanguageShiftTables singleShiftTable) const;
  std::u16string GSM7bitDefaultAlphabetToString(
      std::string_view strMessage, TNationalLanguageShiftTables lockingShiftTable,
      TNationalLanguageShiftTables singleShiftTable) const;
  std::string ReplaceControlChars(std::string_view strInput) const;

  // ---- User data; the 8-bit strings here hold raw octets, not hex ----
  // Windows-1252 text to packed septets: the first 160 codes, without an escape whose code
  // falls beyond them.
  std::string StringToPDU7(std::string_view str) const;
  std::string StringToPDU8(std::string_view str) const { return std::string(str); }
  // UCS-2, high octet first.
  std::string StringToPDU16(std::u16string_view str) const;
  std::u16string PDU7ToString(std::string_view str) const;
  // Each octet through Windows-1252.
  std::u16string PDU8ToString(std::string_view str) const;
  // Octet pairs, high octet first; an odd final octet is ignored.
  std::u16string PDU16ToString(std::string_view str) const;

  // ---- Whole messages ----
  // One SMS-SUBMIT. Throws sms::PduError when the text does not fit one PDU (more than 160
  // septets with escape pairs counted twice, 153 under a concatenation header; 140 octets or
  // 70 UCS-2 units, 134 octets or 67 units under a header).
  TPDUSMS StringToPDUSMS(std::u16string_view PhoneNumber, std::u16string_view CenterNumber,
                         std::u16string_view MessageText, TMessageEncoding Encoding, bool Flash,
                         const std::optional<TUDH>& UserDataHeader = std::nullopt) const;

  // Decodes one PDU text (SMS-DELIVER or stored SMS-SUBMIT). A part of a multi-part message
  // is kept until all its parts have arrived: until then the result is empty and Skip true;
  // the part that completes it returns the whole text. TimeStamp (the centre's time as sent)
  // and TimeZone (signed quarter hours) are written only when the PDU carries a time stamp.
  // Throws sms::PduError when the user data is not hex; nothing is stored then.
  std::u16string PDUSMSToString(std::string_view MessageText, std::string& PhoneNumber,
                                std::string& CenterNumber, platform::TDateTime& TimeStamp,
                                int& TimeZone, bool& Skip);

  const TConcatenatedSMSCollection& SMSContainer() const { return FSMSContainer; }

 private:
  // Stores part `index` (from 0) under `key`, making the entry when it is the first part.
  TConcatenatedSMS& CollectPart(const TConcatenatedSMSKey& key, int index, std::string octets);

  platform::Clock& FClock;
  TConcatenatedSMSCollection FSMSContainer;
};

}  // namespace tavorel::direct_driver
