# Adds every direct child folder of DIR that has a CMakeLists.txt.
function(dv_add_children dir)
    file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}/${dir}
         ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*)
    list(SORT children)
    foreach(child IN LISTS children)
        if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/${child}/CMakeLists.txt)
            add_subdirectory(${dir}/${child})
        endif()
    endforeach()
endfunction()

# dv_add_library(NAME SOURCES ... LIBS ...): a subsystem library `dv_<NAME>` whose headers
# are included as "<NAME>/header.h" from src/.
function(dv_add_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_library(dv_${name} STATIC ${ARG_SOURCES})
    target_include_directories(dv_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(dv_${name} PUBLIC ${ARG_LIBS})
endfunction()

# dv_add_widgets(SOURCES ... LIBS ...): the windows of the library in the parent folder, called
# from src/<folder>/ui, as `dv_<folder>_ui` with Qt Widgets; the library itself never links them.
function(dv_add_widgets)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    cmake_path(GET CMAKE_CURRENT_SOURCE_DIR FILENAME leaf)
    cmake_path(GET CMAKE_CURRENT_SOURCE_DIR PARENT_PATH parent)
    cmake_path(GET parent FILENAME folder)
    if(NOT leaf STREQUAL "ui")
        message(FATAL_ERROR "windows belong in src/<folder>/ui, not in ${CMAKE_CURRENT_SOURCE_DIR}")
    endif()
    dv_add_library(${folder}_ui SOURCES ${ARG_SOURCES} LIBS ${ARG_LIBS} Qt6::Widgets)
endfunction()

# Where a test machine has no sound server, GStreamer falls back to a JACK client, whose state is
# shared by every process of the user and hangs them all for good once one dies holding its lock.
# The tests play into a sound server of their own or into nothing, never into JACK.
set(DV_TEST_SOUND "GST_PLUGIN_FEATURE_RANK=jackaudiosink:NONE,jackaudiosrc:NONE")
# The folder of a GStreamer plugin built by the tests (tests/support): an audio sink chosen before
# any other, which never opens, as a sound system whose client is stuck on a lock. It is built on
# GStreamer's headers (libgstreamer1.0-dev, from scripts/install-test-deps.sh), which the program
# itself does not need; without them the test that uses it is left out.
set(DV_STUCK_SOUND_PLUGINS ${CMAKE_BINARY_DIR}/stucksound)
find_package(PkgConfig REQUIRED)
pkg_check_modules(DV_GSTREAMER QUIET IMPORTED_TARGET GLOBAL gstreamer-1.0)
if(NOT DV_GSTREAMER_FOUND)
    message(STATUS "No GStreamer headers (libgstreamer1.0-dev): the stuck sound output test is left out")
endif()

# dv_add_test(NAME SOURCES ... LIBS ... LABELS ... [WRAPPER script...]): one GoogleTest executable
# `test_<NAME>`, registered as one CTest test, run headless (through WRAPPER when given: scripts
# that each run the next, the last the test, and may exit 77 to skip). Only a test labelled ui gets
# a QApplication and the widget support; every other test runs on Qt Core.
function(dv_add_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS;WRAPPER" ${ARGN})
    if(NOT ARG_LABELS)
        set(ARG_LABELS unit)
    endif()
    add_executable(test_${name} ${ARG_SOURCES})
    if("ui" IN_LIST ARG_LABELS)
        target_link_libraries(test_${name} PRIVATE dv_testmain_ui dv_testsupport_ui ${ARG_LIBS})
    else()
        target_link_libraries(test_${name} PRIVATE dv_testmain dv_testsupport ${ARG_LIBS})
    endif()
    add_test(NAME ${name} COMMAND ${ARG_WRAPPER} $<TARGET_FILE:test_${name}>)
    set_tests_properties(${name} PROPERTIES
        LABELS "${ARG_LABELS}"
        TIMEOUT 300
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;DV_FIXTURES=${PROJECT_SOURCE_DIR}/../shared/fixtures;DV_BIN=${CMAKE_BINARY_DIR}/bin;${DV_TEST_SOUND}")
    if(ARG_WRAPPER)
        set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77)
    endif()
endfunction()

# dv_add_bench(NAME SOURCES ... LIBS ...): a benchmark executable `bench_<NAME>`.
function(dv_add_bench name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(bench_${name} ${ARG_SOURCES})
    target_link_libraries(bench_${name} PRIVATE ${ARG_LIBS})
endfunction()

# dv_add_language_packs(TARGET OUTDIR SOURCEDIR PACK...): builds SOURCEDIR/PACK.ts into OUTDIR/PACK.qm
# with lrelease, as the custom target TARGET.
function(dv_add_language_packs target outdir sourcedir)
    find_program(DV_LRELEASE NAMES lrelease lrelease-qt6 HINTS "${QT6_INSTALL_PREFIX}/${QT6_INSTALL_BINS}" REQUIRED)
    set(outputs)
    foreach(pack IN LISTS ARGN)
        add_custom_command(OUTPUT ${outdir}/${pack}.qm
            COMMAND ${CMAKE_COMMAND} -E make_directory ${outdir}
            COMMAND ${DV_LRELEASE} -silent ${sourcedir}/${pack}.ts -qm ${outdir}/${pack}.qm
            DEPENDS ${sourcedir}/${pack}.ts)
        list(APPEND outputs ${outdir}/${pack}.qm)
    endforeach()
    add_custom_target(${target} DEPENDS ${outputs})
endfunction()
