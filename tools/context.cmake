# The compiled-in context: generate_context turns jyv.conf.json and its window icon into the C++ of
# jyv::generated::inner(), which the library jyv_generated_context compiles.
find_package(nlohmann_json 3 REQUIRED)
find_package(PNG REQUIRED)

add_library(context_generator STATIC ${CMAKE_CURRENT_LIST_DIR}/generate_context_source.cpp)
target_link_libraries(context_generator PUBLIC generator_support)

add_executable(generate_context ${CMAKE_CURRENT_LIST_DIR}/generate_context.cpp)
target_link_libraries(generate_context PRIVATE context_generator PNG::PNG)

set(JYV_CONFIG_FILE ${PROJECT_SOURCE_DIR}/jyv.conf.json)
set(JYV_GENERATED_CONTEXT_DIR ${CMAKE_CURRENT_BINARY_DIR}/generated_context)
set(JYV_CONTEXT_ARGUMENTS
    --config ${JYV_CONFIG_FILE}
    --output-dir ${JYV_GENERATED_CONTEXT_DIR}
    --set main_host=${JYV_MAIN_HOST}
    --set agent_host=${JYV_AGENT_HOST}
    --set partner_host=${JYV_PARTNER_HOST}
    --set download_host=${JYV_DOWNLOAD_HOST}
    --description "Vỏ desktop app JYV - tải web từ xa, không đóng gói web (zolv P8-9)"
    --package-name jyv-desktop)
if(JYV_UPDATER_PUBKEY)
    list(APPEND JYV_CONTEXT_ARGUMENTS --pubkey ${JYV_UPDATER_PUBKEY})
endif()

add_custom_command(
    OUTPUT ${JYV_GENERATED_CONTEXT_DIR}/generated_context.h ${JYV_GENERATED_CONTEXT_DIR}/generated_context.cpp
    COMMAND generate_context ${JYV_CONTEXT_ARGUMENTS}
    DEPENDS generate_context ${JYV_CONFIG_FILE} ${PROJECT_SOURCE_DIR}/icons/32x32.png
    COMMENT "Generating the compiled-in context"
    VERBATIM)

add_library(jyv_generated_context STATIC ${JYV_GENERATED_CONTEXT_DIR}/generated_context.cpp)
target_include_directories(jyv_generated_context PUBLIC ${JYV_GENERATED_CONTEXT_DIR})
target_link_libraries(jyv_generated_context PUBLIC trellis_app_portable jyv_generated_acl)

jyv_unit_test(generated_context_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/generated_context_test.cpp
    LIBRARIES jyv_generated_context)
target_compile_definitions(generated_context_test PRIVATE
    JYV_MAIN_HOST="${JYV_MAIN_HOST}" JYV_DOWNLOAD_HOST="${JYV_DOWNLOAD_HOST}"
    JYV_ICON_FILE="${PROJECT_SOURCE_DIR}/icons/32x32.png")
target_link_libraries(generated_context_test PRIVATE PNG::PNG trellis_updater)
