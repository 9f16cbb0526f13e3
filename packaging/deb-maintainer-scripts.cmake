# Run by cpack after it wrote the Debian package (CPACK_POST_BUILD_SCRIPTS).
# CPack gives a package with a shared library under /usr/lib a postinst and a
# postrm that run ldconfig. vssenc's libraries are private (/usr/lib/vssenc,
# found through the run path $ORIGIN), so ldconfig has nothing to do for them
# and Debian's policy wants no such call; the package is built again without
# the two scripts. A script that does anything else stops the build, so that
# nothing is dropped unseen.
foreach(deb ${CPACK_PACKAGE_FILES})
  if(NOT deb MATCHES "\\.deb$")
    continue()
  endif()
  set(tree "${deb}.tree")
  file(REMOVE_RECURSE "${tree}")
  execute_process(COMMAND dpkg-deb --raw-extract "${deb}" "${tree}" RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "deb-maintainer-scripts: cannot unpack ${deb}")
  endif()
  foreach(script postinst postrm)
    set(path "${tree}/DEBIAN/${script}")
    if(NOT EXISTS "${path}")
      continue()
    endif()
    file(READ "${path}" text)
    if(NOT text MATCHES "^#!/bin/sh\n+set -e\n+if \\[ \"\\$1\" = \"[a-z]+\" \\]; then\n\tldconfig\nfi\n*$")
      message(FATAL_ERROR "deb-maintainer-scripts: ${script} does more than call ldconfig:\n${text}")
    endif()
    file(REMOVE "${path}")
  endforeach()
  execute_process(COMMAND dpkg-deb --root-owner-group -Zgzip --build "${tree}" "${deb}"
    OUTPUT_QUIET RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "deb-maintainer-scripts: cannot pack ${deb} again")
  endif()
  file(REMOVE_RECURSE "${tree}")
endforeach()
