# One test executable per test folder, linked with the library of the source
# folder it mirrors (tests/core -> pf_core, tests/platform/mfc -> pf_platform_mfc).
# Suites whose name ends in "LargeInput" feed inputs far beyond what the
# program makes (to show that reading them takes linear time and bounded
# memory); they run under a 30 s limit, so a reader that turns quadratic
# fails instead of only slowing the suite down.
function(pf_folder_tests folder library)
  file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/${folder}/*.cpp)
  if(NOT sources)
    return()
  endif()
  string(REPLACE "/" "_" name "${folder}")
  add_executable(test_${name} ${sources})
  target_include_directories(test_${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(test_${name} PRIVATE ${library} pf_test_support GTest::gtest GTest::gmock)
  set(environment "PF_TEST_FIXTURES=${PROJECT_SOURCE_DIR}/tests/fixtures;PF_TEST_TMP=${CMAKE_BINARY_DIR}/test-tmp")
  gtest_discover_tests(test_${name}
    DISCOVERY_MODE PRE_TEST
    TEST_FILTER "-*LargeInput.*"
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}/tests
    PROPERTIES ENVIRONMENT "${environment}")
  gtest_discover_tests(test_${name}
    DISCOVERY_MODE PRE_TEST
    TEST_FILTER "*LargeInput.*"
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}/tests
    PROPERTIES ENVIRONMENT "${environment}" TIMEOUT 30)
endfunction()

# Shared test helpers (tests/support): a main that isolates the settings
# store and the message service for every suite.
file(GLOB pf_support_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/support/*.cpp)
add_library(pf_test_support STATIC ${pf_support_sources})
target_include_directories(pf_test_support PUBLIC ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(pf_test_support PUBLIC pf_platform GTest::gtest)

pf_folder_tests(platform/mfc     pf_platform_mfc)
pf_folder_tests(platform/win32   pf_platform_win32)
pf_folder_tests(platform/lowmem  pf_platform_lowmem)
pf_folder_tests(platform/gdiplus pf_platform_gdiplus)
pf_folder_tests(platform/window  pf_platform_window)
pf_folder_tests(core    pf_core)
pf_folder_tests(symbols pf_symbols)
pf_folder_tests(codegen pf_codegen)
pf_folder_tests(exe     pf_exe)
pf_folder_tests(components/io   pf_components_io)
pf_folder_tests(components/dsp  pf_components_dsp)
pf_folder_tests(components/gui  pf_components_gui)
pf_folder_tests(components/data pf_components_data)
pf_folder_tests(editor  pf_editor)

# A small program that reads the package at the end of its own file: the
# package tests append packages to copies of it and run them. The fuzz entry
# functions run in the exe suite over a bounded set of mutated inputs.
add_executable(pf_package_probe ${PROJECT_SOURCE_DIR}/tests/exe/probe/PackageProbe.cpp)
target_link_libraries(pf_package_probe PRIVATE pf_exe)
if(TARGET test_exe)
  add_dependencies(test_exe pf_package_probe pf_append_package)
  target_compile_definitions(test_exe PRIVATE PF_PACKAGE_PROBE="$<TARGET_FILE:pf_package_probe>"
                                              PF_APPEND_PACKAGE="$<TARGET_FILE:pf_append_package>")
  target_sources(test_exe PRIVATE
    ${PROJECT_SOURCE_DIR}/fuzz/FuzzSeeds.cpp
    ${PROJECT_SOURCE_DIR}/fuzz/PackageReaderFuzz.cpp
    ${PROJECT_SOURCE_DIR}/fuzz/SchematicArchiveFuzz.cpp)
  target_include_directories(test_exe PRIVATE ${PROJECT_SOURCE_DIR}/fuzz)
endif()
