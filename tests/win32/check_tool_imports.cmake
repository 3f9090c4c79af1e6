# Checks with objdump -p that tolvdmi.exe (FILE) imports only from the DLLs of
# IMPORTS, and none of the msvcrt.dll functions that came after Windows 95
# and 98 (the 64-bit time and file-size family, which libstdc++'s file
# streams bring in): the tool must start on every system it reads.
execute_process(COMMAND ${OBJDUMP} -p ${FILE} OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "objdump failed on ${FILE}")
endif()
set(faults "")
string(REGEX MATCHALL "DLL Name: [^\n]+" dlls "${dump}")
list(TRANSFORM dlls REPLACE "DLL Name: " "")
list(SORT dlls)
set(allowed ${IMPORTS})
list(SORT allowed)
if(NOT dlls STREQUAL allowed)
  list(APPEND faults "imports [${dlls}], wanted [${allowed}]")
endif()
string(REGEX MATCHALL "\n[ \t]+[0-9a-f]+[ \t]+[0-9]+[ \t]+_(fstat|stat|wstat|time|localtime|gmtime|mktime|ctime|futime|utime|fseeki|ftelli)64\n"
       newer "${dump}")
if(newer)
  string(REGEX REPLACE "[ \t\n]+[0-9a-f]+[ \t]+[0-9]+[ \t]+" " " newer "${newer}")
  list(APPEND faults "imports functions Windows 95 and 98 lack:${newer}")
endif()
if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "${FILE}:\n  ${text}")
endif()
message(STATUS "${FILE}: imports ${dlls}, nothing newer than Windows 95")
