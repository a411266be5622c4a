tavorel_add_fuzzer(server_link_fuzz
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/server_link_fuzz.cpp
  LIBS tavorel_server_link_wire)
