// PduDecoder: one PDU text to one JSON object, as the chosen codec reads it.

#include <cstdio>
#include <optional>

#include "direct_driver/direct_pdu_reader.h"
#include "json_writer.h"
#include "pdu_layout.h"
#include "pdu_tool.h"
#include "platform/text.h"
#include "sms_encoding/pdu_sms.h"

namespace tavorel::sms {
namespace {

using platform::TDateTime;

// What a codec delivers, next to the fields every PDU has.
struct CodecView {
  std::string smsc;
  std::string number;
  std::optional<UserDataCoding> coding;
  std::string text;
  std::optional<TDateTime> timestamp;
  std::optional<int> tz_quarters;
  std::optional<Concatenation> concat;
  std::optional<TDateTime> discharge;
  // Only the direct codec fills skip; when absent, the "skip" key is left out of the JSON rather
  // than written as null.
  std::optional<bool> skip;
};

std::string Utf8(std::u16string_view text) {
  return platform::Utf16ToUtf8(text);
}

std::string IsoDateTime(TDateTime value) {
  // Gives zero-padded year-month-dayThour:minute:second without a zone; the zone is written
  // separately as tz_quarters.
  const platform::CalendarFields f = platform::DecodeDateTime(value);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", f.year, f.month, f.day, f.hour,
                f.minute, f.second);
  return text;
}

const char* CodingName(UserDataCoding coding) {
  switch (coding) {
    case UserDataCoding::kEightBit:
      return "8bit";
    case UserDataCoding::kUcs2:
      return "ucs2";
    case UserDataCoding::kGsm7:
      break;
  }
  // kGsm7, and any value the switch does not name, come out as "7bit".
  return "7bit";
}

// A JSON value, or null for an absent one.
template <typename T, typename ToJson>
std::string OrNull(const std::optional<T>& value, ToJson to_json) {
  // An absent value still writes its key, with the literal null.
  return value ? to_json(*value) : std::string("null");
}

std::string Number(int value) {
  return std::to_string(value);
}

std::string DateJson(TDateTime value) {
  return JsonQuote(IsoDateTime(value));
}

std::string CodingJson(UserDataCoding coding) {
  return JsonQuote(CodingName(coding));
}

std::string ConcatJson(const Concatenation& c) {
  return JsonObject()
      .Add("ref", int{c.reference})
      .Add("total", int{c.total})
      .Add("part", int{c.part})
      .Str();
}

std::string HeaderJson(const std::optional<UserDataHeader>& header) {
  // No header gives "[]"; each element becomes {"iei": n, "data": hex}, and list.size() > 1 means
  // something already follows the "[".
  std::string list = "[";
  if (header) {
    for (const InformationElement& element : header->elements) {
      if (list.size() > 1) list += ", ";
      list += JsonObject().Add("iei", int{element.iei}).Add("data", ToHex(element.data)).Str();
    }
  }
  return list + "]";
}

std::string Json(const PduLayout& layout, const CodecView& view) {
  // Keys come in a fixed order; discharge and status are added only for status reports, and skip
  // only when the codec reported it.
  JsonObject json;
  json.Add("type", TpduTypeName(layout.type))
      .Add("smsc", view.smsc)
      .Add("number", view.number)
      .Add("number_type", int{layout.address.type})
      .AddRaw("pid", OrNull(layout.pid, Number))
      .AddRaw("dcs", OrNull(layout.dcs, Number))
      .AddRaw("coding", OrNull(view.coding, CodingJson))
      .Add("text", view.text)
      .AddRaw("timestamp", OrNull(view.timestamp, DateJson))
      .AddRaw("tz_quarters", OrNull(view.tz_quarters, Number))
      .AddRaw("udh", HeaderJson(layout.header))
      .AddRaw("concat", OrNull(view.concat, ConcatJson))
      .AddRaw("reference", OrNull(layout.reference, Number));
  if (layout.type == TpduType::kStatusReport) {
    json.AddRaw("discharge", OrNull(view.discharge, DateJson))
        .AddRaw("status", OrNull(layout.status, Number));
  }
  if (view.skip) json.Add("skip", *view.skip);
  return json.Str();
}

std::optional<TDateTime> Stamp(TDateTime value) {
  // A time of 0 means the codec found none, so it becomes absent and is written as null.
  return value != 0 ? std::optional(value) : std::nullopt;
}

CodecView DirectView(direct_driver::TDirectGsmCodec& codec, std::string_view hex) {
  // ReadDirectPdu gives the PDU's structure (DCS, time stamp presence, concatenation);
  // PDUSMSToString gives the text and fills phone, centre, stamp, zone and skip through its
  // reference arguments.
  const direct_driver::TDirectPduFields fields = direct_driver::ReadDirectPdu(hex);
  std::string phone;
  std::string centre;
  TDateTime stamp = 0;
  int zone = 0;
  bool skip = false;
  const std::u16string text = codec.PDUSMSToString(hex, phone, centre, stamp, zone, skip);
  CodecView view;
  // The direct codec gives ANSI strings; they are widened, then turned into UTF-8.
  view.smsc = Utf8(platform::AnsiToWide(centre));
  view.number = Utf8(platform::AnsiToWide(phone));
  view.coding = DirectDcsCoding(fields.Dcs);
  view.text = Utf8(text);
  // A time is reported only when the PDU has one and the codec filled a nonzero value; the zone is
  // then passed on as it stands, in quarters.
  if (fields.TimeStampPresent && stamp != 0) {
    view.timestamp = stamp;
    view.tz_quarters = zone;
  }
  view.concat = fields.Concatenation;
  view.skip = skip;
  return view;
}

CodecView ScriptView(std::string_view hex, const PduLayout& layout) {
  TPduSms sms(true);
  sms.SetAsPDU(hex);
  // A PDU this codec cannot read gives an error, not a partial JSON object.
  if (sms.Error()) throw PduToolError("the script codec could not read the PDU");
  CodecView view;
  view.smsc = Utf8(sms.ServiceCenter());
  view.number = Utf8(sms.Phone());
  // The coding comes from the DCS octet read by the layout; with no DCS it stays null.
  if (layout.dcs) view.coding = ScriptDcsCoding(*layout.dcs);
  view.text = Utf8(sms.Text());
  if (sms.Incoming() && sms.DateTime() != 0) {
    view.timestamp = sms.DateTime();
    // Example: GMT() of 3 gives 12 quarters.
    view.tz_quarters = sms.GMT() * 4;  // the script codec keeps whole hours only
  }
  if (layout.header) {
    for (const InformationElement& element : layout.header->elements) {
      // Only the 8-bit concatenation element is looked at; its reference is cut to the low byte,
      // e.g. PartId 0x1234 gives 0x34, and with several such elements the last one wins.
      if (element.iei == kIeiConcatenation8) {
        view.concat = Concatenation{static_cast<std::uint16_t>(sms.PartId() & 0xFF),
                                    static_cast<std::uint8_t>(sms.PartCount()),
                                    static_cast<std::uint8_t>(sms.PartNumber()), false};
      }
    }
  }
  // Only for a report, and a time of 0 gives null.
  if (sms.Report()) view.discharge = Stamp(sms.ReportDateTime());
  return view;
}

// The PDUs the direct codec reads as something they are not, as it was built to.
void RefuseWhatTheDirectCodecMisreads(const PduLayout& layout) {
  if (layout.type == TpduType::kStatusReport) {
    throw PduRefused(
        "the direct codec reads a status report as if it were an SMS-DELIVER (it was built "
        "so): its number, time stamp and text would be wrong; decode it with --codec script");
  }
  // kVpfMask picks the TP-VPF bits out of the first octet.
  if (layout.type == TpduType::kSubmit && (layout.first_octet & kVpfMask) == kVpfEnhanced) {
    throw PduRefused(
        "the direct codec does not read an enhanced validity period (TP-VPF 01): it would read "
        "the period as text; decode it with --codec script");
  }
}

}  // namespace

std::string PduDecoder::DecodeToJson(std::string_view input) {
  // Surrounding whitespace is dropped; nothing left is an error.
  const std::string hex = platform::Trim(input);
  if (hex.empty()) throw PduToolError("no PDU given");
  FromHex(hex);  // names the first character that is not hex
  const PduLayout layout = ReadPduLayout(hex);
  // The direct codec refuses the PDUs it would misread before reading anything; the script codec
  // reads every type the layout accepts.
  if (codec_ == SmsCodec::kDirect) {
    RefuseWhatTheDirectCodecMisreads(layout);
    return Json(layout, DirectView(direct_, hex));
  }
  return Json(layout, ScriptView(hex, layout));
}

}  // namespace tavorel::sms
