# The release: `bundle` builds <build>/JYV.app and its archive <build>/JYV_<version>_<arch>.app.tar.gz;
# `release` signs that archive with the release manager's minisign key and writes <build>/latest.json, the
# manifest to publish at /desktop/latest.json on the download host. The key is a file kept outside the
# tree, named at build time by JYV_RELEASE_KEY (environment or cache), never stored here.
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(JYV_BUNDLE_CONFIG ${PROJECT_SOURCE_DIR}/jyv.conf.json)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${JYV_BUNDLE_CONFIG})
file(READ ${JYV_BUNDLE_CONFIG} jyv_bundle_config)
string(JSON JYV_BUNDLE_NAME GET ${jyv_bundle_config} productName)
string(JSON JYV_BUNDLE_IDENTIFIER GET ${jyv_bundle_config} identifier)
string(JSON JYV_PACKAGE_VERSION GET ${jyv_bundle_config} version)
string(JSON jyv_icon_count LENGTH ${jyv_bundle_config} bundle icon)
set(JYV_BUNDLE_ICONS "")
math(EXPR jyv_last_icon "${jyv_icon_count} - 1")
foreach(index RANGE ${jyv_last_icon})
    string(JSON icon GET ${jyv_bundle_config} bundle icon ${index})
    list(APPEND JYV_BUNDLE_ICONS ${PROJECT_SOURCE_DIR}/${icon})
endforeach()

set(JYV_RELEASE_URL_BASE "https://${JYV_DOWNLOAD_HOST}/desktop/"
    CACHE STRING "Address of the folder on the download host that the release archive is published in")
set(JYV_RELEASE_KEY "" CACHE FILEPATH "minisign secret key that signs releases (else $JYV_RELEASE_KEY)")
set(JYV_RELEASE_NOTES "" CACHE STRING "Release notes of the manifest (else $JYV_RELEASE_NOTES)")

set(JYV_BUNDLE_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/make_bundle.sh)
set(JYV_RELEASE_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/make_release.py)
set(JYV_RELEASE_ARCHIVE
    ${CMAKE_BINARY_DIR}/${JYV_BUNDLE_NAME}_${JYV_PACKAGE_VERSION}_${CMAKE_SYSTEM_PROCESSOR}.app.tar.gz)

# Everything of make_bundle.sh but the output folder, so the release tools' test builds the same bundle.
set(JYV_BUNDLE_ARGUMENTS
    --executable $<TARGET_FILE:jyv-desktop>
    --name ${JYV_BUNDLE_NAME}
    --identifier ${JYV_BUNDLE_IDENTIFIER}
    --version ${JYV_PACKAGE_VERSION}
    --arch ${CMAKE_SYSTEM_PROCESSOR})
foreach(icon IN LISTS JYV_BUNDLE_ICONS)
    list(APPEND JYV_BUNDLE_ARGUMENTS --resource ${icon})
endforeach()

add_custom_command(
    OUTPUT ${JYV_RELEASE_ARCHIVE} ${CMAKE_BINARY_DIR}/${JYV_BUNDLE_NAME}.app/Contents/Info.plist
    COMMAND ${JYV_BUNDLE_SCRIPT} ${JYV_BUNDLE_ARGUMENTS} --output-dir ${CMAKE_BINARY_DIR}
    DEPENDS jyv-desktop ${JYV_BUNDLE_SCRIPT} ${JYV_BUNDLE_CONFIG} ${JYV_BUNDLE_ICONS}
    COMMENT "Building ${JYV_BUNDLE_NAME}.app and its release archive"
    VERBATIM)
add_custom_target(bundle DEPENDS ${JYV_RELEASE_ARCHIVE})

add_custom_target(release
    COMMAND ${Python3_EXECUTABLE} ${JYV_RELEASE_SCRIPT}
        --archive ${JYV_RELEASE_ARCHIVE}
        --version ${JYV_PACKAGE_VERSION}
        --url-base ${JYV_RELEASE_URL_BASE}
        --output ${CMAKE_BINARY_DIR}/latest.json
        "$<$<BOOL:${JYV_RELEASE_KEY}>:--key;${JYV_RELEASE_KEY}>"
        "$<$<BOOL:${JYV_RELEASE_NOTES}>:--notes;${JYV_RELEASE_NOTES}>"
    DEPENDS ${JYV_RELEASE_ARCHIVE}
    COMMENT "Signing the release archive and writing latest.json"
    USES_TERMINAL
    COMMAND_EXPAND_LISTS
    VERBATIM)

# Builds a bundle and a release with a throw-away key and checks what they hold.
add_test(NAME release_tools
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/release_tools_test.py
        --bundle-script ${JYV_BUNDLE_SCRIPT} --release-script ${JYV_RELEASE_SCRIPT}
        -- ${JYV_BUNDLE_ARGUMENTS})
set_tests_properties(release_tools PROPERTIES LABELS tools TIMEOUT 120)
