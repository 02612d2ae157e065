# Start-up time: before main runs, the dynamic loader binds each symbol reference of every library by
# walking the loaded libraries in order until one defines the symbol. A few libraries that WebKit loads
# far down that order bind tens of thousands of references to their own symbols (a speech voice's data
# tables, JavaScriptCore, GL function pointers) or to the C and C++ runtimes, so each of those references
# walks past a hundred libraries. Naming them first in the program's own list of needed libraries moves
# them to the front of the order: the same libraries load, each reference binds to the same definition
# (startup_link_order_test.py checks both), and the loader does about half the work.
set(JYV_FRONT_LOADED_LIBRARIES
    libflite_cmu_time_awb.so.1
    libjavascriptcoregtk-4.1.so.0
    libc.so.6
    libcrypto.so.3
    libepoxy.so.0
    libglib-2.0.so.0
    libstdc++.so.6
    libsqlite3.so.0
    libwebkit2gtk-4.1.so.0
    libgobject-2.0.so.0
    libyuv.so.0
    libgio-2.0.so.0
    libflite.so.1)

find_package(Python3 REQUIRED COMPONENTS Interpreter)

# The sanitiser runtimes must stay first; a library missing here is one this WebKit does not load.
if(NOT JYV_SANITIZE AND NOT JYV_FUZZ)
    set(front_loaded "")
    foreach(library IN LISTS JYV_FRONT_LOADED_LIBRARIES)
        find_library(JYV_FRONT_LOADED_${library} NAMES ${library})
        if(JYV_FRONT_LOADED_${library})
            list(APPEND front_loaded ${JYV_FRONT_LOADED_${library}})
        endif()
    endforeach()
    if(front_loaded)
        target_link_options(jyv-desktop PRIVATE "LINKER:--push-state,--no-as-needed" ${front_loaded}
                            "LINKER:--pop-state")
        # The same program in the linker's own order, for the test to compare with.
        add_executable(jyv_desktop_default_link_order main.cpp)
        target_link_libraries(jyv_desktop_default_link_order PRIVATE jyv_desktop_lib)
        add_test(NAME jyv_startup_link_order
            COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/startup_link_order_test.py
                $<TARGET_FILE:jyv-desktop> $<TARGET_FILE:jyv_desktop_default_link_order> ${front_loaded})
        set_tests_properties(jyv_startup_link_order PROPERTIES LABELS unit TIMEOUT 120)
    endif()
endif()
