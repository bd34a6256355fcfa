# One static library per source folder. Sources are globbed so that adding a
# class pair needs no edit here; a folder with no sources yet becomes an
# interface library so that the dependency graph stays whole. ROOMS names
# sub-folders whose sources belong to the same library: rooms that call one
# another both ways, kept apart for the reader only.
function(pf_folder_library target folder)
  cmake_parse_arguments(ARG "" "" "DEPS;PKG;ROOMS" ${ARGN})
  set(patterns "")
  foreach(dir IN ITEMS ${folder} LISTS ARG_ROOMS)
    if(NOT dir STREQUAL folder)
      set(dir ${folder}/${dir})
    endif()
    list(APPEND patterns ${PROJECT_SOURCE_DIR}/${dir}/*.cpp ${PROJECT_SOURCE_DIR}/${dir}/*.c
         ${PROJECT_SOURCE_DIR}/${dir}/*.S)
  endforeach()
  file(GLOB sources CONFIGURE_DEPENDS ${patterns})
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  if(sources)
    add_library(${target} STATIC ${sources})
    # Position independent, so that the plug-in run time (a shared object)
    # links these very objects: the program and the plug-in share one build.
    set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${target} PUBLIC ${ARG_DEPS} ${ARG_PKG})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${target} INTERFACE ${ARG_DEPS} ${ARG_PKG})
  endif()
endfunction()
