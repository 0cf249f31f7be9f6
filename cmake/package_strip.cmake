# Run by CPack (CPACK_PRE_BUILD_SCRIPTS) on the staging folder of the Debian
# package: strips the programs (bin/ and libexec/) of their symbols and
# debugging information and removes the compiler's notes (.comment, .note),
# as Debian's own packages are stripped. CPACK_ROLVEGA_STRIP is the strip program CMake found.
if(NOT CPACK_ROLVEGA_STRIP)
  message(FATAL_ERROR "package_strip.cmake: CMake found no strip program")
endif()
file(GLOB_RECURSE programs LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/bin/*"
     "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/libexec/*")
if(NOT programs)
  message(FATAL_ERROR "package_strip.cmake: no programs in ${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
endif()
foreach(program IN LISTS programs)
  execute_process(COMMAND "${CPACK_ROLVEGA_STRIP}" --remove-section=.comment --remove-section=.note "${program}"
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "package_strip.cmake: strip failed on ${program}")
  endif()
endforeach()
