# The self-update scenarios (scenarios_selfupdate.py, named update_*) run the shell from a bundle of a
# second build that trusts a test key: make_update_kit.sh makes both, once, as the fixture of those tests,
# with this build's settings, so the two builds differ in the key alone.
set(JYV_UPDATE_KIT_DIR ${CMAKE_BINARY_DIR}/e2e-update-kit)
add_test(NAME e2e_update_kit
    COMMAND ${JYV_E2E_DIR}/make_update_kit.sh ${JYV_UPDATE_KIT_DIR} ${PROJECT_SOURCE_DIR}
        -G${CMAKE_GENERATOR}
        -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
        -DCMAKE_C_COMPILER=${CMAKE_C_COMPILER}
        -DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER}
        -DJYV_SANITIZE=${JYV_SANITIZE}
        -DJYV_BUILD_BENCHMARKS=OFF
        -DJYV_MAIN_HOST=${JYV_MAIN_HOST}
        -DJYV_AGENT_HOST=${JYV_AGENT_HOST}
        -DJYV_PARTNER_HOST=${JYV_PARTNER_HOST}
        -DJYV_DOWNLOAD_HOST=${JYV_DOWNLOAD_HOST})
set_tests_properties(e2e_update_kit PROPERTIES LABELS e2e TIMEOUT 1800 FIXTURES_SETUP e2e_update_kit)

foreach(name IN LISTS JYV_E2E_SCENARIOS)
    if(name MATCHES "^update_")
        set_tests_properties(e2e_${name} PROPERTIES
            FIXTURES_REQUIRED e2e_update_kit
            ENVIRONMENT "JYV_E2E_UPDATE_KIT=${JYV_UPDATE_KIT_DIR}"
            TIMEOUT 300)
    endif()
endforeach()
