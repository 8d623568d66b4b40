# HL72_SANITIZE=address builds with AddressSanitizer and UndefinedBehaviorSanitizer,
# HL72_SANITIZE=thread with ThreadSanitizer.
function(hl72_apply_sanitizers target)
    if(HL72_SANITIZE STREQUAL "address")
        target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer)
        target_link_options(${target} PRIVATE -fsanitize=address,undefined)
    elseif(HL72_SANITIZE STREQUAL "thread")
        target_compile_options(${target} PRIVATE -fsanitize=thread -fno-omit-frame-pointer)
        target_link_options(${target} PRIVATE -fsanitize=thread)
    elseif(NOT HL72_SANITIZE STREQUAL "")
        message(FATAL_ERROR "HL72_SANITIZE must be empty, 'address' or 'thread'")
    endif()
endfunction()
