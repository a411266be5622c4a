# The direct driver against the simulated modem, on the real clock.
add_executable(tavorel_direct_driver_bench ${CMAKE_CURRENT_SOURCE_DIR}/direct_driver_bench.cpp)
target_link_libraries(tavorel_direct_driver_bench
  PRIVATE tavorel_direct_driver tavorel_modemsim benchmark::benchmark)

# Sends and the response dispatcher.
add_executable(tavorel_direct_messages_bench ${CMAKE_CURRENT_SOURCE_DIR}/direct_messages_bench.cpp)
target_link_libraries(tavorel_direct_messages_bench
  PRIVATE tavorel_direct_driver tavorel_modemsim benchmark::benchmark)
