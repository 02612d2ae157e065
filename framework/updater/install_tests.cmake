# Test binaries of the installation. They make archives with libarchive and real folder trees.
add_library(trellis_install_test_support STATIC ${CMAKE_CURRENT_LIST_DIR}/install_test_support.cpp)
target_link_libraries(trellis_install_test_support
    PUBLIC trellis_updater jyv_test_support
    PRIVATE PkgConfig::TRELLIS_INSTALL_ARCHIVE)

jyv_unit_test(bundle_unpack_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/unpack_test.cpp LIBRARIES trellis_install_test_support)
jyv_unit_test(bundle_swap_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/bundle_swap_test.cpp LIBRARIES trellis_install_test_support)
jyv_unit_test(bundle_install_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/install_test.cpp LIBRARIES trellis_install_test_support)

# Other devices, a user without write permission with a pkexec stand-in, and killed installations: needs
# root, and runs in a mount namespace of its own so that its mounts over /tmp and /usr/bin stay there.
add_executable(bundle_install_pkexec_standin ${CMAKE_CURRENT_LIST_DIR}/install_test_pkexec.cpp)
add_executable(bundle_install_system_test ${CMAKE_CURRENT_LIST_DIR}/install_system_test.cpp)
target_link_libraries(bundle_install_system_test PRIVATE trellis_install_test_support GTest::gtest GTest::gtest_main)
target_compile_definitions(bundle_install_system_test
    PRIVATE JYV_PKEXEC_STANDIN="$<TARGET_FILE:bundle_install_pkexec_standin>")
add_dependencies(bundle_install_system_test bundle_install_pkexec_standin)
add_test(NAME bundle_install_system_test
    COMMAND unshare --mount --propagation private $<TARGET_FILE:bundle_install_system_test>)
set_tests_properties(bundle_install_system_test PROPERTIES LABELS system TIMEOUT 600)
