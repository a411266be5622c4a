# Simulated modem: the AT dialogue fed arbitrary terminal bytes over arbitrary stored PDUs.
tavorel_add_fuzzer(modemsim_dialogue_fuzz
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/modemsim_dialogue_fuzz.cpp
  LIBS tavorel_modemsim)
