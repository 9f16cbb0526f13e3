# Release packages and the licence notices that go with every binary copy.
#
#   Windows: cmake --build --preset windows --target package
#            -> ZuZuvezi-<version>-win32.zip: ZuZuvezi.vss, the read-mes in
#               Japanese and English, LICENSE.txt, THIRD-PARTY-NOTICES.txt
#   Linux:   cmake --build --preset linux --target package   (cpack -G DEB)
#            -> vssenc_<version>_amd64.deb: vssenc with the module and the
#               framework libraries in /usr/lib/vssenc (vssenc's own install
#               rules), the notices in /usr/share/doc/vssenc/copyright
#
# The notices are written at build time from the copyright files of the Debian
# packages the libraries come from (cmake/ThirdPartyNotices.cmake), so they
# always match what was linked; only the project's own LICENSE is committed.

set(ZUZ_PACKAGE_DIR ${CMAKE_BINARY_DIR}/package)
file(MAKE_DIRECTORY ${ZUZ_PACKAGE_DIR})

# The Debian source version a cache build of libvorbis was made from, by its
# recipe file ("libvorbis=1.3.7-1 ...").
function(zuz_recipe_version out recipe package)
  file(STRINGS ${recipe} lines REGEX "(^| )${package}=")
  string(REGEX MATCH "(^| )${package}=([^ ]+)" match "${lines}")
  if(NOT CMAKE_MATCH_2)
    message(FATAL_ERROR "${recipe} names no ${package} version")
  endif()
  set(${out} ${CMAKE_MATCH_2} PARENT_SCOPE)
  set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${recipe})
endfunction()

# The notices: zuz_notices(OUTPUT title intro [PREFIX file] [CRLF]) with the
# entries collected by zuz_notice_* below.
set(_zuz_notices "")
set(_zuz_notice_count 0)
macro(_zuz_notice name how kind value)
  math(EXPR _zuz_notice_count "${_zuz_notice_count} + 1")
  string(APPEND _zuz_notices
    "set(ZUZ_NOTICE_${_zuz_notice_count}_NAME [==[${name}]==])\n"
    "set(ZUZ_NOTICE_${_zuz_notice_count}_HOW [==[${how}]==])\n"
    "set(ZUZ_NOTICE_${_zuz_notice_count}_${kind} [==[${value}]==])\n")
endmacro()
# A library file the build links: its package is the one that installed it.
macro(zuz_notice_file name how file)
  _zuz_notice("${name}" "${how}" FILE "${file}")
endmacro()
# A library the project builds from a Debian source package: the copyright of
# a binary package of that source, whose source version is checked.
macro(zuz_notice_built name how package source_version)
  _zuz_notice("${name}" "${how}" PACKAGE "${package}")
  string(APPEND _zuz_notices "set(ZUZ_NOTICE_${_zuz_notice_count}_SOURCE_VERSION ${source_version})\n")
endmacro()

function(zuz_write_notices output title intro)
  cmake_parse_arguments(arg "CRLF" "PREFIX" "" ${ARGN})
  get_filename_component(name ${output} NAME)
  set(input ${ZUZ_PACKAGE_DIR}/${name}.input.cmake)
  file(CONFIGURE OUTPUT ${input} CONTENT
    "set(TITLE [==[${title}]==])\nset(INTRO [==[${intro}]==])\nset(ZUZ_NOTICE_COUNT ${_zuz_notice_count})\n${_zuz_notices}"
    @ONLY)
  set(args -DINPUT=${input} -DOUTPUT=${output})
  set(depends ${input} ${CMAKE_SOURCE_DIR}/cmake/ThirdPartyNotices.cmake)
  if(arg_PREFIX)
    list(APPEND args -DPREFIX_FILE=${arg_PREFIX})
    list(APPEND depends ${arg_PREFIX})
  endif()
  if(arg_CRLF)
    list(APPEND args -DCRLF=ON)
  endif()
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} ${args} -P ${CMAKE_SOURCE_DIR}/cmake/ThirdPartyNotices.cmake
    DEPENDS ${depends}
    COMMENT "Writing the licence notices ${name}"
    VERBATIM)
endfunction()

