# zuz_ordinal_exports(target deffile): links the DLL `target` with a module
# definition file, so the functions it lists are exported as the file says
# (by number only where it says NONAME). dllexport-marked symbols keep their
# named exports. The import library that the linker writes from the final
# export table imports the numbered functions by ordinal.
function(zuz_ordinal_exports target deffile)
  if(NOT EXISTS "${deffile}")
    message(FATAL_ERROR "zuz_ordinal_exports: ${deffile} not found")
  endif()
  # A .def among the sources goes to the linker (CMake's MinGW rules).
  target_sources(${target} PRIVATE "${deffile}")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${deffile}")
endfunction()
