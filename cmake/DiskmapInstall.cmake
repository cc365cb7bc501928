# cmake --install: the executables, libdiskmap with its headers, the
# package configuration that gives find_package(diskmap [version]) the target
# diskmap::diskmap, and diskmap.pc for pkg-config (relocatable: its prefix is
# found from where it lies). The Python package installs itself (python/CMakeLists.txt).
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
    ${PROJECT_SOURCE_DIR}/api/include/diskmap/eigen.h ${PROJECT_BINARY_DIR}/api/include/diskmap/version.h
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/diskmap)
  install(EXPORT diskmapTargets NAMESPACE diskmap:: DESTINATION ${DISKMAP_CMAKE_DIR})
  configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/diskmapConfig.cmake.in
    ${PROJECT_BINARY_DIR}/diskmapConfig.cmake INSTALL_DESTINATION ${DISKMAP_CMAKE_DIR})
  # 1.x satisfies find_package(diskmap 1.0): the major version marks a break.
  write_basic_package_version_file(${PROJECT_BINARY_DIR}/diskmapConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
  install(FILES ${PROJECT_BINARY_DIR}/diskmapConfig.cmake ${PROJECT_BINARY_DIR}/diskmapConfigVersion.cmake
    DESTINATION ${DISKMAP_CMAKE_DIR})

  set(DISKMAP_PC_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
  file(RELATIVE_PATH DISKMAP_PC_TO_PREFIX "/prefix/${DISKMAP_PC_DIR}" "/prefix")
  configure_file(${PROJECT_SOURCE_DIR}/cmake/diskmap.pc.in ${PROJECT_BINARY_DIR}/diskmap.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/diskmap.pc DESTINATION ${DISKMAP_PC_DIR})
endif()
