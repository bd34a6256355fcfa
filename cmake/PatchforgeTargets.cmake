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
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${target} PUBLIC ${ARG_DEPS} ${ARG_PKG})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${target} INTERFACE ${ARG_DEPS} ${ARG_PKG})
  endif()
  pf_pic_variant(${target} "${sources}" DEPS ${ARG_DEPS} PKG ${ARG_PKG})
endfunction()

# The plug-in run time is a shared object, which on x86-64 cannot take the
# position-dependent objects of the programs: each library has a
# position-independent twin, <target>_pic, built from the same sources only
# when something that needs it (the plug-in) is built. Its dependencies on
# other libraries of the tree are their twins.
function(pf_pic_variant target sources)
  if(NOT PF_BUILD_PLUGIN_RUNTIME)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "DEPS;PKG" ${ARGN})
  set(deps "")
  foreach(dep IN LISTS ARG_DEPS)
    if(dep MATCHES "^pf_")
      list(APPEND deps ${dep}_pic)
    else()
      list(APPEND deps ${dep})
    endif()
  endforeach()
  if(sources)
    add_library(${target}_pic STATIC EXCLUDE_FROM_ALL ${sources})
    set_target_properties(${target}_pic PROPERTIES POSITION_INDEPENDENT_CODE ON)
    target_include_directories(${target}_pic PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${target}_pic PUBLIC ${deps} ${ARG_PKG})
  else()
    add_library(${target}_pic INTERFACE)
    target_include_directories(${target}_pic INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${target}_pic INTERFACE ${deps} ${ARG_PKG})
  endif()
endfunction()
