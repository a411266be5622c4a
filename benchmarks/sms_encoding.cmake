# SMS codecs side by side with libgammu (linked here, for the comparison only), and the direct
# codec's collection of multi-part messages.
find_package(PkgConfig REQUIRED)
pkg_check_modules(GAMMU REQUIRED IMPORTED_TARGET gammu)
add_executable(tavorel_sms_encoding_bench
  ${CMAKE_CURRENT_SOURCE_DIR}/sms_encoding_bench.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/direct_collection_bench.cpp)
target_link_libraries(tavorel_sms_encoding_bench
  PRIVATE tavorel_direct_driver tavorel_sms_encoding PkgConfig::GAMMU benchmark::benchmark)
