# HL72_SANITIZE=address builds with AddressSanitizer and UndefinedBehaviorSanitizer,
# HL72_SANITIZE=thread with ThreadSanitizer. Sanitizer builds compile only the baseline version of
# the engine's hot loops (no AVX2 clones), so they check that version while the normal build, on an
# AVX2 machine, runs the other.
function(hl72_apply_sanitizers target)
    if(HL72_SANITIZE STREQUAL "address")
        target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer)
        target_compile_definitions(${target} PRIVATE HL72_NO_SIMD_CLONES=1)
        target_link_options(${target} PRIVATE -fsanitize=address,undefined)
    elseif(HL72_SANITIZE STREQUAL "thread")
        target_compile_options(${target} PRIVATE -fsanitize=thread -fno-omit-frame-pointer)
        target_compile_definitions(${target} PRIVATE HL72_NO_SIMD_CLONES=1)
        target_link_options(${target} PRIVATE -fsanitize=thread)
    elseif(NOT HL72_SANITIZE STREQUAL "")
        message(FATAL_ERROR "HL72_SANITIZE must be empty, 'address' or 'thread'")
    endif()
endfunction()
