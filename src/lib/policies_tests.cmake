# Test binaries of the page policies and the downloads; included after jyv_desktop_lib is defined.
foreach(unit download_name download_handler page_policies)
    jyv_unit_test(jyv_${unit}_test
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/${unit}_test.cpp
        LIBRARIES jyv_desktop_lib trellis_opener_test_support)
endforeach()
