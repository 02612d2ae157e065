# The installation's sources in trellis_updater, and the archive reader they need.
pkg_check_modules(TRELLIS_INSTALL_ARCHIVE REQUIRED IMPORTED_TARGET libarchive)
set(TRELLIS_UPDATER_INSTALL_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/bundle_swap.cpp
    ${CMAKE_CURRENT_LIST_DIR}/install.cpp
    ${CMAKE_CURRENT_LIST_DIR}/install_syscalls.cpp
    ${CMAKE_CURRENT_LIST_DIR}/unpack.cpp
)
target_link_libraries(trellis_updater PRIVATE PkgConfig::TRELLIS_INSTALL_ARCHIVE)
