# cmake -DOUTPUT=binary-sizes.txt "-DFILES=a.dll;b.dll" -P BinarySizes.cmake
# Writes one line per file, "NAME SIZE" with the size in bytes, so that the
# sizes of the built binaries are read from the build, never retyped.
cmake_minimum_required(VERSION 3.25)

set(text "")
foreach(path IN LISTS FILES)
  get_filename_component(name ${path} NAME)
  file(SIZE ${path} size)
  string(APPEND text "${name} ${size}\n")
endforeach()
file(WRITE ${OUTPUT} "${text}")
