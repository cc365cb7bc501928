# cmake -D BUILD_DIR=... -D CONSUMER_DIR=... [-D CONSUMER_FLAGS=...] -D GENERATOR=... -P installed_consumer.cmake
# Installs the build into a temporary prefix, builds the consumer against it
# with find_package(diskmap), runs it, and removes the temporary folder.
string(RANDOM LENGTH 12 suffix)
set(work "$ENV{TMPDIR}")
if(NOT work)
  set(work "/tmp")
endif()
set(work "${work}/diskmap-consumer-${suffix}")
file(MAKE_DIRECTORY "${work}")

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    file(REMOVE_RECURSE "${work}")
    message(FATAL_ERROR "failed (${status}): ${ARGN}\n${out}\n${err}")
  endif()
  set(last_output "${out}" PARENT_SCOPE)
endfunction()

run(${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${work}/prefix")
foreach(installed bin/diskmap include/diskmap/diskmap.h)
  if(NOT EXISTS "${work}/prefix/${installed}")
    file(REMOVE_RECURSE "${work}")
    message(FATAL_ERROR "not installed: ${installed}")
  endif()
endforeach()
run(${CMAKE_COMMAND} -S "${CONSUMER_DIR}" -B "${work}/build" -G "${GENERATOR}"
    "-DCMAKE_PREFIX_PATH=${work}/prefix" "-DCMAKE_CXX_FLAGS=${CONSUMER_FLAGS}"
    "-DCMAKE_EXE_LINKER_FLAGS=${CONSUMER_FLAGS}")
run(${CMAKE_COMMAND} --build "${work}/build")
run("${work}/build/consumer")
message(STATUS "consumer: ${last_output}")
file(REMOVE_RECURSE "${work}")
