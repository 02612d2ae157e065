# Restarting the application from its bundle. Portable; reads Info.plist with libplist.
pkg_check_modules(TRELLIS_RESTART_PLIST REQUIRED IMPORTED_TARGET libplist-2.0)
add_library(trellis_bundle_restart STATIC ${CMAKE_CURRENT_LIST_DIR}/bundle_restart.cpp)
target_link_libraries(trellis_bundle_restart PRIVATE PkgConfig::TRELLIS_RESTART_PLIST)

# The program the restart test starts in place of the application.
add_executable(bundle_restart_recorder ${CMAKE_CURRENT_LIST_DIR}/bundle_restart_recorder.cpp)
jyv_unit_test(bundle_restart_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/bundle_restart_test.cpp
    LIBRARIES trellis_bundle_restart PkgConfig::TRELLIS_RESTART_PLIST jyv_test_support)
target_compile_definitions(bundle_restart_test
    PRIVATE JYV_RESTART_RECORDER="$<TARGET_FILE:bundle_restart_recorder>")
add_dependencies(bundle_restart_test bundle_restart_recorder)
