# Strict warnings (and -O3 outside Debug builds) for the project's own sources only. JUCE's module folder is passed as a system
# include directory to those sources, so the framework's own headers stay quiet.
set(HL72_WARNING_FLAGS
    -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion -Wnon-virtual-dtor
    -Woverloaded-virtual -Wcast-align -Wunused -Wdouble-promotion
    -Wformat=2 -Wimplicit-fallthrough)

option(HL72_WERROR "Treat warnings in the project's own sources as errors" ON)
if(HL72_WERROR)
    list(APPEND HL72_WARNING_FLAGS -Werror)
endif()

get_target_property(_hl72_juce_include_dirs juce::juce_core INTERFACE_INCLUDE_DIRECTORIES)
foreach(_dir IN LISTS _hl72_juce_include_dirs)
    list(APPEND HL72_WARNING_FLAGS "-isystem${_dir}")
endforeach()

# The project's own DSP loops are written to vectorise; GCC's -O2 cost model rarely lets them, and
# trapping-math (we never enable floating-point exceptions) blocks clamped selects. Nothing reads
# errno after a maths call, and without it sqrt is one instruction.
list(APPEND HL72_WARNING_FLAGS "$<$<NOT:$<CONFIG:Debug>>:-O3>" -fno-trapping-math -fno-math-errno)

function(hl72_strict_warnings)
    set_source_files_properties(${ARGN} PROPERTIES COMPILE_OPTIONS "${HL72_WARNING_FLAGS}")
endfunction()

# Sanitizer instrumentation makes GCC 12 report maybe-uninitialized inside the standard library's own
# headers (<regex>, <functional>); the normal build keeps that warning.
if(NOT HL72_SANITIZE STREQUAL "")
    list(APPEND HL72_WARNING_FLAGS -Wno-maybe-uninitialized)
endif()
