# Read by cpack for every package (CPACK_PROJECT_CONFIG_FILE). Archive entries
# take their times from SOURCE_DATE_EPOCH: the caller's, else the commit's
# time, so that two builds of one commit give the same bytes.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  execute_process(COMMAND git -C "${CPACK_ZUZ_SOURCE_DIR}" log -1 --format=%ct
    OUTPUT_VARIABLE _zuz_epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE _zuz_rc)
  if(NOT _zuz_rc EQUAL 0 OR NOT _zuz_epoch MATCHES "^[0-9]+$")
    # No history (a source archive): the start of 1980, the first time a ZIP can hold.
    set(_zuz_epoch 315532800)
  endif()
  set(ENV{SOURCE_DATE_EPOCH} ${_zuz_epoch})
endif()
