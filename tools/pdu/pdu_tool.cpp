// RunPduTool: the command line of tavorel-pdu.

#include "pdu_tool.h"

#include <charconv>
#include <random>
#include <utility>

#include "platform/text.h"
#include "sms_encoding/pdu_fields.h"

namespace tavorel::sms {
namespace {

constexpr std::string_view kUsage =
    "usage: tavorel-pdu decode [--codec direct|script] HEX [HEX ...]\n"
    "       tavorel-pdu encode --to NUMBER [--smsc NUMBER] [--coding auto|7bit|8bit|ucs2]\n"
    "                          [--flash] [--report] [--validity MINUTES]\n"
    "                          [--codec direct|script] TEXT\n"
    "decode prints one JSON object per PDU; encode prints the AT+CMGS length and the PDU of\n"
    "each part, one part per line. The codec is script unless --codec direct is given.\n";

// Walks the arguments: options (with their value as the next argument or after '='), then
// positional arguments; "--" ends the options.
class Arguments {
 public:
  explicit Arguments(std::span<const std::string_view> args) : args_(args) {}

  bool Done() const { return index_ >= args_.size(); }
  // The next option name, or empty when the next argument is positional.
  std::string_view NextOption() {
    if (Done() || positional_only_) return {};
    std::string_view arg = args_[index_];
    if (arg == "--") {
      positional_only_ = true;
      ++index_;
      return {};
    }
    if (!arg.starts_with("--")) return {};
    ++index_;
    if (const auto eq = arg.find('='); eq != std::string_view::npos) {
      inline_value_ = arg.substr(eq + 1);
      return arg.substr(0, eq);
    }
    inline_value_.reset();
    return arg;
  }
  std::string_view Value(std::string_view option) {
    if (inline_value_) return *std::exchange(inline_value_, std::nullopt);
    if (Done()) throw PduToolError(std::string(option) + " needs a value");
    return args_[index_++];
  }
  void NoValue(std::string_view option) const {
    if (inline_value_) throw PduToolError(std::string(option) + " takes no value");
  }
  std::string_view Positional() { return args_[index_++]; }

 private:
  std::span<const std::string_view> args_;
  std::size_t index_ = 0;
  bool positional_only_ = false;
  std::optional<std::string_view> inline_value_;
};

PduCodec ParseCodec(std::string_view value) {
  if (value == "direct") return PduCodec::kDirect;
  if (value == "script") return PduCodec::kScript;
  throw PduToolError("--codec must be direct or script, not \"" + std::string(value) + "\"");
}

PduCoding ParseCoding(std::string_view value) {
  if (value == "auto") return PduCoding::kAuto;
  if (value == "7bit") return PduCoding::kGsm7;
  if (value == "8bit") return PduCoding::kEightBit;
  if (value == "ucs2") return PduCoding::kUcs2;
  throw PduToolError("--coding must be auto, 7bit, 8bit or ucs2, not \"" + std::string(value) +
                     "\"");
}

int ParseMinutes(std::string_view value) {
  int minutes = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), minutes);
  if (error != std::errc() || end != value.data() + value.size()) {
    throw PduToolError("--validity must be a whole number of minutes, not \"" + std::string(value) +
                       "\"");
  }
  return minutes;
}

[[noreturn]] void UnknownOption(std::string_view option) {
  throw PduToolError("unknown option " + std::string(option));
}

void Decode(Arguments& args, std::ostream& out) {
  PduCodec codec = PduCodec::kScript;
  std::vector<std::string_view> pdus;
  while (!args.Done()) {
    const std::string_view option = args.NextOption();
    if (option.empty()) {
      if (!args.Done()) pdus.push_back(args.Positional());
    } else if (option == "--codec") {
      codec = ParseCodec(args.Value(option));
    } else {
      UnknownOption(option);
    }
  }
  if (pdus.empty()) throw PduToolError("decode needs a PDU in hex");
  PduDecoder decoder(codec);
  for (const std::string_view pdu : pdus) out << decoder.DecodeToJson(pdu) << '\n';
}

void Encode(Arguments& args, std::ostream& out) {
  EncodeRequest request;
  std::optional<std::u16string> to;
  std::vector<std::string_view> texts;
  while (!args.Done()) {
    const std::string_view option = args.NextOption();
    if (option.empty()) {
      if (!args.Done()) texts.push_back(args.Positional());
    } else if (option == "--to") {
      to = platform::Utf8ToUtf16(args.Value(option));
    } else if (option == "--smsc") {
      request.smsc = platform::Utf8ToUtf16(args.Value(option));
    } else if (option == "--coding") {
      request.coding = ParseCoding(args.Value(option));
    } else if (option == "--validity") {
      request.validity_minutes = ParseMinutes(args.Value(option));
    } else if (option == "--codec") {
      request.codec = ParseCodec(args.Value(option));
    } else if (option == "--flash") {
      args.NoValue(option);
      request.flash = true;
    } else if (option == "--report") {
      args.NoValue(option);
      request.report = true;
    } else {
      UnknownOption(option);
    }
  }
  if (!to) throw PduToolError("encode needs --to NUMBER");
  if (texts.size() != 1) throw PduToolError("encode needs exactly one TEXT");
  request.to = *to;
  request.text = platform::Utf8ToUtf16(texts.front());
  std::random_device entropy;
  const auto reference = static_cast<std::uint8_t>(std::uniform_int_distribution(0, 254)(entropy));
  for (const EncodedPart& part : EncodeSubmit(request, reference)) {
    out << part.length << ' ' << part.pdu << '\n';
  }
}

}  // namespace

int RunPduTool(std::span<const std::string_view> args, std::ostream& out, std::ostream& err) {
  if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
    out << kUsage;
    return 0;
  }
  try {
    if (args.empty()) throw PduToolError("no command given");
    Arguments rest(args.subspan(1));
    if (args[0] == "decode") {
      Decode(rest, out);
    } else if (args[0] == "encode") {
      Encode(rest, out);
    } else {
      throw PduToolError("unknown command \"" + std::string(args[0]) + "\"");
    }
    return 0;
  } catch (const PduToolError& e) {
    err << "tavorel-pdu: " << e.what() << '\n' << kUsage;
  } catch (const std::exception& e) {
    err << "tavorel-pdu: " << e.what() << '\n';
  }
  return 2;
}

}  // namespace tavorel::sms
