# The classes that cross the plug-in boundary (the framework's Class_VCOM and
# Class_VSSEncoder, the encoder object, the host's stream objects) meet the
# host in Microsoft's C++ ABI: the player and its framework libraries are
# built with Microsoft's compiler. MinGW's GCC does not speak that ABI, so on
# Windows the sources that define or call those classes are compiled by clang
# for i686-pc-windows-msvc, freestanding (no Microsoft SDK or C++ library
# exists here, and none is needed), and linked with the rest of their target.
# Natively they are ordinary sources: the Itanium ABI is that platform's own.

if(WIN32)
  find_program(ZUZ_MSABI_CXX NAMES clang-14 clang REQUIRED)
  # SSE2 arithmetic as the rest of the build; no stack probes (no Microsoft
  # runtime provides __chkstk), no exceptions or RTTI across the boundary.
  set(ZUZ_MSABI_FLAGS
    --target=i686-pc-windows-msvc -std=c++17 -O2 -msse2
    -fms-extensions -fno-exceptions -fno-rtti -ffreestanding -fno-builtin
    -fno-stack-protector -mno-stack-arg-probe
    -Wall -Wextra -Werror)
endif()

# zuz_boundary_sources(<target> <source>...): adds the sources to <target>,
# compiled for Microsoft's ABI on Windows with the target's include folders
# and definitions.
function(zuz_boundary_sources target)
  if(NOT WIN32)
    target_sources(${target} PRIVATE ${ARGN})
    return()
  endif()
  set(includes "$<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>")
  set(defines "$<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>")
  foreach(source IN LISTS ARGN)
    get_filename_component(path ${source} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    file(RELATIVE_PATH name ${CMAKE_SOURCE_DIR} ${path})
    set(object ${CMAKE_BINARY_DIR}/msabi/${target}/${name}.obj)
    add_custom_command(OUTPUT ${object}
      COMMAND ${ZUZ_MSABI_CXX} ${ZUZ_MSABI_FLAGS}
              "$<$<BOOL:${includes}>:-I$<JOIN:${includes},;-I>>"
              "$<$<BOOL:${defines}>:-D$<JOIN:${defines},;-D>>"
              -MD -MF ${object}.d -c ${path} -o ${object}
      DEPENDS ${path}
      DEPFILE ${object}.d
      COMMAND_EXPAND_LISTS
      COMMENT "Microsoft ABI: ${name}"
      VERBATIM)
    target_sources(${target} PRIVATE ${object})
  endforeach()
endfunction()
