# Writes the licence notices of the libraries inside or beside a shipped
# binary, with each library's copyright and licence text as the Debian package
# of that library states it (/usr/share/doc/PACKAGE/copyright), never retyped:
#   cmake -DINPUT=notices-input.cmake -DOUTPUT=FILE [-DPREFIX_FILE=LICENSE] -P ThirdPartyNotices.cmake
# INPUT sets TITLE (the first line), INTRO (a paragraph) and ZUZ_NOTICE_COUNT
# entries ZUZ_NOTICE_<i>_NAME (the library), _HOW (how the binary holds it)
# and either _FILE (a file of the library: its owning package is looked up
# with dpkg) or _PACKAGE (a Debian binary package of the same source, for a
# library the project builds itself from that source; _SOURCE_VERSION is the
# source version it was built from). With PREFIX_FILE, that file's text comes
# first (the project's own licence). CRLF=ON writes Windows line ends.
cmake_minimum_required(VERSION 3.25)

foreach(var INPUT OUTPUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "ThirdPartyNotices.cmake: ${var} is not set")
  endif()
endforeach()
include(${INPUT})

function(dpkg_query out)
  execute_process(COMMAND dpkg-query ${ARGN}
    OUTPUT_VARIABLE text ERROR_VARIABLE err RESULT_VARIABLE rc OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "dpkg-query ${ARGN} failed: ${err}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The first line only: a package installed for two architectures (amd64 and
# i386) answers once for each.
function(first_line var)
  string(REGEX REPLACE "\n.*" "" line "${${var}}")
  set(${var} "${line}" PARENT_SCOPE)
endfunction()

set(rule "========================================================================")
set(thin "------------------------------------------------------------------------")
set(text "")
if(DEFINED PREFIX_FILE)
  file(READ ${PREFIX_FILE} text)
  string(APPEND text "\n\n${rule}\n\n")
endif()
string(APPEND text "${TITLE}\n\n${INTRO}\n")

foreach(i RANGE 1 ${ZUZ_NOTICE_COUNT})
  set(name "${ZUZ_NOTICE_${i}_NAME}")
  if(DEFINED ZUZ_NOTICE_${i}_FILE)
    # The package that installed the library file the build used.
    file(REAL_PATH "${ZUZ_NOTICE_${i}_FILE}" library)
    dpkg_query(owner -S "${library}")
    first_line(owner)
    string(REGEX REPLACE ":? /.*" "" package "${owner}")
    string(REGEX REPLACE ", .*" "" package "${package}")
    dpkg_query(version -W "-f=\${Version}\n" ${package})
    first_line(version)
    string(REGEX REPLACE ":.*" "" package "${package}")
    set(origin "${package} ${version}")
  else()
    set(package "${ZUZ_NOTICE_${i}_PACKAGE}")
    dpkg_query(version -W "-f=\${source:Version}\n" ${package})
    first_line(version)
    set(origin "${package} ${version}")
    if(NOT version STREQUAL ZUZ_NOTICE_${i}_SOURCE_VERSION)
      message(WARNING "${name} was built from source version ${ZUZ_NOTICE_${i}_SOURCE_VERSION}; "
                      "its copyright text is taken from the installed ${package} ${version}")
    endif()
  endif()
  set(copyright "/usr/share/doc/${package}/copyright")
  if(NOT EXISTS "${copyright}")
    message(FATAL_ERROR "${name}: ${copyright} is missing")
  endif()
  file(READ "${copyright}" licence)
  string(STRIP "${licence}" licence)
  string(APPEND text "\n${rule}\n${name}\n${ZUZ_NOTICE_${i}_HOW}\n"
                     "Copyright and licence as stated by Debian's package ${origin} (${copyright}):\n"
                     "${thin}\n\n${licence}\n")
endforeach()

if(CRLF)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
endif()
# Rewritten only when the text changes, so packages depending on it stay built.
file(WRITE ${OUTPUT}.new "${text}")
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.new)
