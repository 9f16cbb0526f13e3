# Cross build for 32-bit Windows with MinGW-w64 (posix threads model).
# The test emulator (scripts/wine-run.sh) is set by the preset, not here: a
# value set in a toolchain file would override one given on the command line.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(ZUZ_MINGW_TRIPLET i686-w64-mingw32)
set(CMAKE_C_COMPILER ${ZUZ_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZUZ_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${ZUZ_MINGW_TRIPLET}-windres)
set(CMAKE_DLLTOOL ${ZUZ_MINGW_TRIPLET}-dlltool CACHE FILEPATH "dlltool of the cross toolchain")
set(CMAKE_OBJDUMP ${ZUZ_MINGW_TRIPLET}-objdump CACHE FILEPATH "objdump of the cross toolchain")

# SSE2 arithmetic everywhere: no x87 excess precision, results as on x86-64.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")

# Cross-built static libogg/libvorbis (scripts/build-windows-deps.sh).
if(NOT DEFINED ZUZ_DEPS_PREFIX)
  include(${CMAKE_CURRENT_LIST_DIR}/DepsCache.cmake)
  zuz_deps_cache_path(_zuz_deps ZUZ_DEPS_PREFIX windows-i686)
  set(ZUZ_DEPS_PREFIX "${_zuz_deps}" CACHE PATH "Prefix of the cross-built static dependencies")
endif()
# try_compile projects see the same prefix.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ZUZ_DEPS_PREFIX)

set(CMAKE_FIND_ROOT_PATH /usr/${ZUZ_MINGW_TRIPLET} ${ZUZ_DEPS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config finds only the cross-built .pc files, never the host's.
set(PKG_CONFIG_LIBDIR "${ZUZ_DEPS_PREFIX}/lib/pkgconfig")
set(ENV{PKG_CONFIG_LIBDIR} "${PKG_CONFIG_LIBDIR}")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
