# cmake -DOBJDUMP=... -DUNDNAME=llvm-undname -DCORE_DLL=QXLibCore.dll -DAF_DLL=QXAFLib.dll
#       -DMODULE=ZuZuvezi.vss [-DSTRIPPED=ON] -P check_exports.cmake
# QXLibCore.dll exports its numbered functions by ordinal only; the module
# imports them by ordinal only and exports its entry points by name. Every
# class at the boundary speaks Microsoft's C++ ABI: no binary names a GCC
# (Itanium) symbol, the module imports the framework's members by their
# Microsoft-decorated names, and its own exports are exactly the list below,
# each member read back by llvm-undname as the class declares it.
cmake_minimum_required(VERSION 3.25)

set(numbered
  1 CoreGetModulePath 3 CoreGetFileNameOffset 18 CoreAlloc 19 CoreFree
  33 CoreAddInterface 34 CoreDeleteInterface 36 CoreGetObjectFourCC
  39 CoreDialogReady 40 CoreDialogDestroyed 64 CoreWideToUtf8 65 CoreDialogCreated)
set(ordinals)
set(names)
list(LENGTH numbered n)
math(EXPR last "${n} - 1")
foreach(i RANGE 0 ${last} 2)
  math(EXPR j "${i} + 1")
  list(GET numbered ${i} ord)
  list(GET numbered ${j} name)
  list(APPEND ordinals ${ord})
  list(APPEND names ${name})
endforeach()

set(failures 0)
macro(fail)
  message(SEND_ERROR ${ARGN})
  math(EXPR failures "${failures} + 1")
endmacro()

