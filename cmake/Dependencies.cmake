# libvorbis, libvorbisenc and libogg. The native build links the project's own
# libvorbis (cmake/NativeVorbis.cmake) unless ZUZ_SYSTEM_VORBIS asks for
# Debian's package; the Windows build links the cross-built static libraries
# (PKG_CONFIG_LIBDIR set by the toolchain file).
find_package(PkgConfig REQUIRED)

option(ZUZ_SYSTEM_VORBIS "Native build: link Debian's packaged libvorbis instead of the project's own" OFF)
if(WIN32 OR ZUZ_SYSTEM_VORBIS)
  set(ZUZ_OWN_VORBIS OFF)
else()
  set(ZUZ_OWN_VORBIS ON)
endif()

if(ZUZ_OWN_VORBIS)
  include(${CMAKE_CURRENT_LIST_DIR}/NativeVorbis.cmake)
  return()
endif()

if(WIN32)
  # Static libraries: use the private (static) link lines.
  list(APPEND PKG_CONFIG_EXECUTABLE --static)
endif()

pkg_check_modules(ZUZ_VORBISENC REQUIRED IMPORTED_TARGET vorbisenc vorbis ogg)
pkg_check_modules(ZUZ_VORBISFILE REQUIRED IMPORTED_TARGET vorbisfile)
add_library(zuz::vorbisenc ALIAS PkgConfig::ZUZ_VORBISENC)
add_library(zuz::vorbisfile ALIAS PkgConfig::ZUZ_VORBISFILE)
