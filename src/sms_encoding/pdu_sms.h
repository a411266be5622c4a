#pragma once
// TPduSms: the script driver's message object. One object holds one short message; reading
// AsPDU() encodes it (one part at a time) as PDU hex text, SetAsPDU() decodes a PDU text into it.
//
// Send: create outgoing, set Phone, AutoCutText, ports, validity and Confirm, then the text
// last (writing the text computes the parts), then read AsPDU() once per part with
// SetPartNumber(1..PartCount()). Receive: SetAsPDU(text), then read the properties; Error()
// tells whether the decode finished. AsPDU() throws PduError rather than write user data that
// no TPDU can carry (more than 140 octets or 160 septets).
//
// Not thread-safe: one object is used from one thread at a time.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/date_time.h"
#include "sms_encoding/gsm_alphabet.h"
#include "sms_encoding/pdu_fields.h"
#include "sms_encoding/pdu_unit.h"
#include "sms_encoding/text_parts.h"

namespace tavorel::sms {

enum class TPduTTL : std::uint8_t { ttlNone, ttlOffset, ttlExt, ttlAbs };
enum class TPduPort : std::uint8_t { ppNone, pp8bit, pp16bit };

// Text units one message holds after a user data header of `header_octets` octets (UDHL
// included): 140 - u octets, 70 - u UCS-2 characters, or 160 septets less the header taken as
// u rounded up to a multiple of 7 (u + 1 when it already is one).
int SingleCapacity(TPduCoding coding, int header_octets);

// Units a text takes in a part of the given coding: the septets of its GSM codes for pc7bit
// (two for an extension character), else its UTF-16 units. The cost SplitText is given.
class TextCostIn {
 public:
  explicit TextCostIn(TPduCoding coding) : fGsm7(coding == TPduCoding::pc7bit) {}
  std::size_t operator()(std::u16string_view text) const {
    return fGsm7 ? Gsm7Length(text) : text.size();
  }

 private:
  bool fGsm7;
};

class TPduSms {
 public:
  using TDateTime = platform::TDateTime;

  explicit TPduSms(bool aIncoming);
  virtual ~TPduSms() = default;
  TPduSms(const TPduSms&) = delete;
  TPduSms& operator=(const TPduSms&) = delete;

  // Empties Phone, ServiceCenter and Text and resets the part, flag and port fields; coding,
  // validity, Tag, Confirm and the last decoded octets keep their values.
  void Clear();
  // Copies Phone, ServiceCenter, DateTime, Text (as a write of Text), Report, Alert, the
  // ports and Coding, in that order. A null source does nothing.
  void Assign(const TPduSms* aSrc);

  virtual std::string AsPDU();                   // encode the current part
  virtual void SetAsPDU(std::string_view aPdu);  // decode; never throws

  const std::u16string& Phone() const { return fPhone; }
  void SetPhone(std::u16string_view value) { fPhone = value; }
  const std::u16string& ServiceCenter() const { return fServiceCenter; }
  void SetServiceCenter(std::u16string_view value) { fServiceCenter = value; }
  TDateTime DateTime() const { return fDateTime; }
  void SetDateTime(TDateTime value) { fDateTime = value; }
  const std::u16string& Text() const { return fText; }
  void SetText(std::u16string_view value);  // also computes the coding and the parts

