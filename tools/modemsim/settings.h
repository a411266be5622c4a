#pragma once
// What the terminal has set on the modem in this session; ATZ puts it back.

#include <array>
#include <string>

namespace tavorel::modemsim {

struct Settings {
  bool echo = true;                        // ATE
  bool verbose = true;                     // ATV: text or numeric result codes
  bool quiet = false;                      // ATQ: no result codes
  int cmee = 0;                            // +CMEE: 0 plain ERROR, 1 numeric, 2 verbose
  bool textMode = false;                   // +CMGF=1
  bool showHeader = false;                 // +CSDH=1
  std::string charset = "IRA";             // +CSCS
  int messageService = 0;                  // +CSMS
  std::array<int, 5> cnmi{0, 0, 0, 0, 0};  // <mode>,<mt>,<bm>,<ds>,<bfr>
  std::array<std::string, 3> memories{"SM", "SM", "SM"};  // +CPMS <mem1>,<mem2>,<mem3>
  bool clip = false;                                      // +CLIP
  bool crc = false;                                       // +CRC
  int clir = 0;                                           // +CLIR
  int autoAnswerRings = 0;                                // S0
  bool ussdEnabled = false;                               // +CUSD=1
  std::string phoneBook = "SM";                           // +CPBS
  int creg = 0;                            // +CREG <n>: 0 quiet, 1 +CREG: <stat>, 2 with the cell
  int cgreg = 0;                           // +CGREG <n>, the same for the packet domain
  int copsFormat = 0;                      // +COPS <format>: 0 long name, 1 short name, 2 numeric
  std::array<int, 4> csmp{17, 167, 0, 0};  // +CSMP <fo>,<vp>,<pid>,<dcs> of text-mode sends

  int IndicationMode() const { return cnmi[0]; }
  int MessageIndication() const { return cnmi[1]; }
  int StatusReportIndication() const { return cnmi[3]; }
};

}  // namespace tavorel::modemsim
