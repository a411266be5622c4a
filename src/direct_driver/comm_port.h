/*
 * Ports are byte-sized ordinals, sets of ports are a 256-bit mask indexed by those ordinals, and
 * speeds are an ordered enumeration. ComPort and ComNumber convert between an ordinal and an int
 * by a plain cast.
 */
#pragma once
// Port and speed names of the direct driver.

#include <bitset>
#include <cstdint>

namespace tavorel::direct_driver {

// spNone (0), spCOM1 .. spCOM254 (1..254), spCustom (255).
enum TCommPort : std::uint8_t { spNone = 0, spCOM1 = 1, spCOM254 = 254, spCustom = 255 };

constexpr TCommPort ComPort(int number) {
  return static_cast<TCommPort>(number);
}
constexpr int ComNumber(TCommPort port) {
  return static_cast<int>(port);
}

// Bit set over the TCommPort ordinals.
class TCommPortSet {
 public:
  // A TCommPort never exceeds 255, so test, set and reset, which throw for a position past the end
  // of the bitset, never throw here.
  bool Contains(TCommPort port) const { return bits_.test(port); }
  void Include(TCommPort port) { bits_.set(port); }
  void Exclude(TCommPort port) { bits_.reset(port); }
  bool Empty() const { return bits_.none(); }
  std::size_t Count() const { return bits_.count(); }
  bool operator==(const TCommPortSet&) const = default;

 private:
  std::bitset<256> bits_;
};

enum TBaudRate : std::uint8_t {
  br000075,
  br000110,
  br000134,
  br000150,
  br000300,
  br000600,
  br001200,
  br001800,
  br002400,
  br004800,
  br007200,
  br009600,
  br014400,
  br019200,
  br038400,
  br057600,
  br115200,
  br128000,
  br230400,
  br256000,
  br460800,
  br921600,
  brCustom
};

}  // namespace tavorel::direct_driver
