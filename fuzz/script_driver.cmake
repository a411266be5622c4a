# Script driver: the script parser on any text, and any byte stream into the reply recogniser.
tavorel_add_fuzzer(script_parser_fuzz
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/script_parser_fuzz.cpp
  LIBS tavorel_script_driver)
tavorel_add_fuzzer(reply_stream_fuzz
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/reply_stream_fuzz.cpp
  LIBS tavorel_script_driver)
target_include_directories(reply_stream_fuzz PRIVATE ${PROJECT_SOURCE_DIR}/tests)
