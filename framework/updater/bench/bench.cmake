# The updater's benchmark driver, run by bench_updater.sh beside it (by hand, not a test).
if(JYV_BUILD_BENCHMARKS)
    add_executable(updater_benchmark ${CMAKE_CURRENT_LIST_DIR}/updater_benchmark.cpp)
    target_link_libraries(updater_benchmark PRIVATE trellis_updater PkgConfig::SODIUM)
endif()
