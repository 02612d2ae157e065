# Test binaries of the self-update's state and update thread; included after jyv_desktop_lib is defined.
jyv_unit_test(jyv_self_update_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/pending_update_test.cpp ${CMAKE_CURRENT_LIST_DIR}/update_thread_test.cpp
    LIBRARIES jyv_desktop_lib)
