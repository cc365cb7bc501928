# Man pages made from each program's --help by Debian's help2man at build
# time (left out, with a message, when it is missing), and the bash
# completion of both programs; cmake --install puts them where man and
# bash-completion look.
find_program(DISKMAP_HELP2MAN help2man)
if(NOT DISKMAP_HELP2MAN)
  message(STATUS "help2man not found: no man pages (scripts/install-deps installs it)")
endif()

# diskmap_man_page(TARGET DESCRIPTION [SUBCOMMAND...])
function(diskmap_man_page target description)
  if(NOT DISKMAP_HELP2MAN)
    return()
  endif()
  set(page ${PROJECT_BINARY_DIR}/man/${target}.1)
  add_custom_command(OUTPUT ${page}
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${target}> -DNAME=${target}
      "-DDESCRIPTION=${description}" "-DSUBCOMMANDS=${ARGN}" -DHELP2MAN=${DISKMAP_HELP2MAN}
      -DOUTPUT=${page} -P ${PROJECT_SOURCE_DIR}/cmake/DiskmapManPage.cmake
    DEPENDS ${target} ${PROJECT_SOURCE_DIR}/cmake/DiskmapManPage.cmake
      ${PROJECT_SOURCE_DIR}/cmake/DiskmapHelpLines.cmake
    COMMENT "Making the man page of ${target}" VERBATIM)
  add_custom_target(${target}-man-page ALL DEPENDS ${page})
  install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endfunction()

diskmap_man_page(diskmap "map a triangle mesh of disk topology harmonically onto the disk")
install(FILES ${PROJECT_SOURCE_DIR}/completions/diskmap
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
if(TARGET diskmap-tools)
  set(subcommands import export report draw map)
  diskmap_man_page(diskmap-tools "import, export, measure, draw and map the uv maps of diskmap"
    ${subcommands})
  set(completion ${PROJECT_BINARY_DIR}/completions/diskmap-tools)
  add_custom_command(OUTPUT ${completion}
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:diskmap-tools> "-DSUBCOMMANDS=${subcommands}"
      -DTEMPLATE=${PROJECT_SOURCE_DIR}/completions/diskmap-tools.in -DOUTPUT=${completion}
      -P ${PROJECT_SOURCE_DIR}/cmake/DiskmapCompletion.cmake
    DEPENDS diskmap-tools ${PROJECT_SOURCE_DIR}/completions/diskmap-tools.in
      ${PROJECT_SOURCE_DIR}/cmake/DiskmapCompletion.cmake ${PROJECT_SOURCE_DIR}/cmake/DiskmapHelpLines.cmake
    COMMENT "Making the bash completion of diskmap-tools" VERBATIM)
  add_custom_target(diskmap-tools-completion ALL DEPENDS ${completion})
  install(FILES ${completion} DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
endif()
