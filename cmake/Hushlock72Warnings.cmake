# Strict warnings for the project's own sources only. JUCE's module folder is passed as a system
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

function(hl72_strict_warnings)
    set_source_files_properties(${ARGN} PROPERTIES COMPILE_OPTIONS "${HL72_WARNING_FLAGS}")
endfunction()
