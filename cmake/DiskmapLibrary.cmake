# diskmap_library(TARGET): the properties of a static library of the project
# that libdiskmap, a shared library, may link in (api/CMakeLists.txt): its
# headers included from the top of the source tree, as "folder/name.h", and
# position-independent code, without which it cannot be linked into a
# shared library. Call it right after add_library in the library's own
# folder.
function(diskmap_library target)
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
endfunction()
