# cmake -DPROGRAM=... -DNAME=... -DDESCRIPTION=... [-DSUBCOMMANDS="a;b"]
#       -DHELP2MAN=... -DOUTPUT=... -P DiskmapManPage.cmake
# Writes the man page of PROGRAM (named NAME) to OUTPUT with help2man, from
# its --help and --version; each of SUBCOMMANDS gets a section from
# "PROGRAM SUBCOMMAND --help".
cmake_minimum_required(VERSION 3.20)
include(${CMAKE_CURRENT_LIST_DIR}/DiskmapHelpLines.cmake)
set(include_file "${OUTPUT}.include")
set(include_option "")
if(SUBCOMMANDS)
  set(include_option "--include=${include_file}")
  file(WRITE "${include_file}" "[SUBCOMMANDS]\n")
  diskmap_help_lines(main_lines "${PROGRAM}")
  foreach(subcommand IN LISTS SUBCOMMANDS)
    diskmap_help_lines(lines "${PROGRAM}" ${subcommand})
    # The lines that end both this help and the program's (its closing
    # words) are in the page once, above.
    list(LENGTH lines n)
    list(LENGTH main_lines m)
    set(common 0)
    while(common LESS n AND common LESS m)
      math(EXPR i "${n} - 1 - ${common}")
      math(EXPR j "${m} - 1 - ${common}")
      list(GET lines ${i} a)
      list(GET main_lines ${j} b)
      if(NOT a STREQUAL b)
        break()
      endif()
      math(EXPR common "${common} + 1")
    endwhile()
    if(common GREATER 1)
      math(EXPR keep "${n} - ${common}")
      list(SUBLIST lines 0 ${keep} lines)
      list(APPEND lines "")
    endif()
    list(JOIN lines "\n" help)
    string(REPLACE "@semicolon@" ";" help "${help}")
    # Text that roff would take as its own requests or escapes.
    string(REPLACE "\\" "\\e" help "${help}")
    string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" help "${help}")
    file(APPEND "${include_file}" ".SS ${NAME} ${subcommand}\n.nf\n${help}.fi\n")
  endforeach()
endif()
# Run by its name through a link on the PATH, so that the usage line names
# the program as a user types it, not the build's path.
set(bin "${OUTPUT}.bin")
file(MAKE_DIRECTORY "${bin}")
file(CREATE_LINK "${PROGRAM}" "${bin}/${NAME}" SYMBOLIC)
execute_process(COMMAND ${CMAKE_COMMAND} -E env "PATH=${bin}:$ENV{PATH}"
  "${HELP2MAN}" --no-info --no-discard-stderr "--name=${DESCRIPTION}"
  ${include_option} "--output=${OUTPUT}" "${NAME}"
  RESULT_VARIABLE status ERROR_VARIABLE error)
file(REMOVE_RECURSE "${include_file}" "${bin}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "help2man could not make the man page of ${NAME}: ${error}")
endif()
