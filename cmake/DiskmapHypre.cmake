# hypre's BoomerAMG (algebraic multigrid) with its preconditioned conjugate
# gradient, for the map's multigrid solver (map --solver amg), and Boost.Graph's
# reverse Cuthill-McKee ordering, which renumbers the rows it hands to hypre.
# Defines the target diskmap::hypre (hypre with the MPI it was built for and
# Boost's headers) and DISKMAP_HAVE_HYPRE.
find_path(HYPRE_INCLUDE_DIR HYPRE.h PATH_SUFFIXES hypre)
find_library(HYPRE_LIBRARY HYPRE)
find_package(MPI QUIET COMPONENTS CXX)
find_package(Boost 1.74 QUIET)
if(HYPRE_INCLUDE_DIR AND HYPRE_LIBRARY AND MPI_CXX_FOUND AND Boost_FOUND)
  set(DISKMAP_HAVE_HYPRE ON)
  add_library(diskmap::hypre INTERFACE IMPORTED)
  target_include_directories(diskmap::hypre SYSTEM INTERFACE ${HYPRE_INCLUDE_DIR})
  target_link_libraries(diskmap::hypre INTERFACE ${HYPRE_LIBRARY} MPI::MPI_CXX Boost::headers)
else()
  set(DISKMAP_HAVE_HYPRE OFF)
endif()
