# velmorant_add_qtest(<name> SOURCES ... LIBS ... [LABELS ...] [NAMESPACE] [RESOURCE_LOCK ...])
#
# One Qt Test executable registered with CTest. Each test runs offscreen,
# with its own XDG_RUNTIME_DIR, and its own block of loopback addresses
# (127.<slot>.0.N) for simulated nodes on fixed ports, so that tests can run
# in parallel. NAMESPACE marks tests that need the private network namespace
# of scripts/test (broadcast, multicast); outside it they skip.
set(VELMORANT_TEST_SLOT 10 CACHE INTERNAL "")

function(velmorant_add_qtest name)
    cmake_parse_arguments(T "NAMESPACE" "TIMEOUT" "SOURCES;LIBS;LABELS;RESOURCE_LOCK" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE Qt5::Test ${T_LIBS})
    add_test(NAME ${name} COMMAND ${name})
    math(EXPR slot "${VELMORANT_TEST_SLOT} + 1")
    set(VELMORANT_TEST_SLOT ${slot} CACHE INTERNAL "")
    set(runtime "${CMAKE_BINARY_DIR}/xdg-runtime/${name}")
    file(MAKE_DIRECTORY "${runtime}")
    file(CHMOD "${runtime}" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
    set(env
        "QT_QPA_PLATFORM=offscreen"
        "XDG_RUNTIME_DIR=${runtime}"
        "VELMORANT_SIM_SLOT=${slot}"
        "ASAN_OPTIONS=detect_leaks=1:abort_on_error=1"
        "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
        "QTEST_FUNCTION_TIMEOUT=900000")
    # The locks the test holds, for the simulated nodes: one that answers a
    # discovery all tests of the namespace hear stops the test unless its
    # lock is held (see SimNode::requireLock).
    if(T_RESOURCE_LOCK)
        string(REPLACE ";" "," locks "${T_RESOURCE_LOCK}")
    else()
        set(locks "none")
    endif()
    list(APPEND env "VELMORANT_TEST_LOCKS=${locks}")
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}")
    if(T_TIMEOUT)
        set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT})
    else()
        # Generous: with every core busy a sanitized widget test runs for
        # minutes, mostly waiting for a core.
        set_tests_properties(${name} PROPERTIES TIMEOUT 900)
    endif()
    if(T_LABELS)
        set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
    endif()
    if(T_RESOURCE_LOCK)
        set_tests_properties(${name} PROPERTIES RESOURCE_LOCK "${T_RESOURCE_LOCK}")
    endif()
endfunction()
