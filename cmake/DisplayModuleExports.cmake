# cmake -DNM=<nm> -DMODULE=<module.so> -DOUTPUT=<list> -P DisplayModuleExports.cmake
#
# Writes the list of the symbols the display module takes from the program
# (its undefined dynamic symbols, less the versioned ones of the system
# libraries) in the form of ld's --export-dynamic-symbol-list, so that the
# programs export exactly what the module calls, and nothing more.
execute_process(COMMAND ${NM} -D --undefined-only -P ${MODULE}
                OUTPUT_VARIABLE symbols RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cannot list the symbols of ${MODULE}")
endif()
string(REPLACE "\n" ";" lines "${symbols}")
set(list "{\n")
foreach(line IN LISTS lines)
  string(REGEX MATCH "^[^ ]+" name "${line}")
  if(name AND NOT name MATCHES "@")
    string(APPEND list "  ${name};\n")
  endif()
endforeach()
string(APPEND list "};\n")
file(WRITE ${OUTPUT}.new "${list}")
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.new)
