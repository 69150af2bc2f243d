# Builds each layering probe and checks the outcome: the control builds, every reach
# upwards stops with the missing header (or, for JUCE modules, an undefined symbol).
# Relative includes ("../") would step around the include roots, so none may exist.
set(probes
    "quorvane-layer-views-include-parameters|OK|-"
    "quorvane-layer-engine-includes-processor|FAIL|PluginProcessor/PluginProcessor.h"
    "quorvane-layer-engine-includes-metering|FAIL|Metering/LoudnessMeter.h"
    "quorvane-layer-metering-includes-parameters|FAIL|ParameterModel/Parameters.h"
    "quorvane-layer-text-includes-parameters|FAIL|ParameterModel/Parameters.h"
    "quorvane-layer-history-includes-parameters|FAIL|ParameterModel/Parameters.h"
    "quorvane-layer-parameters-include-processor|FAIL|PluginProcessor/PluginProcessor.h"
    "quorvane-layer-views-include-processor|FAIL|PluginProcessor/PluginProcessor.h"
    "quorvane-layer-processor-includes-views|FAIL|Views/ScopeView.h"
    "quorvane-layer-views-include-editor|FAIL|PluginEditor/PluginEditor.h"
    "quorvane-layer-glass-includes-parameters|FAIL|ParameterModel/Parameters.h"
    "quorvane-layer-glass-includes-look|FAIL|GlassLook/GlassLookAndFeel.h"
    "quorvane-layer-engine-uses-gui|FAIL|undefined reference to")

foreach(probe IN LISTS probes)
    string(REPLACE "|" ";" fields "${probe}")
    list(GET fields 0 target)
    list(GET fields 1 expected)
    list(GET fields 2 message)
    execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target ${target}
                    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(expected STREQUAL "OK" AND NOT result EQUAL 0)
        message(FATAL_ERROR "${target} should build:\n${output}")
    elseif(expected STREQUAL "FAIL")
        if(result EQUAL 0)
            message(FATAL_ERROR "${target} built, but its layer must not reach what it uses")
        endif()
        string(FIND "${output}" "${message}" found)
        if(found EQUAL -1)
            message(FATAL_ERROR "${target} failed for another reason than \"${message}\":\n${output}")
        endif()
    endif()
    message(STATUS "${target}: ${expected}")
endforeach()

file(GLOB_RECURSE sources "${SOURCE_DIR}/source/*.h" "${SOURCE_DIR}/source/*.cpp" "${SOURCE_DIR}/apps/*.h" "${SOURCE_DIR}/apps/*.cpp")
foreach(file IN LISTS sources)
    file(STRINGS "${file}" relative REGEX "#include \"\\.\\./")
    if(relative)
        message(FATAL_ERROR "${file} includes by a relative path: ${relative}")
    endif()
endforeach()
