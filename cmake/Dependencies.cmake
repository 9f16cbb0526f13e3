# libvorbis, libvorbisenc and libogg through pkg-config: Debian's packages for
# the native build, the cross-built static libraries (PKG_CONFIG_LIBDIR set by
# the toolchain file) for the Windows build.
find_package(PkgConfig REQUIRED)

if(WIN32)
  # Static libraries: use the private (static) link lines.
  list(APPEND PKG_CONFIG_EXECUTABLE --static)
endif()

pkg_check_modules(ZUZ_VORBISENC REQUIRED IMPORTED_TARGET vorbisenc vorbis ogg)
pkg_check_modules(ZUZ_VORBISFILE REQUIRED IMPORTED_TARGET vorbisfile)
add_library(zuz::vorbisenc ALIAS PkgConfig::ZUZ_VORBISENC)
add_library(zuz::vorbisfile ALIAS PkgConfig::ZUZ_VORBISFILE)
