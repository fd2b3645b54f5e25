# Build settings shared by every target of the tree.

find_program(SKYLACE_CCACHE ccache)
if(SKYLACE_CCACHE)
    set(CMAKE_C_COMPILER_LAUNCHER ${SKYLACE_CCACHE})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${SKYLACE_CCACHE})
endif()

set(CMAKE_C_FLAGS_RELEASE "-O2 -DNDEBUG")
set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG")
set(CMAKE_CXX_FLAGS_RELWITHDEBINFO "-O2 -g -DNDEBUG")
add_compile_options(-Wall -Wextra)
# The tree builds without warnings; the test builds keep it that way.
if(SKYLACE_WERROR)
    set(CMAKE_COMPILE_WARNING_AS_ERROR ON)
endif()
# Qt's foreach copies its container, and a URL built from a bare string
# guesses what the string meant: both are spelled out instead.
add_compile_definitions(QT_NO_FOREACH QT_NO_URL_CAST_FROM_STRING)

if(SKYLACE_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()
if(SKYLACE_TSAN)
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
endif()

# The engine, the feature library and the filters are bit-exact: the same
# photos give the same panorama, pixel for pixel, on every machine and in
# every build, and the tests and the probe compare their results to the last
# bit. So the compiler may not change how a floating-point expression is
# rounded: no fused multiply-add contraction (-ffp-contract=off), no
# fast-math, and no host tuning (-march=native), which would pick other
# instructions on other processors. Vector paths are chosen at run time and
# give the same bits as the plain code.
function(skylace_exact_math target)
    target_compile_options(${target} PRIVATE -ffp-contract=off -fno-fast-math)
endfunction()

# skylace_library(NAME <target> [SOURCES_GLOB <glob>...] [EXCLUDE <file>...] [PUBLIC_INCLUDE <dir>...] [LINK <lib>...] [EXACT_MATH])
# A library of one top folder. Sources are found by glob, so adding a unit
# to a folder needs no edit here. A folder with no sources yet becomes an
# INTERFACE target, so that dependants can already name it. EXCLUDE names
# files of the folder that another library of it builds.
function(skylace_library)
    cmake_parse_arguments(A "EXACT_MATH" "NAME" "SOURCES_GLOB;EXCLUDE;PUBLIC_INCLUDE;LINK" ${ARGN})
    set(sources)
    foreach(g IN LISTS A_SOURCES_GLOB)
        file(GLOB_RECURSE found CONFIGURE_DEPENDS ${g})
        list(APPEND sources ${found})
    endforeach()
    list(FILTER sources INCLUDE REGEX "\\.(cpp|c|h|hpp|ui|qrc)$")
    if(A_EXCLUDE)
        list(REMOVE_ITEM sources ${A_EXCLUDE})
    endif()
    # A subfolder with a CMakeLists.txt of its own builds its own library
    # (app/plugins inside app): its files are not this library's.
    file(GLOB_RECURSE sublists ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
    foreach(l IN LISTS sublists)
        get_filename_component(subdir ${l} DIRECTORY)
        set(kept)
        foreach(f IN LISTS sources)
            string(FIND "${f}" "${subdir}/" at)
            if(NOT at EQUAL 0)
                list(APPEND kept ${f})
            endif()
        endforeach()
        set(sources ${kept})
    endforeach()
    set(compiled ${sources})
    list(FILTER compiled INCLUDE REGEX "\\.(cpp|c)$")
    if(compiled)
        add_library(${A_NAME} STATIC ${sources})
        target_include_directories(${A_NAME} PUBLIC ${A_PUBLIC_INCLUDE})
        target_link_libraries(${A_NAME} PUBLIC ${A_LINK})
        if(A_EXACT_MATH)
            skylace_exact_math(${A_NAME})
        endif()
    else()
        add_library(${A_NAME} INTERFACE)
        target_include_directories(${A_NAME} INTERFACE ${A_PUBLIC_INCLUDE})
        target_link_libraries(${A_NAME} INTERFACE ${A_LINK})
    endif()
    set(headers ${sources})
    list(FILTER headers INCLUDE REGEX "\\.(h|hpp)$")
    skylace_check_headers(${A_NAME} ${A_NAME} ${headers})
endfunction()

# skylace_check_headers(<name> <target> <header>...)
# Every header compiles alone: one generated source per header includes it
# and nothing else, compiled with <target>'s include folders and libraries
# into the object library <name>_headers. It is part of the normal build, so
# a header that leans on what its includer happened to include before it
# breaks the build.
function(skylace_check_headers name target)
    set(checks)
    foreach(h IN LISTS ARGN)
        file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${h})
        string(MAKE_C_IDENTIFIER "${rel}" id)
        set(check ${CMAKE_CURRENT_BINARY_DIR}/headers_alone/${id}.cpp)
        file(CONFIGURE OUTPUT ${check} CONTENT "#include \"${h}\"\n")
        list(APPEND checks ${check})
    endforeach()
    if(checks)
        add_library(${name}_headers OBJECT ${checks})
        target_link_libraries(${name}_headers PRIVATE ${target})
        set_target_properties(${name}_headers PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
    endif()
endfunction()

# skylace_add_test(NAME <exe> SOURCES <file>... LINK <lib>... [LABELS <label>...] [TIMEOUT <s>] [SCALED])
# One GoogleTest executable; each test case becomes one CTest test, run in a
# process of its own with QT_QPA_PLATFORM=offscreen. Label `sanitize` puts a
# test into the AddressSanitizer run, `tsan` into the ThreadSanitizer run.
# SCALED runs every case a second time with QT_SCALE_FACTOR=2 (the test
# names then end in ".scale2"), for widgets that must work on dense screens.
function(skylace_add_test)
    # SERIAL: the tests run alone (timings of the process's own threads
    # that other tests' load would distort).
    cmake_parse_arguments(A "SCALED;SERIAL" "NAME;TIMEOUT" "SOURCES;LINK;LABELS" ${ARGN})
    if(NOT A_SOURCES)
        return()
    endif()
    add_executable(${A_NAME} ${A_SOURCES})
    if("tsan" IN_LIST A_LABELS)
        add_dependencies(skylace_tsan_tests ${A_NAME})
    endif()
    target_link_libraries(${A_NAME} PRIVATE skylace_testcommon ${A_LINK} GTest::gtest GTest::gmock GTest::gtest_main)
    # Qt code in tests never needs a display.
    set(env "QT_QPA_PLATFORM=offscreen")
    if(NOT A_TIMEOUT)
        set(A_TIMEOUT 300)
    endif()
    set(props TIMEOUT ${A_TIMEOUT} ENVIRONMENT "${env}")
    if(A_LABELS)
        list(APPEND props LABELS "${A_LABELS}")
    endif()
    if(A_SERIAL)
        list(APPEND props RUN_SERIAL TRUE)
    endif()
    gtest_discover_tests(${A_NAME}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        PROPERTIES ${props})
    if(A_SCALED)
        set(scaled_props TIMEOUT ${A_TIMEOUT} ENVIRONMENT "${env};QT_SCALE_FACTOR=2")
        if(A_LABELS)
            list(APPEND scaled_props LABELS "${A_LABELS}")
        endif()
        gtest_discover_tests(${A_NAME}
            DISCOVERY_MODE PRE_TEST
            DISCOVERY_TIMEOUT 60
            TEST_SUFFIX .scale2
            PROPERTIES ${scaled_props})
    endif()
endfunction()
