# One static library per layer, each compiled once:
#   quorvane_dsp     engine (JUCE: audio basics and DSP only)
#   quorvane_metering loudness and true-peak meters, off the audio thread (the views and the renderer)
#   quorvane_text    numbers and names as text, and suggestions (a leaf: JUCE only)
#   quorvane_history undo and redo, A/B slots (a leaf: JUCE only)
#   quorvane_params  the parameter table and host binding: layout, reader, settings, typed values
#   quorvane_plugin  processor, host state, presets
#   quorvane_glass   palette, fonts and drawing primitives (a leaf: JUCE only)
#   quorvane_look    the look-and-feel and knob of JUCE's widgets
#   quorvane_views   scope, meters, transfer display
#   quorvane_ui      the editor
# A layer's headers are reached as "<Folder>/<File>.h" through an include root that holds
# only that folder, so a layer sees exactly the layers it links: including a higher layer's
# header stops the build with "No such file or directory" (the layering test proves it).
function(quorvane_add_layer target folder)
    add_library(${target} STATIC ${ARGN})
    set(root "${CMAKE_BINARY_DIR}/include-roots/${folder}")
    file(MAKE_DIRECTORY "${root}")
    if(NOT EXISTS "${root}/${folder}")
        file(CREATE_LINK "${PROJECT_SOURCE_DIR}/source/${folder}" "${root}/${folder}" SYMBOLIC)
    endif()
    target_include_directories(${target} PUBLIC "${root}")
    set_target_properties(${target} PROPERTIES
        POSITION_INDEPENDENT_CODE ON
        CXX_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON)
endfunction()

# JUCE's module headers are most of what every one of our files compiles; each target with
# several files parses them once, into a precompiled header.
function(quorvane_precompile_juce target)
    set(headers)
    foreach(module IN LISTS ARGN)
        list(APPEND headers "<${module}/${module}.h>")
    endforeach()
    target_precompile_headers(${target} PRIVATE ${headers})
endfunction()
