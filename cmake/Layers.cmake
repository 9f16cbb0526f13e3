# Include trees that make the layering a compile-time rule. Sources include
# headers by folder ("encoder/pcm_readers.h"), so the source root cannot be an
# include directory: it would make every header reachable from everywhere.
# Instead each layer gets two trees of links in the build folder:
#   private: its whole folder, for the layer's own sources;
#   public:  only the headers it offers, for the targets that link it.
# A header of a layer that a target does not link, or a private header of a
# layer below, is then not found, and the include fails to compile.

set(ZUZ_LAYER_ROOT ${CMAKE_BINARY_DIR}/layers)

# zuz_layer(<target> FOLDERS <folder>... [PUBLIC_HEADERS <folder/header>...])
function(zuz_layer target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "FOLDERS;PUBLIC_HEADERS")
  set(root ${ZUZ_LAYER_ROOT}/${target})
  file(REMOVE_RECURSE ${root})
  get_target_property(type ${target} TYPE)

  if(arg_PUBLIC_HEADERS)
    foreach(header IN LISTS arg_PUBLIC_HEADERS)
      if(NOT EXISTS ${CMAKE_SOURCE_DIR}/${header})
        message(FATAL_ERROR "zuz_layer(${target}): no header ${header}")
      endif()
      get_filename_component(dir ${root}/public/${header} DIRECTORY)
      file(MAKE_DIRECTORY ${dir})
      file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${header} ${root}/public/${header} SYMBOLIC)
    endforeach()
    if(type STREQUAL "INTERFACE_LIBRARY")
      target_include_directories(${target} INTERFACE ${root}/public)
    else()
      target_include_directories(${target} PUBLIC ${root}/public)
    endif()
  endif()

  if(arg_FOLDERS)
    foreach(folder IN LISTS arg_FOLDERS)
      get_filename_component(dir ${root}/private/${folder} DIRECTORY)
      file(MAKE_DIRECTORY ${dir})
      file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder} ${root}/private/${folder} SYMBOLIC)
    endforeach()
    target_include_directories(${target} PRIVATE ${root}/private)
  endif()
endfunction()