# Our libvorbis carries the project's patches; the notices name them.
file(GLOB _zuz_vorbis_patches RELATIVE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/patches/libvorbis/*.patch)
list(SORT _zuz_vorbis_patches)
list(LENGTH _zuz_vorbis_patches _zuz_patch_count)
list(JOIN _zuz_vorbis_patches ", " _zuz_patch_list)
set(_zuz_patched
  "with the ZuZuvezi project's ${_zuz_patch_count} patches, which vectorise the encoder's busiest loops and are part of ZuZuvezi ${PROJECT_VERSION}'s source code: ${_zuz_patch_list}")

set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the ZuZuvezi developers")
set(CPACK_PACKAGE_CONTACT "ZuZuvezi developers <zuzuvezi@pelomarn.example.org>")
# Package time: SOURCE_DATE_EPOCH from the commit when the caller sets none,
# so archive entries carry no build time (packaging/cpack-project.cmake).
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_SOURCE_DIR}/packaging/cpack-project.cmake)
set(CPACK_ZUZ_SOURCE_DIR ${CMAKE_SOURCE_DIR})
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)

if(WIN32)
  # The sizes of the module and the two framework libraries as built, for the
  # README's "Windows binaries" (cmake/BinarySizes.cmake).
  set(ZUZ_BINARY_SIZES ${CMAKE_BINARY_DIR}/binary-sizes.txt)
  add_custom_command(OUTPUT ${ZUZ_BINARY_SIZES}
    COMMAND ${CMAKE_COMMAND} -DOUTPUT=${ZUZ_BINARY_SIZES}
      "-DFILES=$<TARGET_FILE:ZuZuvezi>;$<TARGET_FILE:QXLibCore>;$<TARGET_FILE:QXAFLib>"
      -P ${CMAKE_SOURCE_DIR}/cmake/BinarySizes.cmake
    DEPENDS ZuZuvezi QXLibCore QXAFLib ${CMAKE_SOURCE_DIR}/cmake/BinarySizes.cmake
    COMMENT "Writing the sizes of the Windows binaries"
    VERBATIM)
  add_custom_target(zuz_binary_sizes ALL DEPENDS ${ZUZ_BINARY_SIZES})

  # --- The plug-in for the player's users: a ZIP ---------------------------
  zuz_recipe_version(_zuz_vorbis_source ${ZUZ_DEPS_PREFIX}/zuz-recipe.txt libvorbis)
  zuz_recipe_version(_zuz_ogg_source ${ZUZ_DEPS_PREFIX}/zuz-recipe.txt libogg)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++.a
    OUTPUT_VARIABLE _zuz_libstdcxx OUTPUT_STRIP_TRAILING_WHITESPACE)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=dllcrt2.o
    OUTPUT_VARIABLE _zuz_dllcrt OUTPUT_STRIP_TRAILING_WHITESPACE)
  zuz_notice_built("libvorbis (libvorbis, libvorbisenc)"
    "Linked statically into ZuZuvezi.vss; built from Debian's source package libvorbis ${_zuz_vorbis_source} ${_zuz_patched}."
    libvorbis0a ${_zuz_vorbis_source})
  zuz_notice_built("libogg"
    "Linked statically into ZuZuvezi.vss; built from Debian's source package libogg ${_zuz_ogg_source}."
    libogg0 ${_zuz_ogg_source})
  zuz_notice_file("GCC runtime libraries (libstdc++, libgcc)"
    "Linked statically into ZuZuvezi.vss (MinGW-w64 cross compiler)."
    ${_zuz_libstdcxx})
  zuz_notice_file("MinGW-w64 runtime (DLL start-up code, winpthreads)"
    "Linked statically into ZuZuvezi.vss."
    ${_zuz_dllcrt})
  set(_zuz_zip_notices ${ZUZ_PACKAGE_DIR}/THIRD-PARTY-NOTICES.txt)
  zuz_write_notices(${_zuz_zip_notices}
    "ZuZuvezi ${PROJECT_VERSION}: third-party notices"
    "ZuZuvezi.vss contains the following libraries. Each one's copyright notice and licence follow."
    CRLF)

  # Text files as Windows tools show them: CRLF line ends, UTF-8 with a byte
  # order mark (so that Notepad of any version reads the Japanese text).
  set(_zuz_texts)
  string(ASCII 239 187 191 _zuz_bom)
  foreach(text README-ja README-en)
    set(_zuz_template ${CMAKE_SOURCE_DIR}/packaging/windows/${text}.txt.in)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_zuz_template})
    file(READ ${_zuz_template} _zuz_body)
    file(CONFIGURE OUTPUT ${ZUZ_PACKAGE_DIR}/${text}.txt CONTENT "${_zuz_bom}${_zuz_body}" @ONLY NEWLINE_STYLE CRLF)
    list(APPEND _zuz_texts ${ZUZ_PACKAGE_DIR}/${text}.txt)
  endforeach()
  # The changelog the same way, its text taken as it is (no @VAR@ expansion).
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/CHANGELOG.md)
  file(READ ${CMAKE_SOURCE_DIR}/CHANGELOG.md _zuz_body)
  string(REPLACE "\n" "\r\n" _zuz_body "${_zuz_body}")
  file(WRITE ${ZUZ_PACKAGE_DIR}/CHANGELOG.txt.new "${_zuz_bom}${_zuz_body}")
  file(COPY_FILE ${ZUZ_PACKAGE_DIR}/CHANGELOG.txt.new ${ZUZ_PACKAGE_DIR}/CHANGELOG.txt ONLY_IF_DIFFERENT)
  file(REMOVE ${ZUZ_PACKAGE_DIR}/CHANGELOG.txt.new)
  list(APPEND _zuz_texts ${ZUZ_PACKAGE_DIR}/CHANGELOG.txt)
  configure_file(${CMAKE_SOURCE_DIR}/LICENSE ${ZUZ_PACKAGE_DIR}/LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
  add_custom_target(zuz_package_files ALL DEPENDS ${_zuz_zip_notices})

  # Only the module and its texts: the player brings QXLibCore.dll and
  # QXAFLib.dll, and our stand-ins of them are for the tests.
  install(TARGETS ZuZuvezi LIBRARY DESTINATION . RUNTIME DESTINATION .)
  # The read-mes show the settings dialog with the picture the screenshot
  # test takes (docs/settings-dialog.png, committed so that the ZIP's bytes
  # depend on the sources only).
  install(FILES ${_zuz_texts} ${ZUZ_PACKAGE_DIR}/LICENSE.txt ${_zuz_zip_notices}
    ${CMAKE_SOURCE_DIR}/docs/settings-dialog.png DESTINATION .)

  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_NAME ZuZuvezi)
  set(CPACK_PACKAGE_FILE_NAME ZuZuvezi-${PROJECT_VERSION}-win32)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
  # CPack stores the files in the order the file system lists them; the
  # archive is written again in name order (packaging/zip-name-order.cmake).
  set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/packaging/zip-name-order.cmake)
else()
  # --- vssenc for Linux: a Debian package ----------------------------------
  if(ZUZ_OWN_VORBIS)
    zuz_recipe_version(_zuz_vorbis_source ${ZUZ_NATIVE_VORBIS_PREFIX}/zuz-recipe.txt libvorbis)
    zuz_notice_built("libvorbis (libvorbis, libvorbisenc, libvorbisfile)"
      "Shipped in /usr/lib/vssenc (and its glibc-hwcaps/x86-64-v3 folder); built from Debian's source package libvorbis ${_zuz_vorbis_source} ${_zuz_patched}."
      libvorbis0a ${_zuz_vorbis_source})
  else()
    pkg_check_modules(ZUZ_NOTICE_VORBIS REQUIRED vorbis)
    zuz_notice_file("libvorbis" "Linked dynamically (Debian's package)." ${ZUZ_NOTICE_VORBIS_LINK_LIBRARIES})
  endif()
  # Debian's packages of the libraries vssenc and the module link.
  foreach(entry "libogg|ogg" "libsndfile|sndfile" "libFLAC|flac" "libsoxr|soxr" "libebur128|libebur128")
    string(REPLACE "|" ";" entry "${entry}")
    list(GET entry 0 _zuz_name)
    list(GET entry 1 _zuz_module)
    string(MAKE_C_IDENTIFIER "ZUZ_NOTICE_${_zuz_module}" _zuz_prefix)
    pkg_check_modules(${_zuz_prefix} REQUIRED ${_zuz_module})
    list(FILTER ${_zuz_prefix}_LINK_LIBRARIES INCLUDE REGEX "\\.so$")
    list(GET ${_zuz_prefix}_LINK_LIBRARIES 0 _zuz_file)
    zuz_notice_file(${_zuz_name} "Linked dynamically (Debian's package, a dependency of this one)." ${_zuz_file})
  endforeach()
  set(_zuz_copyright ${ZUZ_PACKAGE_DIR}/copyright)
  zuz_write_notices(${_zuz_copyright}
    "Third-party notices"
    "vssenc and the ZuZuvezi module use the following libraries. Each one's copyright notice and licence follow."
    PREFIX ${CMAKE_SOURCE_DIR}/LICENSE)
  add_custom_target(zuz_package_files ALL DEPENDS ${_zuz_copyright})
  include(GNUInstallDirs)
  install(FILES ${_zuz_copyright} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/vssenc)

  # QXAFLib calls nothing of the C library itself, so --as-needed (the
  # compiler's default) drops libc from its dependencies; Debian wants every
  # shared library to name the C library it runs with.
  target_link_libraries(QXAFLib PRIVATE "-Wl,--push-state,--no-as-needed" -l:libc.so.6 "-Wl,--pop-state")

  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGE_NAME vssenc)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_STRIP_FILES ON)
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Ogg Vorbis encoder through the ZuZuvezi plug-in module")
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"vssenc encodes WAV, AIFF, FLAC and the other formats libsndfile reads to Ogg
Vorbis, or to Ogg Vorbis inside RIFF/WAVE, through the ZuZuvezi encoder
plug-in module, which it loads as its player host does. It follows the
conventions of oggenc: quality and managed-bitrate modes, tags, file-name
patterns, resampling, downmixing, ReplayGain and cover art.")
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION sound)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # The completion file in /usr/share/bash-completion works only with it.
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS bash-completion)
  # The module, the framework libraries and libvorbis live in vssenc's folder.
  # dpkg-shlibdeps finds them in the build's bin folder, where they stand
  # as they do in the package (one folder only: CPack passes just one).
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
  # Compressed manual page and changelog, libvorbis stripped as Debian strips
  # (packaging/deb-staging.cmake).
  set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/packaging/deb-staging.cmake)
  # Without the ldconfig calls CPack adds for libraries under /usr/lib
  # (packaging/deb-maintainer-scripts.cmake).
  set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/packaging/deb-maintainer-scripts.cmake)
  set(CPACK_ZUZ_STRIP ${CMAKE_STRIP})
endif()

include(CPack)
