// RunPduTool: the command line of tavorel-pdu.

#include "pdu_tool.h"

#include <charconv>
#include <cstdio>
#include <random>
#include <utility>

#include "json_writer.h"
#include "platform/text.h"
#include "sms_encoding/pdu_fields.h"

namespace tavorel::sms {
namespace {

// Printed alone for --help or -h, and after the message of any PduToolError that is not a
// PduRefused.
constexpr std::string_view kUsage =
    "usage: tavorel-pdu decode [--codec direct|script] [HEX ... | -]\n"
    "       tavorel-pdu encode --to NUMBER [--smsc NUMBER] [--coding auto|7bit|8bit|ucs2]\n"
    "                          [--flash] [--report] [--validity MINUTES]\n"
    "                          [--codec direct|script] [--allow-changes] TEXT\n"
    "decode prints one JSON object per PDU. Without HEX, or with -, it reads one PDU per line\n"
    "from standard input, skips blank lines, and reports a bad line by its number on standard\n"
    "error and goes on. A PDU that breaks TS 23.040, or that the chosen codec would misread\n"
    "(a status report given to the direct codec), is refused.\n"
    "encode prints the AT+CMGS length and the PDU of each part, one part per line. TEXT must\n"
    "be UTF-8. When the coding cannot carry TEXT exactly, encode names the characters that\n"
    "would change and stops; --allow-changes sends it anyway and shows the text as it will\n"
    "arrive on standard error.\n"
    "The codec is script unless --codec direct is given. Exit status: 0, or 2 when any input\n"
    "was refused.\n";

// Walks the arguments: options (with their value as the next argument or after '='), then
// positional arguments; "--" ends the options.
class Arguments {
 public:
  // Holds only a view of the caller's arguments, so the strings must outlive it; index_ only moves
  // forward.
  explicit Arguments(std::span<const std::string_view> args) : args_(args) {}

  bool Done() const { return index_ >= args_.size(); }
  // The next option name, or empty when the next argument is positional.
  std::string_view NextOption() {
    // After "--", every remaining argument is positional, even one that starts with "--".
    if (Done() || positional_only_) return {};
    std::string_view arg = args_[index_];
    if (arg == "--") {
      positional_only_ = true;
      ++index_;
      return {};
    }
    // An argument with a single dash, such as "-", is positional, and options may still follow
    // positionals.
    if (!arg.starts_with("--")) return {};
    ++index_;
    // "--codec=direct" splits into the name "--codec" and the pending value "direct", which Value
    // uses or NoValue rejects.
    if (const auto eq = arg.find('='); eq != std::string_view::npos) {
      inline_value_ = arg.substr(eq + 1);
      return arg.substr(0, eq);
    }
    // Cleared so that a value given with '=' to an earlier option is never handed to this one.
    inline_value_.reset();
    return arg;
  }
  std::string_view Value(std::string_view option) {
    // A value written after '=' is used once and then cleared; otherwise the next argument is
    // taken as it is, so "--to --flash" sets --to to "--flash".
    if (inline_value_) return *std::exchange(inline_value_, std::nullopt);
    if (Done()) throw PduToolError(std::string(option) + " needs a value");
    return args_[index_++];
  }
  void NoValue(std::string_view option) const {
    if (inline_value_) throw PduToolError(std::string(option) + " takes no value");
  }
  // Precondition: not Done; every caller checks that before calling.
  std::string_view Positional() { return args_[index_++]; }