function(dump file out)
  execute_process(COMMAND ${OBJDUMP} -p ${file}
    OUTPUT_VARIABLE text RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "objdump -p ${file} failed: ${rc}")
  endif()
  string(REPLACE ";" "," text "${text}")
  string(REPLACE "\n" ";" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Export table: ordinals present (`out_ords`) and names with their ordinals
# (`out_named`, "name=ordinal").
function(read_exports lines out_ords out_named)
  set(base 1)
  set(section "")
  set(ords)
  set(named)
  foreach(line IN LISTS ${lines})
    if(line MATCHES "Export Address Table -- Ordinal Base ([0-9]+)")
      set(base ${CMAKE_MATCH_1})
      set(section eat)
    elseif(line MATCHES "^\\[Ordinal/Name Pointer\\] Table")
      set(section names)
    elseif(line MATCHES "^[ \t]*$")
      set(section "")
    elseif(section STREQUAL "eat" AND line MATCHES "\\+base\\[ *([0-9]+)\\]")
      list(APPEND ords ${CMAKE_MATCH_1})
    elseif(section STREQUAL "names" AND line MATCHES "^[ \t]*\\[ *([0-9]+)\\] ([^ \t]+)")
      # objdump lists the index into the address table: ordinal - base.
      math(EXPR ord "${CMAKE_MATCH_1} + ${base}")
      list(APPEND named "${CMAKE_MATCH_2}=${ord}")
    endif()
  endforeach()
  set(${out_ords} "${ords}" PARENT_SCOPE)
  set(${out_named} "${named}" PARENT_SCOPE)
endfunction()

# Imports from `dll`: ordinals imported without a name, and names imported.
function(read_imports lines dll out_ords out_names)
  set(inside FALSE)
  set(ords)
  set(imported)
  foreach(line IN LISTS ${lines})
    if(line MATCHES "DLL Name: (.+)$")
      string(TOLOWER "${CMAKE_MATCH_1}" this)
      string(TOLOWER "${dll}" want)
      if(this STREQUAL want)
        set(inside TRUE)
      else()
        set(inside FALSE)
      endif()
    elseif(inside AND line MATCHES "^[ \t]*$")
      set(inside FALSE)
    elseif(inside AND line MATCHES "^[ \t]*[0-9a-fA-F]+[ \t]+([0-9]+)[ \t]+<none>")
      list(APPEND ords ${CMAKE_MATCH_1})
    elseif(inside AND line MATCHES "^[ \t]*[0-9a-fA-F]+[ \t]+[0-9]+[ \t]+([^ \t<]+)")
      list(APPEND imported ${CMAKE_MATCH_1})
    endif()
  endforeach()
  set(${out_ords} "${ords}" PARENT_SCOPE)
  set(${out_names} "${imported}" PARENT_SCOPE)
endfunction()

# --- QXLibCore.dll --------------------------------------------------------
dump(${CORE_DLL} core)
read_exports(core core_ords core_named)
foreach(ord IN LISTS ordinals)
  if(NOT ord IN_LIST core_ords)
    fail("QXLibCore.dll does not export ordinal ${ord}")
  endif()
endforeach()
foreach(entry IN LISTS core_named)
  string(REPLACE "=" ";" entry "${entry}")
  list(GET entry 0 name)
  list(GET entry 1 ord)
  if(name IN_LIST names)
    fail("QXLibCore.dll exports ${name} by name (ordinal ${ord})")
  endif()
  if(ord IN_LIST ordinals)
    fail("QXLibCore.dll: numbered ordinal ${ord} carries the name ${name}")
  endif()
endforeach()
foreach(name CoreSetModuleDirectory CoreRegisterObject CoreUnregisterObject
             CoreSetAllocLimit CoreGetDialogCalls CoreSetDialogObserver)
  if(NOT core_named MATCHES "(^|;)${name}=")
    fail("QXLibCore.dll does not export ${name} by name")
  endif()
endforeach()
if(NOT core_named MATCHES "(^|;)\\?\\?2Class_VCOM@@SAPAXI@Z=")
  fail("QXLibCore.dll does not export Class_VCOM's operator new(unsigned int) by its decorated name")
endif()

# --- ZuZuvezi.vss ---------------------------------------------------------
dump(${MODULE} module)
read_imports(module QXLibCore.dll module_ords module_names)
if(NOT module_ords AND NOT module_names)
  fail("ZuZuvezi.vss imports nothing from QXLibCore.dll")
endif()
foreach(ord IN LISTS module_ords)
  if(NOT ord IN_LIST ordinals)
    fail("ZuZuvezi.vss imports unknown ordinal ${ord} from QXLibCore.dll")
  endif()
endforeach()
foreach(name IN LISTS module_names)
  if(name IN_LIST names OR name MATCHES "^_?Core")
    fail("ZuZuvezi.vss imports ${name} from QXLibCore.dll by name")
  elseif(NOT name MATCHES "^\\?")
    fail("ZuZuvezi.vss imports ${name} from QXLibCore.dll, not a Microsoft-decorated member")
  endif()
endforeach()
read_imports(module QXAFLib.dll af_ords af_names)
if(af_ords OR NOT af_names)
  fail("ZuZuvezi.vss must import Class_VSSEncoder's members from QXAFLib.dll by name")
endif()
foreach(name IN LISTS af_names)
  if(NOT name MATCHES "^\\?[^@]+@Class_VSSEncoder@@" AND NOT name MATCHES "^\\?\\?[0-9_][0-9A-Z]?Class_VSSEncoder@@")
    fail("ZuZuvezi.vss imports ${name} from QXAFLib.dll, not a decorated member of Class_VSSEncoder")
  endif()
endforeach()
# Load, settings records, encoder objects and stream tags always need these;
# a module with a settings dialog also reports the dialog's lifecycle.
set(required 1 3 18 19 33 34 36 64)
read_imports(module USER32.dll user32_ords user32_names)
if("CreateDialogParamA" IN_LIST user32_names)
  list(APPEND required 39 40 65)
endif()
foreach(ord IN LISTS required)
  if(NOT ord IN_LIST module_ords)
    fail("ZuZuvezi.vss does not import ordinal ${ord} from QXLibCore.dll")
  endif()
endforeach()

# The module's exports, whole: the class's eleven members as llvm-undname
# reads their decorated names, the tables and the virtual-base destructor a
# dllexport class with virtual bases carries in Microsoft's ABI, and the C
# entry points with their plain names.
set(members
  "public: __thiscall Class_ZUZuveziEnc::Class_ZUZuveziEnc(void)"
  "public: __thiscall Class_ZUZuveziEnc::Class_ZUZuveziEnc(unsigned long)"
  "public: __thiscall Class_ZUZuveziEnc::Class_ZUZuveziEnc(class Class_ZUZuveziEnc const &)"
  "public: class Class_ZUZuveziEnc & __thiscall Class_ZUZuveziEnc::operator=(class Class_ZUZuveziEnc const &)"
  "public: virtual __thiscall Class_ZUZuveziEnc::~Class_ZUZuveziEnc(void)"
  "public: virtual unsigned long __thiscall Class_ZUZuveziEnc::Create(void const *)"
  "public: virtual unsigned long __thiscall Class_ZUZuveziEnc::ResetData(void)"
  "public: virtual unsigned long __thiscall Class_ZUZuveziEnc::QueryInterface(unsigned long, void **)"
  "protected: virtual unsigned long __thiscall Class_ZUZuveziEnc::AddInterface(unsigned long)"
  "protected: virtual unsigned long __thiscall Class_ZUZuveziEnc::DeleteInterface(void)"
  "public: virtual unsigned long __thiscall Class_ZUZuveziEnc::ProcessData(void)")
set(generated
  "const Class_ZUZuveziEnc::`vftable'{for `Class_VCOM'}"
  "const Class_ZUZuveziEnc::`vftable'{for `Class_VSSEncoder'}"
  "const Class_ZUZuveziEnc::`vbtable'{for `Class_ZUZuveziEnc'}"
  "const Class_ZUZuveziEnc::`vbtable'{for `Class_VSSEncoder'}"
  "public: void __thiscall Class_ZUZuveziEnc::`vbase dtor'(void)")
set(plain VSSGetPluginInfo CreateInstance_ZUZuveziEnc CreateInstance_QXRIFFVorbisEnc ZuZuveziModuleVersion
          ZuZuveziSetEncodeThreads)

read_exports(module module_exp_ords module_exp_named)
set(seen_members)
set(seen_generated)
set(seen_plain)
foreach(entry IN LISTS module_exp_named)
  string(REGEX REPLACE "=[0-9]+$" "" name "${entry}")
  if(name MATCHES "^\\?")
    execute_process(COMMAND ${UNDNAME} "${name}" OUTPUT_VARIABLE text RESULT_VARIABLE rc)
    string(REPLACE "\n" ";" text "${text}")
    list(GET text 1 declaration)
    if(declaration IN_LIST members)
      list(APPEND seen_members "${declaration}")
    elseif(declaration IN_LIST generated)
      list(APPEND seen_generated "${declaration}")
    else()
      fail("ZuZuvezi.vss exports ${name} (${declaration}), which is not in the list")
    endif()
  elseif(name IN_LIST plain)
    list(APPEND seen_plain ${name})
  else()
    fail("ZuZuvezi.vss exports ${name}, which is not in the list")
  endif()
endforeach()
foreach(kind members generated plain)
  foreach(want IN LISTS ${kind})
    if(NOT want IN_LIST seen_${kind})
      fail("ZuZuvezi.vss does not export ${want}")
    endif()
  endforeach()
endforeach()

# --- What the binaries need at run time -----------------------------------
# Only the system's DLLs and the host's two framework libraries: the MinGW
# runtime is linked in. Release binaries carry no symbols or debug sections.
set(allowed_dlls kernel32.dll user32.dll gdi32.dll comctl32.dll winmm.dll msvcrt.dll
                 qxlibcore.dll qxaflib.dll)
foreach(binary ${CORE_DLL} ${AF_DLL} ${MODULE})
  get_filename_component(name ${binary} NAME)
  dump(${binary} lines)
  foreach(line IN LISTS lines)
    if(line MATCHES "[ \t\\]]_Z[A-Za-z0-9_]+")
      fail("${name} names a GCC-mangled symbol: ${line}")
    endif()
    if(line MATCHES "DLL Name: (.+)$")
      string(TOLOWER "${CMAKE_MATCH_1}" dll)
      if(NOT dll IN_LIST allowed_dlls)
        fail("${name} needs ${CMAKE_MATCH_1}, which is neither a system DLL nor the host's")
      endif()
    endif()
  endforeach()
  if(STRIPPED)
    execute_process(COMMAND ${OBJDUMP} -f -h ${binary} OUTPUT_VARIABLE headers RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "objdump -f -h ${binary} failed: ${rc}")
    endif()
    if(headers MATCHES "HAS_SYMS" OR headers MATCHES "\\.debug_")
      fail("${name} is not stripped")
    endif()
  endif()
endforeach()

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} export/import check(s) failed")
endif()
list(LENGTH module_ords n_imports)
message(STATUS "QXLibCore.dll: ${n} numbered exports without names; ZuZuvezi.vss: ${n_imports} imports by ordinal")
