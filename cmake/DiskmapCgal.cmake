# CGAL's polygon-soup readers, for importing OBJ, OFF, PLY and STL. Sets
# DISKMAP_HAVE_CGAL; link CGAL::CGAL PRIVATE only, so that its compile options
# (-frounding-math among them) stay in the one library that includes it.
find_package(CGAL QUIET)
if(CGAL_FOUND)
  set(DISKMAP_HAVE_CGAL ON)
else()
  set(DISKMAP_HAVE_CGAL OFF)
endif()
