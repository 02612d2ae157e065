# The permission tables: generate_acl resolves the manifests and capabilities into the C++ of
# make_generated_authority(), which the library jyv_generated_acl compiles.
find_package(nlohmann_json 3 REQUIRED)

set(JYV_ACL_DIR ${CMAKE_CURRENT_LIST_DIR}/generate_acl)

add_library(acl_generator STATIC
    ${JYV_ACL_DIR}/capability_resolver.cpp
    ${JYV_ACL_DIR}/cpp_writer.cpp
    ${JYV_ACL_DIR}/json_fields.cpp
    ${JYV_ACL_DIR}/manifest_reader.cpp
)
target_link_libraries(acl_generator PUBLIC trellis_core generator_support nlohmann_json::nlohmann_json)

add_executable(generate_acl ${JYV_ACL_DIR}/main.cpp)
target_link_libraries(generate_acl PRIVATE acl_generator)

# The application's manifest first, then the framework's, in any order: the catalogue sorts them by key.
set(JYV_ACL_MANIFESTS
    ${PROJECT_SOURCE_DIR}/permissions/page-commands.json
    ${PROJECT_SOURCE_DIR}/framework/acl/manifests/core.json
    ${PROJECT_SOURCE_DIR}/framework/acl/manifests/app.json
    ${PROJECT_SOURCE_DIR}/framework/acl/manifests/event.json
    ${PROJECT_SOURCE_DIR}/framework/acl/manifests/image.json
    ${PROJECT_SOURCE_DIR}/framework/acl/manifests/menu.json
    ${PROJECT_SOURCE_DIR}/framework/acl/manifests/path.json
    ${PROJECT_SOURCE_DIR}/framework/acl/manifests/resources.json
    ${PROJECT_SOURCE_DIR}/framework/acl/manifests/tray.json
    ${PROJECT_SOURCE_DIR}/framework/acl/manifests/webview.json
    ${PROJECT_SOURCE_DIR}/framework/acl/manifests/window.json
    ${PROJECT_SOURCE_DIR}/framework/acl/manifests/opener.json
    ${PROJECT_SOURCE_DIR}/framework/acl/manifests/updater.json
)
# Order matters: where both grant a command, the own-origin entry comes first.
set(JYV_ACL_CAPABILITIES
    ${PROJECT_SOURCE_DIR}/capabilities/local-pages.json
    ${PROJECT_SOURCE_DIR}/capabilities/service-pages.json
)

set(JYV_ACL_ARGUMENTS
    --define main_host=${JYV_MAIN_HOST}
    --define agent_host=${JYV_AGENT_HOST}
    --define partner_host=${JYV_PARTNER_HOST})
foreach(manifest IN LISTS JYV_ACL_MANIFESTS)
    list(APPEND JYV_ACL_ARGUMENTS --manifest ${manifest})
endforeach()
foreach(capability IN LISTS JYV_ACL_CAPABILITIES)
    list(APPEND JYV_ACL_ARGUMENTS --capability ${capability})
endforeach()

set(JYV_GENERATED_ACL ${CMAKE_CURRENT_BINARY_DIR}/generated_acl.cpp)
add_custom_command(
    OUTPUT ${JYV_GENERATED_ACL}
    COMMAND generate_acl --output ${JYV_GENERATED_ACL} ${JYV_ACL_ARGUMENTS}
    DEPENDS generate_acl ${JYV_ACL_MANIFESTS} ${JYV_ACL_CAPABILITIES}
    COMMENT "Resolving the permission tables"
    VERBATIM)

add_library(jyv_generated_acl STATIC ${JYV_GENERATED_ACL})
target_link_libraries(jyv_generated_acl PUBLIC trellis_acl)

jyv_unit_test(acl_generator_test
    SOURCES ${JYV_ACL_DIR}/capability_resolver_test.cpp
    LIBRARIES acl_generator)

jyv_unit_test(generated_authority_test
    SOURCES ${JYV_ACL_DIR}/generated_authority_test.cpp
    LIBRARIES jyv_generated_acl)
target_compile_definitions(generated_authority_test PRIVATE
    JYV_MAIN_HOST="${JYV_MAIN_HOST}" JYV_AGENT_HOST="${JYV_AGENT_HOST}" JYV_PARTNER_HOST="${JYV_PARTNER_HOST}")

if(JYV_BUILD_BENCHMARKS)
    add_executable(acl_decision_benchmark ${JYV_ACL_DIR}/acl_decision_benchmark.cpp)
    target_link_libraries(acl_decision_benchmark PRIVATE jyv_generated_acl benchmark::benchmark benchmark::benchmark_main)
    target_compile_definitions(acl_decision_benchmark PRIVATE
        JYV_MAIN_HOST="${JYV_MAIN_HOST}" JYV_AGENT_HOST="${JYV_AGENT_HOST}")
endif()
