# Checks a built PE file with objdump -p: objdump names its file format
# FORMAT (pei-i386 or pei-x86-64); it imports exactly the DLLs of IMPORTS,
# and none of the msvcrt.dll functions that came after Windows 95 and 98
# (the 64-bit time and file-size family, which libstdc++'s file streams bring
# in), so that it starts on every Windows it supports. For a DLL, DEF and
# MODULE given: the export directory names the module MODULE and exports
# exactly what the definition file DEF lists, by plain name (no @N) at the
# ordinals given there (or in the order listed when it gives none).
execute_process(COMMAND ${OBJDUMP} -p ${FILE} OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "objdump failed on ${FILE}")
endif()
set(faults "")

if(NOT dump MATCHES "file format ([^\n]+)\n")
  list(APPEND faults "no file format")
elseif(NOT CMAKE_MATCH_1 STREQUAL FORMAT)
  list(APPEND faults "file format ${CMAKE_MATCH_1}, wanted ${FORMAT}")
endif()

set(count 0)
if(DEF)
  # The module name and the ordinal base.
  if(NOT dump MATCHES "\nName[ \t]+[0-9a-f]+ ([^\n]+)\n")
    list(APPEND faults "no export directory")
  elseif(NOT CMAKE_MATCH_1 STREQUAL MODULE)
    list(APPEND faults "export directory names the module '${CMAKE_MATCH_1}'")
  endif()
  if(NOT dump MATCHES "\nOrdinal Base[ \t]+1\n")
    list(APPEND faults "ordinal base is not 1")
  endif()

  # Wanted: "ordinal name" for each line of the definition file.
  file(STRINGS ${DEF} lines)
  set(wanted "")
  set(next 1)
  set(in_exports FALSE)
  foreach(line IN LISTS lines)
    if(line MATCHES "^EXPORTS")
      set(in_exports TRUE)
    elseif(in_exports AND line MATCHES "^[ \t]+([A-Za-z_][A-Za-z0-9_]*)(@[0-9]+)?([ \t]+@([0-9]+))?")
      if(CMAKE_MATCH_4)
        set(next ${CMAKE_MATCH_4})
      endif()
      list(APPEND wanted "${next} ${CMAKE_MATCH_1}")
      math(EXPR next "${next} + 1")
    endif()
  endforeach()

  # Found: the name table ("[ index] name", ordinal = index + base) and the
  # number of entries of the address table.
  set(found "")
  if(dump MATCHES "\\[Ordinal/Name Pointer\\] Table\n(([ \t]+\\[ *[0-9]+\\] [^\n]+\n)*)")
    string(REGEX MATCHALL "\\[ *[0-9]+\\] [^\n]+" entries "${CMAKE_MATCH_1}")
    foreach(e IN LISTS entries)
      string(REGEX MATCH "\\[ *([0-9]+)\\] (.+)" _ "${e}")
      math(EXPR ordinal "${CMAKE_MATCH_1} + 1")
      list(APPEND found "${ordinal} ${CMAKE_MATCH_2}")
    endforeach()
  endif()
  list(SORT wanted)
  list(SORT found)
  if(NOT found STREQUAL wanted)
    list(APPEND faults "exports differ: found [${found}], wanted [${wanted}]")
  endif()
  list(LENGTH wanted count)
  string(REGEX MATCHALL "\\+base\\[ *[0-9]+\\] [0-9a-f]+ Export RVA" addresses "${dump}")
  list(LENGTH addresses address_count)
  if(NOT address_count EQUAL count)
    list(APPEND faults "${address_count} exported addresses for ${count} names")
  endif()
endif()

# Imports.
string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${dump}")
list(TRANSFORM imports REPLACE "DLL Name: " "")
list(SORT imports)
set(allowed ${IMPORTS})
list(SORT allowed)
if(NOT imports STREQUAL allowed)
  list(APPEND faults "imports [${imports}], wanted [${allowed}]")
endif()
string(REGEX MATCHALL
  "\n[ \t]+[0-9a-f]+[ \t]+[0-9]+[ \t]+_(fstat|stat|wstat|time|localtime|gmtime|mktime|ctime|futime|utime|fseeki|ftelli)64\n"
  newer "${dump}")
if(newer)
  string(REGEX REPLACE "[ \t\n]+[0-9a-f]+[ \t]+[0-9]+[ \t]+" " " newer "${newer}")
  list(APPEND faults "imports functions Windows 95 and 98 lack:${newer}")
endif()

if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "${FILE}:\n  ${text}")
endif()
if(DEF)
  message(STATUS "${FILE}: ${count} exports by name and ordinal; imports ${imports}")
else()
  message(STATUS "${FILE}: imports ${imports}")
endif()
