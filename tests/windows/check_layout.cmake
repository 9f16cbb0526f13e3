# cmake -DCLANG=clang -DARGS="flag|flag|..." -DSOURCE=encoder/encoder_object.cpp -P check_layout.cmake
# The encoder object's layout in Microsoft's ABI as clang builds it for the
# msvc target (its record and vftable dumps), against the framework's
# interface written out below: the slot of every operation in the framework
# table and in the encoder table, and the order and offsets of the members.
cmake_minimum_required(VERSION 3.25)

string(REPLACE "|" ";" args "${ARGS}")
execute_process(
  COMMAND ${CLANG} ${args} -Xclang -fdump-vtable-layouts -Xclang -fdump-record-layouts
          -c ${SOURCE} -o /dev/null
  OUTPUT_VARIABLE dump ERROR_VARIABLE errors RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "clang could not compile ${SOURCE}: ${errors}")
endif()
string(REPLACE ";" "," dump "${dump}")
string(REPLACE "\n" ";" lines "${dump}")

set(failures 0)
macro(fail)
  message(SEND_ERROR ${ARGN})
  math(EXPR failures "${failures} + 1")
endmacro()

# The framework table, slot by slot: the operation and the class whose
# definition fills the slot in the encoder object (its own, or Class_VCOM's).
set(framework_table
  "0|Class_ZUZuveziEnc::~Class_ZUZuveziEnc() [scalar deleting]"
  "1|VssU32 Class_ZUZuveziEnc::Create(const void *)"
  "2|VssU32 Class_ZUZuveziEnc::ResetData()"
  "3|VssU32 Class_ZUZuveziEnc::QueryInterface(VssU32, void **)"
  "4|VssU32 Class_ZUZuveziEnc::AddInterface(VssU32)"
  "5|VssU32 Class_ZUZuveziEnc::DeleteInterface()"
  "6|VssI32 Class_VCOM::AddRef()"
  "7|VssI32 Class_VCOM::Release()"
  "8|VssI32 Class_VCOM::GetRefCount()"
  "9|void *Class_VCOM::DeleteInstance()"
  "10|VssU32 Class_VCOM::GetFourCC()"
  "11|int Class_VCOM::IsCreated()"
  "12|void Class_VCOM::SetCoreData(void *, VssU32, VssU32)"
  "13|VssI32 Class_VCOM::DecRef()"
  "14|VssU32 Class_VCOM::LockObject()"
  "15|VssU32 Class_VCOM::TryLockObject()"
  "16|VssU32 Class_VCOM::UnLockObject()")
# The encoder table, added by Class_VSSEncoder: ProcessData alone.
set(encoder_table "0|VssU32 Class_ZUZuveziEnc::ProcessData()")

# Members: "offset|declaration" within each class's own record.
set(vcom_record
  "0|(Class_VCOM vftable pointer)"
  "4|VssU32 CreatedFlag")
set(encoder_base_record
  "0|(Class_VSSEncoder vftable pointer)"
  "4|(Class_VSSEncoder vbtable pointer)"
  "8|uintptr_t HostValue"
  "12|class Class_VAudioSource * Source"
  "16|class Class_VOutputStream * Output"
  "20|void * Param"
  "24|const void * TrackInfo"
  "28|VssProgressProc ProgressProc"
  "32|uintptr_t ProgressContext"
  "40|class Class_VCOM (virtual base)")
set(encoder_record
  "0|(Class_ZUZuveziEnc vbtable pointer)"
  "4|VssU32 ContainerFlags"
  "12|class Class_VCOM (virtual base)"
  "40|class Class_VSSEncoder (virtual base)")

# The "number|text" entries of one block of the dump: from the line that
# matches `first` to the one that matches `last`, each line that matches
# `entry` (its two groups: the slot or offset, and what stands there).
function(dump_block first last entry out)
  set(inside FALSE)
  set(entries)
  foreach(line IN LISTS lines)
    if(NOT inside AND line MATCHES "${first}")
      set(inside TRUE)
    elseif(inside AND line MATCHES "${last}")
      break()
    elseif(inside AND line MATCHES "${entry}")
      list(APPEND entries "${CMAKE_MATCH_1}|${CMAKE_MATCH_2}")
    endif()
  endforeach()
  set(${out} "${entries}" PARENT_SCOPE)
endfunction()

# A vftable's slots, below its title line, up to the blank line after them.
function(vftable title out)
  string(REGEX REPLACE "([][().*+?^$|\\])" "\\\\\\1" pattern "${title}")
  dump_block("^${pattern}$" "^[ \t]*$" "^ *([0-9]+) \\| (.+)$" entries)
  set(${out} "${entries}" PARENT_SCOPE)
endfunction()

# The record of `class`: its own members, one level in (members of its
# virtual bases, indented deeper, are left out).
function(record class out)
  dump_block("^ +0 \\| class ${class}$" "\\[sizeof=" "^ *([0-9]+) \\|   ([^ ].*)$" entries)
  set(${out} "${entries}" PARENT_SCOPE)
endfunction()

function(expect what expected actual)
  list(FILTER actual EXCLUDE REGEX "vtordisp")
  if(NOT "${expected}" STREQUAL "${actual}")
    string(REPLACE ";" "\n  " e "${expected}")
    string(REPLACE ";" "\n  " a "${actual}")
    message(SEND_ERROR "${what}:\nexpected\n  ${e}\nbut clang lays out\n  ${a}")
    set(failures 1 PARENT_SCOPE)
  endif()
endfunction()

vftable("VFTable for 'Class_VCOM' in 'Class_VSSEncoder' in 'Class_ZUZuveziEnc' (17 entries)." got)
expect("the framework table of Class_ZUZuveziEnc" "${framework_table}" "${got}")
vftable("VFTable for 'Class_VSSEncoder' in 'Class_ZUZuveziEnc' (1 entry)." got)
expect("the encoder table of Class_ZUZuveziEnc" "${encoder_table}" "${got}")
record(Class_VCOM got)
list(SUBLIST got 0 2 got)
expect("Class_VCOM's first members" "${vcom_record}" "${got}")
record(Class_VSSEncoder got)
expect("Class_VSSEncoder's members" "${encoder_base_record}" "${got}")
record(Class_ZUZuveziEnc got)
expect("Class_ZUZuveziEnc's members" "${encoder_record}" "${got}")

if(failures GREATER 0)
  message(FATAL_ERROR "the layout differs from the framework's interface")
endif()
message(STATUS "Class_ZUZuveziEnc: 17 framework slots, 1 encoder slot and the members as declared")
