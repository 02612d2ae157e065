# The page-to-native command bridge and the framework's modules that pages reach through it. The key,
# the decision and dispatch, the page script and the path helpers need no toolkit; the module tables
# ask the backend about windows, so they go with trellis_app.
target_sources(trellis_app_portable PRIVATE
    bridge_key.cpp
    bridge_script.cpp
    event_hub.cpp
    page_bridge.cpp
    modules/arguments.cpp
    modules/bundle_type.cpp
    modules/path.cpp
)
target_link_libraries(trellis_app_portable PUBLIC trellis_acl)

target_sources(trellis_app PRIVATE
    modules/app_module.cpp
    modules/event_module.cpp
    modules/modules.cpp
    modules/path_module.cpp
    modules/unsupported_modules.cpp
    modules/webview_module.cpp
    modules/window_json.cpp
    modules/window_module.cpp
)

jyv_unit_test(trellis_app_bridge_test
    SOURCES page_bridge_test.cpp bridge_key_test.cpp event_hub_test.cpp
    LIBRARIES trellis_app_portable)
jyv_unit_test(trellis_app_modules_test
    SOURCES modules/path_test.cpp modules/bundle_type_test.cpp
    LIBRARIES trellis_app_portable)
