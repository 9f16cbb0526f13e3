# The project's own libvorbis for the native build (scripts/build-native-vorbis.sh):
# shared libraries in two variants, the x86-64 baseline and x86-64-v3. Both
# are copied beside the module, the v3 one under glibc-hwcaps/x86-64-v3/; the
# dynamic loader searches that folder of the $ORIGIN run path first and takes
# it only on a CPU with the v3 features, else the baseline beside it.
# Everything links against the baseline copy beside the module (the two have
# the same interface), so no run path leads into the cache;
# libogg is Debian's package. ZUZ_SANITIZED_VORBIS takes the same build with
# AddressSanitizer and UBSan (scripts/build-native-vorbis.sh --sanitize),
# ZUZ_TSAN_VORBIS the one with ThreadSanitizer (--tsan).
option(ZUZ_SANITIZED_VORBIS "Native build: the project's libvorbis built with AddressSanitizer and UBSan" OFF)
option(ZUZ_TSAN_VORBIS "Native build: the project's libvorbis built with ThreadSanitizer" OFF)
if(ZUZ_SANITIZED_VORBIS AND ZUZ_TSAN_VORBIS)
  message(FATAL_ERROR "ZUZ_SANITIZED_VORBIS and ZUZ_TSAN_VORBIS exclude each other")
endif()
if(ZUZ_SANITIZED_VORBIS)
  set(_zuz_vorbis_flavour linux-x86-64-asan)
  set(_zuz_vorbis_script "scripts/build-native-vorbis.sh --sanitize")
elseif(ZUZ_TSAN_VORBIS)
  set(_zuz_vorbis_flavour linux-x86-64-tsan)
  set(_zuz_vorbis_script "scripts/build-native-vorbis.sh --tsan")
else()
  set(_zuz_vorbis_flavour linux-x86-64)
  set(_zuz_vorbis_script "scripts/build-native-vorbis.sh")
endif()
if(NOT DEFINED ZUZ_NATIVE_VORBIS_PREFIX)
  include(${CMAKE_CURRENT_LIST_DIR}/DepsCache.cmake)
  zuz_deps_cache_path(_zuz_vorbis ZUZ_NATIVE_VORBIS_PREFIX ${_zuz_vorbis_flavour})
  set(ZUZ_NATIVE_VORBIS_PREFIX "${_zuz_vorbis}" CACHE PATH "The project's libvorbis build (link to a keyed folder)")
endif()

set(_zuz_vorbis_recipe "${ZUZ_NATIVE_VORBIS_PREFIX}/zuz-recipe.txt")
if(NOT EXISTS "${_zuz_vorbis_recipe}")
  message(FATAL_ERROR "No libvorbis build in ${ZUZ_NATIVE_VORBIS_PREFIX}: run ${_zuz_vorbis_script} "
                      "(scripts/test-all.sh does), or configure with -DZUZ_SYSTEM_VORBIS=ON for Debian's package.")
endif()
# The link names a keyed folder; a new build there points it elsewhere and
# rewrites the recipe, which runs the configure step again.
file(REAL_PATH "${ZUZ_NATIVE_VORBIS_PREFIX}" _zuz_vorbis_root)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_zuz_vorbis_recipe}")
message(STATUS "libvorbis: the project's build in ${_zuz_vorbis_root}")

pkg_check_modules(ZUZ_OGG REQUIRED IMPORTED_TARGET ogg)

set(ZUZ_VORBIS_VARIANTS x86-64 x86-64-v3)
set(_zuz_baseline "${_zuz_vorbis_root}/x86-64")

function(_zuz_vorbis_import name soname)
  add_library(zuz_vorbis_${name} SHARED IMPORTED)
  set_target_properties(zuz_vorbis_${name} PROPERTIES
    IMPORTED_LOCATION "${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${soname}"
    IMPORTED_SONAME "${soname}"
    INTERFACE_INCLUDE_DIRECTORIES "${_zuz_baseline}/include")
endfunction()
_zuz_vorbis_import(vorbis libvorbis.so.0)
_zuz_vorbis_import(vorbisenc libvorbisenc.so.2)
_zuz_vorbis_import(vorbisfile libvorbisfile.so.3)

# The variants beside the binaries, copied again when the build changes.
set(_zuz_runtime_files)
set(_zuz_runtime_commands)
foreach(variant ${ZUZ_VORBIS_VARIANTS})
  if(variant STREQUAL "x86-64")
    set(_dest "${CMAKE_RUNTIME_OUTPUT_DIRECTORY}")
  else()
    set(_dest "${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/glibc-hwcaps/${variant}")
  endif()
  foreach(soname libvorbis.so.0 libvorbisenc.so.2 libvorbisfile.so.3)
    list(APPEND _zuz_runtime_files "${_dest}/${soname}")
    list(APPEND _zuz_runtime_commands
      COMMAND ${CMAKE_COMMAND} -E copy "${_zuz_vorbis_root}/${variant}/lib/${soname}" "${_dest}/${soname}")
  endforeach()
endforeach()
add_custom_command(OUTPUT ${_zuz_runtime_files}
  COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/glibc-hwcaps/x86-64-v3"
  ${_zuz_runtime_commands}
  DEPENDS "${_zuz_vorbis_recipe}"
  COMMENT "Copying libvorbis (x86-64, x86-64-v3) beside the module"
  VERBATIM)
add_custom_target(zuz_vorbis_runtime ALL DEPENDS ${_zuz_runtime_files})
# What an installation puts beside the module, with the same folder layout.
set(ZUZ_VORBIS_RUNTIME_DIR "${CMAKE_RUNTIME_OUTPUT_DIRECTORY}")
set(ZUZ_VORBIS_RUNTIME_FILES ${_zuz_runtime_files})

add_library(zuz_vorbisenc INTERFACE)
target_link_libraries(zuz_vorbisenc INTERFACE zuz_vorbis_vorbisenc zuz_vorbis_vorbis PkgConfig::ZUZ_OGG)
add_dependencies(zuz_vorbisenc zuz_vorbis_runtime)
add_library(zuz_vorbisfile INTERFACE)
target_link_libraries(zuz_vorbisfile INTERFACE zuz_vorbis_vorbisfile zuz_vorbis_vorbis PkgConfig::ZUZ_OGG)
add_dependencies(zuz_vorbisfile zuz_vorbis_runtime)
add_library(zuz::vorbisenc ALIAS zuz_vorbisenc)
add_library(zuz::vorbisfile ALIAS zuz_vorbisfile)
