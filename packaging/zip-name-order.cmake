# Run by cpack after it wrote the ZIP (CPACK_POST_BUILD_SCRIPTS): writes the
# archive again with its entries in name order, since CPack takes them in the
# order the file system lists the staged files, which differs between file
# systems. Entry times come from SOURCE_DATE_EPOCH (packaging/cpack-project.cmake),
# so the result depends on nothing but the files' contents and names.
foreach(zip ${CPACK_PACKAGE_FILES})
  if(NOT zip MATCHES "\\.zip$")
    continue()
  endif()
  set(work "${zip}.order")
  file(REMOVE_RECURSE "${work}")
  file(MAKE_DIRECTORY "${work}")
  execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf "${zip}" WORKING_DIRECTORY "${work}" RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "zip-name-order: cannot read ${zip}")
  endif()
  file(GLOB_RECURSE entries RELATIVE "${work}" "${work}/*")
  list(SORT entries)
  string(REPLACE ";" "\n" listing "${entries}")
  file(WRITE "${zip}.files" "${listing}\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf "${zip}.new" --format=zip "--files-from=${zip}.files"
    WORKING_DIRECTORY "${work}" RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "zip-name-order: cannot write ${zip}.new")
  endif()
  file(RENAME "${zip}.new" "${zip}")
  file(REMOVE_RECURSE "${work}" "${zip}.files")
endforeach()
