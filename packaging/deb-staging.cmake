# Run by cpack on the Debian package's staged files before it packs them
# (CPACK_PRE_BUILD_SCRIPTS): the manual page and the changelog (from
# CHANGELOG.md) compressed as Debian's policy wants them, and the libraries
# that install(FILES) copied
# (our libvorbis, built with debugging information) stripped as dh_strip does.
# install(TARGETS) files are stripped by CPACK_STRIP_FILES already.
set(root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
if(NOT IS_DIRECTORY "${root}/usr")
  message(FATAL_ERROR "deb-staging: no staged /usr in ${root}")
endif()

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "deb-staging: ${ARGN} failed (${rc})")
  endif()
endfunction()

# The changelog of a native package: CHANGELOG.md in Debian's format, the
# newest release dated by SOURCE_DATE_EPOCH until it has a date of its own.
set(doc "${root}/usr/share/doc/vssenc")
file(MAKE_DIRECTORY "${doc}")
run(${CPACK_ZUZ_SOURCE_DIR}/packaging/debian-changelog.sh ${CPACK_ZUZ_SOURCE_DIR}/CHANGELOG.md
    ${CPACK_PACKAGE_NAME} ${CPACK_PACKAGE_VERSION} "${CPACK_PACKAGE_CONTACT}" "$ENV{SOURCE_DATE_EPOCH}"
    OUTPUT_FILE "${doc}/changelog")

file(GLOB_RECURSE manuals "${root}/usr/share/man/*")
foreach(file "${doc}/changelog" ${manuals})
  if(NOT file MATCHES "\\.gz$")
    run(gzip -9nf "${file}")
  endif()
endforeach()

file(GLOB_RECURSE libraries "${root}/usr/lib/vssenc/*.so.*")
foreach(library ${libraries})
  run(${CPACK_ZUZ_STRIP} --remove-section=.comment --remove-section=.note --strip-unneeded "${library}")
  file(CHMOD "${library}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endforeach()
