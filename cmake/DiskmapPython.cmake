# Python 3 with numpy and pybind11, for the Python package diskmap (python/).
# Sets DISKMAP_HAVE_PYTHON. Off in the sanitizer and fuzz builds, whose
# instrumented libraries an ordinary interpreter cannot load.
#
# The interpreter is Python3_EXECUTABLE when given; otherwise the first of
# Debian's /usr/bin/python3 and the python3 on PATH that imports numpy, so
# that an interpreter of a version manager without the system's packages is
# passed over.
option(DISKMAP_PYTHON "Build the Python package diskmap" ON)
set(DISKMAP_HAVE_PYTHON OFF)
if(NOT DISKMAP_PYTHON OR DISKMAP_SANITIZE OR DISKMAP_FUZZ)
  return()
endif()

if(NOT Python3_EXECUTABLE)
  find_program(DISKMAP_PATH_PYTHON3 python3)
  foreach(candidate /usr/bin/python3 ${DISKMAP_PATH_PYTHON3})
    if(EXISTS "${candidate}")
      execute_process(COMMAND "${candidate}" -c "import numpy" RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
      if(status EQUAL 0)
        set(Python3_EXECUTABLE "${candidate}" CACHE FILEPATH "Python interpreter of the package diskmap")
        break()
      endif()
    endif()
  endforeach()
endif()

if(Python3_EXECUTABLE)
  find_package(Python3 COMPONENTS Interpreter Development.Module)
  find_package(pybind11 CONFIG QUIET)
endif()
if(Python3_FOUND AND pybind11_FOUND)
  set(DISKMAP_HAVE_PYTHON ON)
else()
  message(STATUS "Python package diskmap skipped: needs python3-numpy, python3-dev and pybind11-dev; "
                 "run scripts/install-deps")
endif()
