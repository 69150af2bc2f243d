# JUCE's modules, each compiled once into one of two static libraries that the plug-in,
# the Standalone, the tools, the tests and the benchmark all link:
#   quorvane_juce_dsp  juce_core, juce_audio_basics, juce_audio_formats, juce_dsp
#   quorvane_juce      everything else the plug-in and its editor use
# JUCE's module targets are interface libraries that carry their sources; linking one
# compiles it and every module it depends on into the linking target. So the sources,
# include folders, definitions and system libraries of each module are taken one module
# at a time instead, and the libraries link each other for the modules they share.

set(QUORVANE_JUCE_DEFINITIONS
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    # The tests host the built VST3 bundle; the plug-in carries the (unused) host code.
    JUCE_PLUGINHOST_VST3=1
    JUCE_MODAL_LOOPS_PERMITTED=1)

function(_quorvane_is_juce_module name out_var)
    set(${out_var} OFF PARENT_SCOPE)
    string(REGEX REPLACE "^juce::" "" plain "${name}")
    if(TARGET ${plain})
        get_target_property(path ${plain} INTERFACE_JUCE_MODULE_PATH)
        if(path)
            set(${out_var} ON PARENT_SCOPE)
        endif()
    endif()
endfunction()

function(quorvane_add_juce_library target)
    add_library(${target} STATIC)
    foreach(module IN LISTS ARGN)
        get_target_property(sources ${module} INTERFACE_SOURCES)
        get_target_property(includes ${module} INTERFACE_INCLUDE_DIRECTORIES)
        get_target_property(definitions ${module} INTERFACE_COMPILE_DEFINITIONS)
        get_target_property(features ${module} INTERFACE_COMPILE_FEATURES)
        get_target_property(libraries ${module} INTERFACE_LINK_LIBRARIES)
        target_sources(${target} PRIVATE ${sources})
        target_include_directories(${target} PUBLIC ${includes})
        target_compile_definitions(${target} PUBLIC ${definitions})
        if(features)
            target_compile_features(${target} PUBLIC ${features})
        endif()
        if(libraries)
            foreach(library IN LISTS libraries)
                _quorvane_is_juce_module(${library} is_module)
                if(NOT is_module)
                    # System libraries and the SDK header targets (the plug-in's VST3
                    # wrapper needs the SDK's include folders too).
                    target_link_libraries(${target} PUBLIC ${library})
                endif()
            endforeach()
        endif()
    endforeach()
    target_compile_definitions(${target} PUBLIC ${QUORVANE_JUCE_DEFINITIONS}
        # JUCE names the app after the product in accessibility and as a JACK client.
        PRIVATE JucePlugin_Name="QUORVANE")
    target_link_libraries(${target}
        PUBLIC juce::juce_recommended_config_flags juce::juce_recommended_warning_flags)
    set_target_properties(${target} PROPERTIES
        POSITION_INDEPENDENT_CODE ON
        C_VISIBILITY_PRESET hidden
        CXX_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON)
endfunction()

quorvane_add_juce_library(quorvane_juce_dsp
    juce_core juce_audio_basics juce_audio_formats juce_dsp)

quorvane_add_juce_library(quorvane_juce
    juce_events juce_data_structures juce_graphics juce_gui_basics juce_gui_extra
    juce_audio_devices juce_audio_processors juce_audio_utils)
# JUCE's image code uses Debian's libpng and libjpeg (on Windows, the ones the Windows build
# makes from Debian's sources, with zlib: scripts/windows/third-party.sh).
if(WIN32)
    pkg_check_modules(QUORVANE_IMAGE_LIBRARIES REQUIRED IMPORTED_TARGET libpng libjpeg zlib)
    target_link_libraries(quorvane_juce PUBLIC quorvane_juce_dsp PkgConfig::QUORVANE_IMAGE_LIBRARIES)
else()
    target_link_libraries(quorvane_juce PUBLIC quorvane_juce_dsp juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
endif()
