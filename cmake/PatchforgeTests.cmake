# One test executable per test folder, linked with the library of the source
# folder it mirrors (tests/core -> pf_core, tests/platform/mfc -> pf_platform_mfc).
# TIMEOUT (seconds) bounds each test of folders whose tests run generated
# code, so that code that never returns fails the test instead of hanging it.
function(pf_folder_tests folder library)
  cmake_parse_arguments(ARG "" "TIMEOUT" "" ${ARGN})
  set(limit "")
  if(ARG_TIMEOUT)
    set(limit TIMEOUT ${ARG_TIMEOUT})
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/${folder}/*.cpp)
  if(NOT sources)
    return()
  endif()
  string(REPLACE "/" "_" name "${folder}")
  add_executable(test_${name} ${sources})
  target_include_directories(test_${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(test_${name} PRIVATE ${library} pf_test_support GTest::gtest GTest::gmock)
  gtest_discover_tests(test_${name}
    DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}/tests
    PROPERTIES ${limit}
               ENVIRONMENT "PF_TEST_FIXTURES=${PROJECT_SOURCE_DIR}/tests/fixtures;PF_TEST_TMP=${CMAKE_BINARY_DIR}/test-tmp")
endfunction()

# Shared test helpers (tests/support): a main that isolates the settings
# store and the message service for every suite.
file(GLOB pf_support_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/support/*.cpp)
list(FILTER pf_support_sources EXCLUDE REGEX "/EngineDoubles\\.cpp$")
add_library(pf_test_support STATIC ${pf_support_sources})
target_include_directories(pf_test_support PUBLIC ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(pf_test_support PUBLIC pf_platform GTest::gtest)

# The doubles of the engine's neighbours and hosts, for the suites of the
# engine and of the folders above it.
add_library(pf_test_engine_doubles STATIC ${PROJECT_SOURCE_DIR}/tests/support/EngineDoubles.cpp)
target_link_libraries(pf_test_engine_doubles PUBLIC pf_test_support pf_exe)

pf_folder_tests(platform/mfc     pf_platform_mfc)
pf_folder_tests(platform/win32   pf_platform_win32)
pf_folder_tests(platform/lowmem  pf_platform_lowmem)
pf_folder_tests(platform/gdiplus pf_platform_gdiplus)
pf_folder_tests(platform/window  pf_platform_window)
# The MIDI kit's tests send CMidiShortMessage objects through it.
pf_folder_tests(platform/midi    "pf_platform_midi;pf_core")
pf_folder_tests(core    pf_core)
pf_folder_tests(symbols pf_symbols)
pf_folder_tests(codegen pf_codegen TIMEOUT 60)
pf_folder_tests(exe     pf_exe)
pf_folder_tests(components/io   pf_components_io)
pf_folder_tests(components/dsp  pf_components_dsp TIMEOUT 60)
pf_folder_tests(components/gui  pf_components_gui)
pf_folder_tests(components/data pf_components_data)
pf_folder_tests(editor  pf_editor)

# A small program that reads the package at the end of its own file: the
# package tests append packages to copies of it and run them. The fuzz entry
# functions run in the exe suite over a bounded set of mutated inputs.
add_executable(pf_package_probe ${PROJECT_SOURCE_DIR}/tests/exe/probe/PackageProbe.cpp)
target_link_libraries(pf_package_probe PRIVATE pf_exe)
if(TARGET test_exe)
  target_link_libraries(test_exe PRIVATE pf_test_engine_doubles)
  add_dependencies(test_exe pf_package_probe pf_append_package)
  target_compile_definitions(test_exe PRIVATE PF_PACKAGE_PROBE="$<TARGET_FILE:pf_package_probe>"
                                              PF_APPEND_PACKAGE="$<TARGET_FILE:pf_append_package>")
  target_sources(test_exe PRIVATE
    ${PROJECT_SOURCE_DIR}/fuzz/FuzzSeeds.cpp
    ${PROJECT_SOURCE_DIR}/fuzz/PackageReaderFuzz.cpp
    ${PROJECT_SOURCE_DIR}/fuzz/SchematicArchiveFuzz.cpp)
  target_include_directories(test_exe PRIVATE ${PROJECT_SOURCE_DIR}/fuzz)
endif()
