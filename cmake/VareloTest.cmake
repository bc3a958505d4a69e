# varelo_add_test(name SOURCES a.cpp ... DEPENDS target ...)
function(varelo_add_test name)
    cmake_parse_arguments(T "" "" "SOURCES;DEPENDS" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE Qt6::Test varelo_testsupport ${T_DEPENDS})
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;VARELO_SHARE=${VARELO_SHARE_DIR};VARELO_NO_SPLASH_WAIT=1"
        TIMEOUT 600)
endfunction()
