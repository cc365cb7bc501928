# cmake --install: the executables, libdiskmap with its header, and the
# package configuration that gives find_package(diskmap) the target
# diskmap::diskmap. The Python package installs itself (python/CMakeLists.txt).
include(CMakePackageConfigHelpers)

install(TARGETS diskmap RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET diskmap-tools)
  install(TARGETS diskmap-tools RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

if(TARGET diskmap_api)
  set(DISKMAP_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/diskmap)
  install(TARGETS diskmap_api EXPORT diskmapTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/api/include/diskmap/diskmap.h
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/diskmap)
  install(EXPORT diskmapTargets NAMESPACE diskmap:: DESTINATION ${DISKMAP_CMAKE_DIR})
  configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/diskmapConfig.cmake.in
    ${PROJECT_BINARY_DIR}/diskmapConfig.cmake INSTALL_DESTINATION ${DISKMAP_CMAKE_DIR})
  install(FILES ${PROJECT_BINARY_DIR}/diskmapConfig.cmake DESTINATION ${DISKMAP_CMAKE_DIR})
endif()
