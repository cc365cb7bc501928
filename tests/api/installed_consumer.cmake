# cmake -D BUILD_DIR=... -D CONSUMER_DIR=... [-D CONSUMER_FLAGS=...] -D GENERATOR=... -D CXX=... -P installed_consumer.cmake
# Installs the build into a temporary prefix, builds the consumer against it
# with find_package(diskmap 1.0) and again with pkg-config, runs both, checks
# that find_package(diskmap 2.0) is refused and that the library carries its
# major version in its soname, and removes the temporary folder.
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
file(GLOB_RECURSE pc_files "${work}/prefix/*/diskmap.pc")
file(GLOB_RECURSE sonames "${work}/prefix/*/libdiskmap.so.1")
if(NOT pc_files OR NOT sonames)
  file(REMOVE_RECURSE "${work}")
  message(FATAL_ERROR "not installed: diskmap.pc (${pc_files}) or libdiskmap.so.1 (${sonames})")
endif()
foreach(installed bin/diskmap include/diskmap/diskmap.h include/diskmap/eigen.h include/diskmap/version.h)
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

execute_process(COMMAND ${CMAKE_COMMAND} -S "${CONSUMER_DIR}" -B "${work}/build2" -G "${GENERATOR}"
    "-DCMAKE_PREFIX_PATH=${work}/prefix" -DDISKMAP_WANTED=2.0
  RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE err)
if(status EQUAL 0 OR NOT err MATCHES "version: 1\\.")
  file(REMOVE_RECURSE "${work}")
  message(FATAL_ERROR "find_package(diskmap 2.0) was not refused for the installed 1.x (${status}):\n${err}")
endif()

# pkg-config: the compiler line a Makefile would take, with the library's run
# path given by hand as such a build would.
get_filename_component(pc_dir "${pc_files}" DIRECTORY)
set(ENV{PKG_CONFIG_PATH} "${pc_dir}")
run(pkg-config --cflags --libs diskmap eigen3)
string(STRIP "${last_output}" pc_flags)
separate_arguments(pc_flags UNIX_COMMAND "${pc_flags}")
run(pkg-config --variable=libdir diskmap)
string(STRIP "${last_output}" pc_libdir)
separate_arguments(consumer_flags UNIX_COMMAND "${CONSUMER_FLAGS}")
run(${CXX} -std=c++20 ${consumer_flags} "${CONSUMER_DIR}/main.cpp" -o "${work}/pc-consumer" ${pc_flags}
    "-Wl,-rpath,${pc_libdir}")
run("${work}/pc-consumer")
message(STATUS "pkg-config consumer: ${last_output}")
file(REMOVE_RECURSE "${work}")
