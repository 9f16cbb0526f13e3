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
  # A new dependency build (another keyed folder behind the link, a new
  # recipe) runs the configure step again, and pkg-config and the library
  # searches look again instead of keeping the old folder's paths.
  file(REAL_PATH "${ZUZ_DEPS_PREFIX}" _zuz_deps_root)
  if(NOT _zuz_deps_root STREQUAL "${ZUZ_DEPS_ROOT_SEEN}")
    get_cmake_property(_zuz_cached CACHE_VARIABLES)
    foreach(var ${_zuz_cached})
      if(var MATCHES "^(__pkg_config_checked_ZUZ_|pkgcfg_lib_ZUZ_|ZUZ_VORBIS(ENC)?_AVX2$)")
        unset(${var} CACHE)
      endif()
    endforeach()
    set(ZUZ_DEPS_ROOT_SEEN "${_zuz_deps_root}" CACHE INTERNAL "The dependency build last configured against")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${ZUZ_DEPS_PREFIX}/zuz-recipe.txt")
endif()

pkg_check_modules(ZUZ_VORBISENC REQUIRED IMPORTED_TARGET vorbisenc vorbis ogg)
pkg_check_modules(ZUZ_VORBISFILE REQUIRED IMPORTED_TARGET vorbisfile)
add_library(zuz::vorbisenc ALIAS PkgConfig::ZUZ_VORBISENC)
add_library(zuz::vorbisfile ALIAS PkgConfig::ZUZ_VORBISFILE)

if(WIN32)
  # The AVX2+FMA copy of libvorbis and libvorbisenc (scripts/build-windows-deps.sh),
  # every symbol prefixed with zuz_avx2_; encoder/vorbis_api.cpp chooses it or
  # the SSE2 copy above by the CPU.
  find_library(ZUZ_VORBIS_AVX2 NAMES vorbis-avx2 REQUIRED NO_DEFAULT_PATH PATHS "${ZUZ_DEPS_PREFIX}/lib")
  find_library(ZUZ_VORBISENC_AVX2 NAMES vorbisenc-avx2 REQUIRED NO_DEFAULT_PATH PATHS "${ZUZ_DEPS_PREFIX}/lib")
  add_library(zuz_vorbis_avx2 STATIC IMPORTED)
  set_target_properties(zuz_vorbis_avx2 PROPERTIES IMPORTED_LOCATION "${ZUZ_VORBIS_AVX2}"
    INTERFACE_LINK_LIBRARIES PkgConfig::ZUZ_VORBISENC)
  add_library(zuz_vorbisenc_avx2 STATIC IMPORTED)
  set_target_properties(zuz_vorbisenc_avx2 PROPERTIES IMPORTED_LOCATION "${ZUZ_VORBISENC_AVX2}"
    INTERFACE_LINK_LIBRARIES zuz_vorbis_avx2)
  add_library(zuz::vorbisenc_avx2 ALIAS zuz_vorbisenc_avx2)
endif()
