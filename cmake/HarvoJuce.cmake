# JUCE's modules, compiled once into one static library that the program, the tools,
# the tests and the test plug-ins all link.
#
# Debian's JUCE leaves out the bundled codecs and image libraries; the system's
# own copies are linked instead.
pkg_check_modules(HARVO_JUCE_SYSLIBS REQUIRED IMPORTED_TARGET
    flac vorbis vorbisenc vorbisfile ogg libpng libjpeg zlib)

add_library(harvo_juce STATIC)

target_link_libraries(harvo_juce
    PRIVATE
        juce::juce_audio_utils
        juce::juce_audio_processors
        juce::juce_audio_devices
        juce::juce_audio_formats
        juce::juce_audio_basics
        juce::juce_gui_extra
        juce::juce_gui_basics
        juce::juce_graphics
        juce::juce_data_structures
        juce::juce_events
        juce::juce_core
    PUBLIC
        juce::juce_recommended_config_flags
        PkgConfig::HARVO_JUCE_SYSLIBS)

target_compile_definitions(harvo_juce
    PUBLIC
        JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=0
        JUCE_JACK=0
        JUCE_ALSA=1
        JUCE_PLUGINHOST_VST3=1
        JUCE_PLUGINHOST_VST=0
        JUCE_PLUGINHOST_LADSPA=0
        JUCE_PLUGINHOST_LV2=0
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_REPORT_APP_USAGE=0
        JUCE_MODAL_LOOPS_PERMITTED=0
        JUCE_STRICT_REFCOUNTEDPOINTER=1
    INTERFACE
        $<TARGET_PROPERTY:harvo_juce,COMPILE_DEFINITIONS>)

target_include_directories(harvo_juce SYSTEM
    INTERFACE $<TARGET_PROPERTY:harvo_juce,INCLUDE_DIRECTORIES>)

set_target_properties(harvo_juce PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    VISIBILITY_INLINES_HIDDEN ON
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden)

# JUCE's own sources are not ours to hold to our warning level.
target_compile_options(harvo_juce PRIVATE -w)

# The framework's plug-in hosting, compiled in a unit of ours that adds one call beside it (see
# cmake/JuceProcessorsUnit.cpp): the module's own unit is left out so that it is compiled once.
set_source_files_properties("${JUCE_MODULES_DIR}/juce_audio_processors/juce_audio_processors.cpp"
    PROPERTIES HEADER_FILE_ONLY ON)
target_sources(harvo_juce PRIVATE "${CMAKE_CURRENT_LIST_DIR}/JuceProcessorsUnit.cpp")
