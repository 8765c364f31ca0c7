# Installed documents compressed as Debian wants them: gzip -9n (best
# compression, no name and no time stamp in the header, so the same page gives
# the same bytes on every build).
find_program(VIEWERS_GZIP gzip REQUIRED)

# Installs source (a path) compressed as <name>.gz into destination, where name
# is the file name of source.
function(viewers_install_compressed source destination)
  get_filename_component(name ${source} NAME)
  set(compressed ${CMAKE_CURRENT_BINARY_DIR}/${name}.gz)
  add_custom_command(OUTPUT ${compressed}
                     COMMAND ${VIEWERS_GZIP} -9n -c ${source} > ${compressed}
                     DEPENDS ${source}
                     VERBATIM)
  string(MAKE_C_IDENTIFIER "compressed_${name}" target)
  add_custom_target(${target} ALL DEPENDS ${compressed})
  install(FILES ${compressed} DESTINATION ${destination})
endfunction()