  std::uint8_t PID() const { return fPID; }
  std::uint8_t DCS() const { return fDCS; }
  int GMT() const { return fGmt; }
  int PartCount() const { return fPartCount; }
  int PartNumber() const { return fPartNumber; }
  void SetPartNumber(int value) { fPartNumber = value; }
  int PartId() const { return fPartId; }
  void SetPartId(int value) { fPartId = value; }
  int PartMaxLen() const { return fPartMaxLen; }
  bool Error() const { return fError; }
  TPduCoding Coding() const { return fCoding; }
  void SetCoding(TPduCoding value) { fCoding = value; }
  bool Confirm() const { return fConfirm; }
  void SetConfirm(bool value) { fConfirm = value; }
  int Tag() const { return fTag; }
  void SetTag(int value) { fTag = value; }
  bool IsHeader() const { return fIsHeader; }
  void SetIsHeader(bool value) { fIsHeader = value; }
  bool IsEmpty() const { return fIsEmpty; }
  bool Incoming() const { return fIncoming; }
  void SetIncoming(bool value) { fIncoming = value; }
  bool Report() const { return fReport; }
  void SetReport(bool value) { fReport = value; }
  std::uint8_t ReportStatus() const { return fReportStatus; }
  void SetReportStatus(std::uint8_t value) { fReportStatus = value; }
  TDateTime ReportDateTime() const { return fReportDateTime; }
  void SetReportDateTime(TDateTime value) { fReportDateTime = value; }
  bool NotLast() const { return fNotLast; }
  void SetNotLast(bool value) { fNotLast = value; }
  TPduTTL TTLType() const { return fTTLType; }
  void SetTTLType(TPduTTL value) { fTTLType = value; }
  TDateTime TTLValue() const { return fTTLValue; }
  void SetTTLValue(TDateTime value) { fTTLValue = value; }
  bool AutoCutText() const { return fAutoCutText; }
  void SetAutoCutText(bool value) { fAutoCutText = value; }
  std::uint8_t RefId() const { return fRefId; }
  void SetRefId(std::uint8_t value) { fRefId = value; }
  bool Alert() const { return fAlert; }
  void SetAlert(bool value) { fAlert = value; }
  TPduPort PortType() const { return fPortType; }
  void SetPortType(TPduPort value) { fPortType = value; }
  int PortSrc() const { return fPortSrc; }
  void SetPortSrc(int value) { fPortSrc = value; }
  int PortDest() const { return fPortDest; }
  void SetPortDest(int value) { fPortDest = value; }
  std::uint8_t FirstOctet() const { return fFo; }

  // "REPORT: Sms is Delivered to <Phone> at <DateTime>" for a status report, else empty. The
  // date is written as yyyy-mm-dd hh:nn:ss.
  std::u16string ReportText() const;

 private:
  void PrepareText();
  Octets BuildUdh() const;
  std::size_t ParseUdh(std::string_view text, std::size_t position);
  std::uint8_t GetFirstOctet();
  void SetFirstOctet(std::uint8_t fo);
  TDateTime ReadTimeField(std::string_view text, std::size_t& position);
  std::string WriteTimeField(bool absolute, TDateTime value) const;
  // The text of part `index` (from 0) when the text is cut into parts of `capacity` units;
  // empty past the last part.
  std::u16string_view PartText(std::size_t index, std::size_t capacity);
  void KeepCuts(const std::vector<std::u16string_view>& parts, std::size_t capacity);
  EncodedUserData EncodeUserData(const Octets& header);
  void DecodeText(std::string_view text, std::size_t position, std::size_t header_octets,
                  int user_data_length);

  std::u16string fPhone;
  std::u16string fServiceCenter;
  std::u16string fText;
  TDateTime fDateTime = 0;
  int fGmt = 0;
  std::uint8_t fFo = 0;
  std::uint8_t fPID = 0;
  std::uint8_t fDCS = 0;
  int fPartNumber = 1;
  int fPartId = 0;
  int fPartCount = 1;
  bool fError = false;
  TPduCoding fCoding = TPduCoding::pcAuto;
  int fTag = 0;
  bool fConfirm = false;
  bool fIsHeader = false;
  int fPartMaxLen = 0;
  bool fIsEmpty = true;
  bool fIncoming = false;
  bool fNotLast = false;
  TDateTime fTTLValue = 0;
  TPduTTL fTTLType = TPduTTL::ttlNone;
  bool fAutoCutText = false;
  bool fReport = false;
  std::uint8_t fReportStatus = 0;
  std::uint8_t fRefId = 0;
  TDateTime fReportDateTime = 0;
  bool fAlert = false;
  TPduPort fPortType = TPduPort::ppNone;
  int fPortSrc = 0;
  int fPortDest = 0;

  // Where each part of fText starts, as last cut for a coding and a capacity, so that reading
  // AsPDU part by part does not cut the whole text again; empty once fText changes.
  struct TextCuts {
    TPduCoding coding = TPduCoding::pcAuto;
    std::size_t capacity = 0;
    std::vector<std::size_t> starts;
  };
  TextCuts fCuts;
};

}  // namespace tavorel::sms
