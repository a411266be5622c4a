# The console: start-up beside a bare Qt window (child processes, offscreen), and the event list.
add_executable(tavorel-start-helper ${CMAKE_CURRENT_SOURCE_DIR}/start_helper.cpp)
target_link_libraries(tavorel-start-helper PRIVATE tavorel_shell Qt6::Test)
add_executable(tavorel_shell_bench ${CMAKE_CURRENT_SOURCE_DIR}/shell_bench.cpp)
target_link_libraries(tavorel_shell_bench PRIVATE tavorel_shell benchmark::benchmark)
target_compile_definitions(tavorel_shell_bench PRIVATE
  TAVOREL_START_HELPER="$<TARGET_FILE:tavorel-start-helper>")
add_dependencies(tavorel_shell_bench tavorel-start-helper)
