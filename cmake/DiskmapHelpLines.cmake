# Included by the build-time scripts that read a program's --help.

# diskmap_help_lines(VARIABLE PROGRAM [SUBCOMMAND]): the lines of
# "PROGRAM [SUBCOMMAND] --help" as a list in VARIABLE, each semicolon of the
# text written "@semicolon@" (a list item cannot hold one); a fatal error
# when the program does not exit with 0.
function(diskmap_help_lines variable program)
  execute_process(COMMAND "${program}" ${ARGN} --help OUTPUT_VARIABLE help RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${program} ${ARGN} --help exited with ${status}")
  endif()
  string(REPLACE ";" "@semicolon@" help "${help}")
  string(REPLACE "\n" ";" lines "${help}")
  set(${variable} "${lines}" PARENT_SCOPE)
endfunction()
