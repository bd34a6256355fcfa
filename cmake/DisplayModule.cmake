# The window layer's display back end (src/platform/window/gtk) is a module
# of its own, libpf_window_gtk.so, which the layer loads when it first opens
# a display: a program that runs without one (a headless run, a render)
# never loads GTK, GDK and the libraries only they need. The module's bytes
# are part of the window layer (DisplayModuleBytes.S), so every program stays
# one file; the module calls the layer in the program, so every program that
# links the layer exports what the module calls, and only that.
set(pf_display_module_dir ${CMAKE_BINARY_DIR}/modules)
set(pf_display_module ${pf_display_module_dir}/libpf_window_gtk.so)
set(pf_display_module_exports ${pf_display_module_dir}/pf_window_gtk.exports)

add_library(pf_window_gtk MODULE
  ${PROJECT_SOURCE_DIR}/src/platform/window/gtk/GtkBackend.cpp
  ${PROJECT_SOURCE_DIR}/src/platform/window/gtk/GtkNativeId.cpp)
set_target_properties(pf_window_gtk PROPERTIES
  LIBRARY_OUTPUT_DIRECTORY ${pf_display_module_dir}
  POSITION_INDEPENDENT_CODE ON
  CXX_VISIBILITY_PRESET hidden)
target_include_directories(pf_window_gtk PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(pf_window_gtk PRIVATE PkgConfig::GTK)
add_custom_command(TARGET pf_window_gtk POST_BUILD
  COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DMODULE=$<TARGET_FILE:pf_window_gtk>
          -DOUTPUT=${pf_display_module_exports} -P ${PROJECT_SOURCE_DIR}/cmake/DisplayModuleExports.cmake
  BYPRODUCTS ${pf_display_module_exports}
  VERBATIM)

set(pf_module_stem display_module)
set(pf_module_file ${pf_display_module})
configure_file(${PROJECT_SOURCE_DIR}/cmake/EmbeddedModuleBytes.S.in
               ${CMAKE_BINARY_DIR}/generated/DisplayModuleBytes.S @ONLY)
target_sources(pf_platform_window PRIVATE ${CMAKE_BINARY_DIR}/generated/DisplayModuleBytes.S)
set_source_files_properties(${CMAKE_BINARY_DIR}/generated/DisplayModuleBytes.S
  PROPERTIES OBJECT_DEPENDS ${pf_display_module})
add_dependencies(pf_platform_window pf_window_gtk)
target_link_options(pf_platform_window INTERFACE "LINKER:--export-dynamic-symbol-list=${pf_display_module_exports}")
