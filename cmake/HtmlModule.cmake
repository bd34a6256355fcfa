# The HTML dialog's web view (src/platform/html/webkit) is a module of its
# own, libpf_html_webkit.so, which the HTML library loads when the first page
# shows on a display: WebKit (about 90 MB with what only it needs) is never
# loaded by a program that shows no HTML dialog there. Like the display
# module its bytes are part of the library that loads it (HtmlModuleBytes.S),
# so every program stays one file. It runs on the display module's GTK and
# calls nothing of the program, which the link checks.
set(pf_html_module ${pf_display_module_dir}/libpf_html_webkit.so)

add_library(pf_html_webkit MODULE ${PROJECT_SOURCE_DIR}/src/platform/html/webkit/WebKitPage.cpp)
set_target_properties(pf_html_webkit PROPERTIES
  LIBRARY_OUTPUT_DIRECTORY ${pf_display_module_dir}
  POSITION_INDEPENDENT_CODE ON
  CXX_VISIBILITY_PRESET hidden)
target_include_directories(pf_html_webkit PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(pf_html_webkit PRIVATE PkgConfig::WEBKIT)
# The sanitizer runtimes are the program's: a sanitized module leaves them
# undefined.
if(NOT PF_SANITIZE AND NOT PF_TSAN)
  target_link_options(pf_html_webkit PRIVATE LINKER:--no-undefined)
endif()

set(pf_module_stem html_module)
set(pf_module_file ${pf_html_module})
configure_file(${PROJECT_SOURCE_DIR}/cmake/EmbeddedModuleBytes.S.in
               ${CMAKE_BINARY_DIR}/generated/HtmlModuleBytes.S @ONLY)
target_sources(pf_platform_html PRIVATE ${CMAKE_BINARY_DIR}/generated/HtmlModuleBytes.S)
set_source_files_properties(${CMAKE_BINARY_DIR}/generated/HtmlModuleBytes.S
  PROPERTIES OBJECT_DEPENDS ${pf_html_module})
add_dependencies(pf_platform_html pf_html_webkit)
