# SMS codecs: the direct driver's PDUSMSToString, TPduSms decoding, and tavorel-pdu decode.
tavorel_add_fuzzer(direct_pdusms_fuzz
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/direct_pdusms_fuzz.cpp
  LIBS tavorel_direct_driver)
tavorel_add_fuzzer(pdu_sms_decode_fuzz
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/pdu_sms_decode_fuzz.cpp
  LIBS tavorel_sms_encoding)
tavorel_add_fuzzer(pdu_tool_decode_fuzz
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/pdu_tool_decode_fuzz.cpp
  LIBS tavorel_pdu_tool)
foreach(fuzzer direct_pdusms_fuzz pdu_sms_decode_fuzz pdu_tool_decode_fuzz)
  target_include_directories(${fuzzer} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
endforeach()
