# Cairo with Fontconfig, for the pictures of diskmap-tools. Defines the target
# PkgConfig::CAIRO and DISKMAP_HAVE_CAIRO.
find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
  pkg_check_modules(CAIRO QUIET IMPORTED_TARGET cairo fontconfig)
endif()
if(CAIRO_FOUND)
  set(DISKMAP_HAVE_CAIRO ON)
else()
  set(DISKMAP_HAVE_CAIRO OFF)
endif()
