# Warning flags for the project's own code. JUCE and other third-party headers are
# included as system headers, so only our own code is held to -Werror.
add_library(harvo_warnings INTERFACE)
target_compile_options(harvo_warnings INTERFACE
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wcast-align
    -Woverloaded-virtual -Wimplicit-fallthrough
    # g++ 12 reports std::string concatenation as overlapping copies in optimised builds.
    -Wno-restrict
    -Werror)

# harvo_add_layer(<name> [DEPS <targets>...] [EXCLUDE <folders>...])
# Builds every .cpp below <layer>/ into the static library harvo_<name>, but those below the
# folders EXCLUDE names (libraries of their own).
function(harvo_add_layer name)
    cmake_parse_arguments(ARG "" "" "DEPS;EXCLUDE" ${ARGN})
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
    foreach(folder IN LISTS ARG_EXCLUDE)
        list(FILTER sources EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/${folder}/")
    endforeach()
    add_library(harvo_${name} STATIC ${sources})
    target_include_directories(harvo_${name} PUBLIC "${PROJECT_SOURCE_DIR}")
    target_link_libraries(harvo_${name} PUBLIC ${ARG_DEPS} PRIVATE harvo_warnings)
    set_target_properties(harvo_${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    if("harvo_juce" IN_LIST ARG_DEPS)
        harvo_precompile_juce(harvo_${name})
    endif()
endfunction()

# harvo_precompile_juce(<target> [<header>...])
# Half of the compile time of a unit of ours is the framework's headers (and a test's, GoogleTest's),
# the same in every unit of a target: they are compiled once per target instead, with the extra
# headers given. A unit that sets one of the framework's switches before its includes (its X
# headers, its VST3 headers) is compiled without them, since the headers compiled ahead would not
# have seen the switch.
function(harvo_precompile_juce target)
    target_precompile_headers(${target} PRIVATE
        <juce_audio_utils/juce_audio_utils.h>
        <juce_audio_processors/juce_audio_processors.h>
        <juce_gui_extra/juce_gui_extra.h>
        ${ARGN})
    get_target_property(sources ${target} SOURCES)
    foreach(source IN LISTS sources)
        file(STRINGS "${source}" switches LIMIT_INPUT 2000 REGEX "^#define")
        if(switches)
            set_source_files_properties("${source}" TARGET_DIRECTORY ${target}
                PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
        endif()
    endforeach()
endfunction()

# harvo_run_without_display(<target>)
# Runs the test binary <target> on no X display at all, for its tests and for ctest's listing of
# them (the emulator prefixes both), and so do the programs it starts. Tests that build components
# paint them into images and never show a window, but the framework opens the X display as soon as
# anything asks the desktop (a mouse event, the displays) or a plug-in built with it is loaded (its
# message thread opens one at once), and where DISPLAY is unset it opens ":0.0": an X server that
# comes and goes there (another program's virtual display, a desktop session that ends) would take
# such a test down with it. ":none" holds no display number, so it names no server: the framework
# finds no display without connecting anywhere and carries on without one, as on a machine with no
# X server. Call it before gtest_discover_tests, which reads the emulator.
function(harvo_run_without_display target)
    set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR "env;DISPLAY=:none")
endfunction()

# harvo_add_test_suite(<name> [DEPS <targets>...] [PROPERTIES <ctest properties>...]
#                      [EXCLUDE <folders>...])
# Builds every .cpp below tests/<layer>/ (but those below the folders EXCLUDE names, test programs
# of their own) into one GoogleTest binary and registers its tests, which run without a display
# (harvo_run_without_display).
function(harvo_add_test_suite name)
    cmake_parse_arguments(ARG "" "" "DEPS;PROPERTIES;EXCLUDE" ${ARGN})
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
    foreach(folder IN LISTS ARG_EXCLUDE)
        list(FILTER sources EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/${folder}/")
    endforeach()
    add_executable(${name} ${sources})
    target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}" "${PROJECT_SOURCE_DIR}/tests")
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} harvo_test_forked_children
                                          GTest::gtest GTest::gmock GTest::gtest_main harvo_warnings)
    harvo_run_without_display(${name})
    # Not in the optimised build: there GCC 12 warns of a string copy out of bounds inside the
    # standard library in tests built on the headers compiled ahead, which it does not without them.
    foreach(framework harvo_juce harvo_host harvo_ui harvo_studio harvo_app)
        if(framework IN_LIST ARG_DEPS AND NOT CMAKE_BUILD_TYPE STREQUAL "Release")
            harvo_precompile_juce(${name} <gtest/gtest.h>)
            break()
        endif()
    endforeach()
    # Tests on PipeWire's JACK need its library loaded from the start: see harvo_add_pipewire_tests.
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 TEST_FILTER "-*OnPipeWire*"
                         PROPERTIES ${ARG_PROPERTIES})
endfunction()

# harvo_add_pipewire_tests(<target>)
# Registers the tests of <target> whose suites end in "OnPipeWire" once more, to run with PipeWire's
# JACK library in place of jackd's, as `pw-jack` starts a program. Each starts a PipeWire server of
# its own in a folder of its own, so they run in parallel with everything else.
function(harvo_add_pipewire_tests target)
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 TEST_FILTER "*OnPipeWire*"
                         PROPERTIES ENVIRONMENT "LD_LIBRARY_PATH=/usr/lib/x86_64-linux-gnu/pipewire-0.3/jack")
endfunction()

# harvo_use_test_plugins(<target>)
# Builds the project's own VST3 test plug-ins (tests/plugins) before <target> and tells its code
# where each bundle's library is, as HARVO_TEST_<NAME>_BINARY (see tests/host/TestPlugins.h).
function(harvo_use_test_plugins target)
    add_dependencies(${target} harvo_test_plugins)
    target_compile_definitions(${target} PRIVATE
        HARVO_TEST_SYNTH_BINARY="$<TARGET_FILE:HarvoTestSynth_VST3>"
        HARVO_TEST_EFFECT_BINARY="$<TARGET_FILE:HarvoTestEffect_VST3>"
        HARVO_TEST_QUAD_BINARY="$<TARGET_FILE:HarvoTestQuad_VST3>"
        HARVO_TEST_MONO_BINARY="$<TARGET_FILE:HarvoTestMono_VST3>"
        HARVO_TEST_MONO_EFFECT_BINARY="$<TARGET_FILE:HarvoTestMonoEffect_VST3>"
        HARVO_TEST_MIDI_BINARY="$<TARGET_FILE:HarvoTestMidi_VST3>"
        HARVO_TEST_PRESETS_BINARY="$<TARGET_FILE:HarvoTestPresets_VST3>"
        HARVO_TEST_SPLIT_BINARY="$<TARGET_FILE:HarvoTestSplit_VST3>"
        HARVO_TEST_LINKED_BINARY="$<TARGET_FILE:HarvoTestLinked_VST3>"
        HARVO_TEST_SAMPLER_BINARY="$<TARGET_FILE:HarvoTestSampler_VST3>"
        HARVO_TEST_DEFERRED_BINARY="$<TARGET_FILE:HarvoTestDeferred_VST3>"
        HARVO_TEST_STATELESS_BINARY="$<TARGET_FILE:HarvoTestStateless_VST3>"
        HARVO_TEST_SINGLE_BINARY="$<TARGET_FILE:HarvoTestSingle_VST3>"
        HARVO_TEST_SINGLE_SPLIT_BINARY="$<TARGET_FILE:HarvoTestSingleSplit_VST3>"
        HARVO_TEST_UNICODE_BINARY="$<TARGET_FILE:HarvoTestUnicode_VST3>")
endfunction()
