# Sources of the page policies and the downloads, part of jyv_desktop_lib (which links trellis_opener,
# trellis_app and trellis_url).
set(JYV_POLICIES_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/download_handler.cpp
    ${CMAKE_CURRENT_LIST_DIR}/download_name.cpp
    ${CMAKE_CURRENT_LIST_DIR}/page_policies.cpp
    ${CMAKE_CURRENT_LIST_DIR}/service_hosts.cpp)

# The service's hosts come from the cache variables of the top CMakeLists.txt.
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/service_hosts.cpp PROPERTIES COMPILE_DEFINITIONS
    "JYV_MAIN_HOST=\"${JYV_MAIN_HOST}\";JYV_AGENT_HOST=\"${JYV_AGENT_HOST}\";JYV_PARTNER_HOST=\"${JYV_PARTNER_HOST}\";JYV_DOWNLOAD_HOST=\"${JYV_DOWNLOAD_HOST}\"")
