# Run by CPack before it builds the package: removes the compilers' .comment sections, which
# the stripped programs still carry and Debian asks to drop.
file(GLOB_RECURSE programs "${CPACK_TEMPORARY_DIRECTORY}/*/bin/*")
foreach(program ${programs})
  execute_process(COMMAND objcopy --remove-section=.comment "${program}"
                  RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "objcopy could not remove .comment from ${program}")
  endif()
endforeach()
