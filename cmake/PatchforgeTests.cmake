# One test executable per test folder, linked with the library of the source
# folder it mirrors (tests/core -> pf_core, tests/platform/mfc -> pf_platform_mfc).
function(pf_folder_tests folder library)
  file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/${folder}/*.cpp)
  if(NOT sources)
    return()
  endif()
  string(REPLACE "/" "_" name "${folder}")
  add_executable(test_${name} ${sources} ${PROJECT_SOURCE_DIR}/tests/support/TestMain.cpp)
  target_include_directories(test_${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(test_${name} PRIVATE ${library} pf_test_support GTest::gtest GTest::gmock)
  gtest_discover_tests(test_${name}
    DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}/tests
    PROPERTIES ENVIRONMENT "PF_TEST_FIXTURES=${PROJECT_SOURCE_DIR}/tests/fixtures;PF_TEST_TMP=${CMAKE_BINARY_DIR}/test-tmp")
endfunction()

# Shared test helpers (tests/support): the environment that isolates the
# settings store and the message service for every suite, golden images; and
# the main every suite but the display suite runs (TestMain.cpp).
file(GLOB pf_support_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/support/*.cpp)
list(FILTER pf_support_sources EXCLUDE REGEX "/TestMain\\.cpp$")
add_library(pf_test_support STATIC ${pf_support_sources})
target_include_directories(pf_test_support PUBLIC ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(pf_test_support PUBLIC pf_platform GTest::gtest)

pf_folder_tests(platform/mfc     pf_platform_mfc)
pf_folder_tests(platform/win32   pf_platform_win32)
pf_folder_tests(platform/lowmem  pf_platform_lowmem)
pf_folder_tests(platform/gdiplus pf_platform_gdiplus)
pf_folder_tests(platform/window  pf_platform_window)

# The window layer on a real display: every test starts its own Xvfb server
# (tests/platform/window/xvfb), so this suite runs in its own executable under
# the ctest label xvfb, with a main that can also act as a child process.
file(GLOB pf_xvfb_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/platform/window/xvfb/*.cpp)
if(pf_xvfb_sources)
  add_executable(test_platform_window_xvfb ${pf_xvfb_sources})
  target_include_directories(test_platform_window_xvfb PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(test_platform_window_xvfb PRIVATE pf_platform_window pf_test_support GTest::gtest)
  gtest_discover_tests(test_platform_window_xvfb
    DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}/tests
    PROPERTIES LABELS xvfb
               ENVIRONMENT "PF_TEST_FIXTURES=${PROJECT_SOURCE_DIR}/tests/fixtures;PF_TEST_TMP=${CMAKE_BINARY_DIR}/test-tmp")
endif()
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