 private:
  std::span<const std::string_view> args_;
  std::size_t index_ = 0;
  bool positional_only_ = false;
  std::optional<std::string_view> inline_value_;
};

SmsCodec ParseCodec(std::string_view value) {
  if (value == "direct") return SmsCodec::kDirect;
  if (value == "script") return SmsCodec::kScript;
  throw PduToolError("--codec must be direct or script, not \"" + std::string(value) + "\"");
}

std::optional<UserDataCoding> ParseCoding(std::string_view value) {
  if (value == "auto") return std::nullopt;
  if (value == "7bit") return UserDataCoding::kGsm7;
  if (value == "8bit") return UserDataCoding::kEightBit;
  if (value == "ucs2") return UserDataCoding::kUcs2;
  throw PduToolError("--coding must be auto, 7bit, 8bit or ucs2, not \"" + std::string(value) +
                     "\"");
}

// std::from_chars accepts no leading '+' or blanks and stops at the first non-digit, so "15m"
// leaves end at 'm' and is refused; a number too large for int is refused through the error code.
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

// Text from the command line as UTF-16; invalid UTF-8 is refused rather than replaced.
std::u16string Utf8Argument(std::string_view value, std::string_view name) {
  // bad is a byte offset into the UTF-8 argument, for example 2 for its third byte; the refusal is
  // a PduRefused, so no usage text follows it.
  const std::size_t bad = platform::FirstInvalidUtf8(value);
  if (bad != std::string_view::npos) {
    // Room for "0x", two hex digits and the terminating null.
    char octet[8];
    std::snprintf(octet, sizeof octet, "0x%02X", static_cast<unsigned char>(value[bad]));
    throw PduRefused(std::string(name) + " is not valid UTF-8: byte " + octet + " at offset " +
                     std::to_string(bad) + " starts no character");
  }
  return platform::Utf8ToUtf16(value);
}

// One PDU per line; a bad line is reported by its number and the rest still decoded. Returns
// whether every line was good.
bool DecodeLines(PduDecoder& decoder, std::istream& in, std::ostream& out, std::ostream& err) {
  bool all_good = true;
  std::string line;
  // number counts every line read, blank ones included, so the reported numbers match the input
  // lines.
  for (std::size_t number = 1; std::getline(in, line); ++number) {
    // Trim only decides whether the line is blank; the decoder gets the untrimmed line.
    if (platform::Trim(line).empty()) continue;
    try {
      out << decoder.DecodeToJson(line) << '\n';
    } catch (const std::exception& e) {
      err << "tavorel-pdu: line " << number << ": " << e.what() << '\n';
      all_good = false;
    }
  }
  // getline also stops at end of input; only a read failure is an error, and it is raised after
  // the good lines have been written.
  if (in.bad()) throw std::runtime_error("cannot read standard input");
  return all_good;
}

// Returns whether every PDU was decoded.
bool Decode(Arguments& args, std::istream& in, std::ostream& out, std::ostream& err) {
  SmsCodec codec = SmsCodec::kScript;
  std::vector<std::string_view> pdus;
  while (!args.Done()) {
    const std::string_view option = args.NextOption();
    if (option.empty()) {
      // An empty option with nothing left means "--" was the last argument.
      if (!args.Done()) pdus.push_back(args.Positional());
    } else if (option == "--codec") {
      codec = ParseCodec(args.Value(option));
    } else {
      UnknownOption(option);
    }
  }
  PduDecoder decoder(codec);
  // With no HEX, or a lone "-", the lines come from standard input through the one decoder.
  if (pdus.empty() || (pdus.size() == 1 && pdus.front() == "-")) {
    return DecodeLines(decoder, in, out, err);
  }
  // "-" mixed with HEX arguments is refused before any PDU is decoded, so nothing is printed.
  for (const std::string_view pdu : pdus) {
    if (pdu == "-")
      throw PduToolError("decode reads standard input (-) or HEX arguments, not both");
  }
  // Unlike standard input, the first bad HEX argument throws out of Decode; PDUs before it are
  // already printed, and RunPduTool turns the exception into status 2.
  for (const std::string_view pdu : pdus) out << decoder.DecodeToJson(pdu) << '\n';
  return true;
}

// With --allow-changes: what each changed field will read at the other end.
void ReportChanges(const EncodedMessage& message, std::ostream& err) {
  for (const ChangedField& field : message.changed) {
    // The noun follows the count: 1 gives "1 character", and 3 gives "3 characters".
    const std::size_t count = field.check.changes.size();
    err << "tavorel-pdu: " << field.name << " arrives changed (" << count << " character"
        << (count == 1 ? "" : "s")
        << "): " << JsonQuote(platform::Utf16ToUtf8(field.check.received)) << '\n';
  }
}

void Encode(Arguments& args, std::ostream& out, std::ostream& err) {
  EncodeRequest request;
  std::optional<std::u16string> to;
  std::vector<std::string_view> texts;
  while (!args.Done()) {
    const std::string_view option = args.NextOption();
    if (option.empty()) {
      if (!args.Done()) texts.push_back(args.Positional());
    } else if (option == "--to") {
      to = Utf8Argument(args.Value(option), option);
    } else if (option == "--smsc") {
      request.smsc = Utf8Argument(args.Value(option), option);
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
    } else if (option == "--allow-changes") {
      args.NoValue(option);
      request.allow_changes = true;
    } else {
      UnknownOption(option);
    }
  }
  // Checked after all options are read, so --to may come before or after TEXT; a TEXT with spaces
  // must be one quoted argument, since a second word fails here.
  if (!to) throw PduToolError("encode needs --to NUMBER");
  if (texts.size() != 1) throw PduToolError("encode needs exactly one TEXT");
  request.to = *to;
  request.text = Utf8Argument(texts.front(), "TEXT");
  std::random_device entropy;
  // A fresh concatenation reference in 0..254 is drawn from std::random_device for each run.
  const auto reference = static_cast<std::uint8_t>(std::uniform_int_distribution(0, 254)(entropy));
  const EncodedMessage message = EncodeSubmit(request, reference);
  // Changes are written to err before any part is written to out.
  ReportChanges(message, err);
  // Each part prints as its AT+CMGS length, a space and the PDU hex.
  for (const EncodedPart& part : message.parts) out << part.length << ' ' << part.pdu << '\n';
}

}  // namespace

int RunPduTool(std::span<const std::string_view> args, std::istream& in, std::ostream& out,
               std::ostream& err) {
  // Help is recognised only as the first argument, so "decode --help" is an unknown option.
  if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
    out << kUsage;
    return 0;
  }
  try {
    if (args.empty()) throw PduToolError("no command given");
    Arguments rest(args.subspan(1));
    // The command word is dropped, so Arguments sees only what follows it; decode gives 2 when any
    // standard-input line was bad.
    if (args[0] == "decode") return Decode(rest, in, out, err) ? 0 : 2;
    if (args[0] != "encode") throw PduToolError("unknown command \"" + std::string(args[0]) + "\"");
    Encode(rest, out, err);
    return 0;
  } catch (const PduRefused& e) {
    err << "tavorel-pdu: " << e.what() << '\n';
  } catch (const PduToolError& e) {
    err << "tavorel-pdu: " << e.what() << '\n' << kUsage;
  } catch (const std::exception& e) {
    // Other failures, such as a read error on standard input, get their message without the usage
    // text.
    err << "tavorel-pdu: " << e.what() << '\n';
  }
  // Reached only after a caught exception, so every failure caught here ends with status 2.
  return 2;
}

}  // namespace tavorel::sms
