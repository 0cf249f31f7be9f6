# rolvega_install_gzipped(FILE DESTINATION [CONFIGURE]): installs FILE (a
# path relative to the source tree) compressed, as FILE's name plus .gz, into
# DESTINATION. With CONFIGURE, the @VARIABLE@ references in FILE are first
# replaced by their values, so a manual page names the version it describes
# (@PROJECT_VERSION@) and the folders it was installed into
# (@CMAKE_INSTALL_FULL_DATADIR@).
# Manual pages and the changelog are kept compressed where they are installed;
# gzip -9n gives the best compression and stores neither the file's name nor
# its time, so the same text always gives the same bytes.
include_guard(GLOBAL)
find_program(ROLVEGA_GZIP gzip REQUIRED)

function(rolvega_install_gzipped file destination)
  cmake_parse_arguments(PARSE_ARGV 2 arg "CONFIGURE" "" "")
  get_filename_component(name "${file}" NAME)
  set(source "${PROJECT_SOURCE_DIR}/${file}")
  set(folder "${PROJECT_BINARY_DIR}/gzipped/${destination}")
  set(plain "${folder}/${name}")
  if(arg_CONFIGURE)
    # Configured beside the compressed file; gzip then compresses a copy.
    configure_file("${source}" "${folder}/configured/${name}" @ONLY)
    set(source "${folder}/configured/${name}")
  endif()
  add_custom_command(OUTPUT "${plain}.gz"
                     COMMAND ${CMAKE_COMMAND} -E copy "${source}" "${plain}"
                     COMMAND ${ROLVEGA_GZIP} -9nf "${plain}"
                     DEPENDS "${source}"
                     COMMENT "Compressing ${file}")
  string(MAKE_C_IDENTIFIER "gzip_${destination}_${name}" target)
  add_custom_target(${target} ALL DEPENDS "${plain}.gz")
  install(FILES "${plain}.gz" DESTINATION "${destination}")
endfunction()
