# CHOLMOD (SuiteSparse's supernodal sparse Cholesky), for the map by direct
# solve. Defines the targets diskmap::cholmod and diskmap::suitesparse_config
# and DISKMAP_HAVE_CHOLMOD.

# One library of SuiteSparse: the header and library found define the target
# diskmap::<target> and set DISKMAP_HAVE_<NAME> ON, otherwise OFF.
function(diskmap_find_suitesparse_library name target header library)
  find_path(${name}_INCLUDE_DIR ${header} PATH_SUFFIXES suitesparse)
  find_library(${name}_LIBRARY ${library})
  if(${name}_INCLUDE_DIR AND ${name}_LIBRARY)
    set(DISKMAP_HAVE_${name} ON PARENT_SCOPE)
    add_library(diskmap::${target} INTERFACE IMPORTED)
    target_include_directories(diskmap::${target} SYSTEM INTERFACE ${${name}_INCLUDE_DIR})
    target_link_libraries(diskmap::${target} INTERFACE ${${name}_LIBRARY})
  else()
    set(DISKMAP_HAVE_${name} OFF PARENT_SCOPE)
  endif()
endfunction()

diskmap_find_suitesparse_library(CHOLMOD cholmod cholmod.h cholmod)
# SuiteSparse's memory functions, which the factorisations' allocator sets.
diskmap_find_suitesparse_library(SUITESPARSE_CONFIG suitesparse_config SuiteSparse_config.h suitesparseconfig)
if(NOT DISKMAP_HAVE_SUITESPARSE_CONFIG)
  set(DISKMAP_HAVE_CHOLMOD OFF)
endif()
