# The direct driver against the simulated modem, on the real clock.
add_executable(tavorel_direct_driver_bench ${CMAKE_CURRENT_SOURCE_DIR}/direct_driver_bench.cpp)
target_link_libraries(tavorel_direct_driver_bench
  PRIVATE tavorel_direct_driver tavorel_modemsim benchmark::benchmark)
