# CHOLMOD (SuiteSparse's supernodal sparse Cholesky), for the map by direct
# solve. Defines the target diskmap::cholmod and DISKMAP_HAVE_CHOLMOD.
find_path(CHOLMOD_INCLUDE_DIR cholmod.h PATH_SUFFIXES suitesparse)
find_library(CHOLMOD_LIBRARY cholmod)
if(CHOLMOD_INCLUDE_DIR AND CHOLMOD_LIBRARY)
  set(DISKMAP_HAVE_CHOLMOD ON)
  add_library(diskmap::cholmod INTERFACE IMPORTED)
  target_include_directories(diskmap::cholmod SYSTEM INTERFACE ${CHOLMOD_INCLUDE_DIR})
  target_link_libraries(diskmap::cholmod INTERFACE ${CHOLMOD_LIBRARY})
else()
  set(DISKMAP_HAVE_CHOLMOD OFF)
endif()
