# What the tests check is the libraries' code and the code they generate,
# built as the program builds them; the test programs' own code is mostly
# set-up and comparisons, and compiles faster at a lower level. Only the
# optimised builds are lowered: the sanitizer trees' debug builds stay as
# they are.
set(PF_TEST_OPTIMISATION -O1 CACHE STRING "Optimisation level of the test programs' own sources in optimised builds")
function(pf_test_optimisation target)
  target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo,Release>:${PF_TEST_OPTIMISATION}>)
endfunction()

# CI compiles the test programs in unity batches too (PF_UNITY_BUILD), with a
# batch size of their own. 16 measured best on two cores for the largest
# programs (test_exe, test_components_dsp, test_editor from nothing): 175
# CPU-seconds and 96 s against 256 and 138 s for batches of 8, and 706 and
# 376 s file by file.
set(PF_TEST_UNITY_BATCH_SIZE 16 CACHE STRING "Sources per batch of the test programs' unity build")
set(pf_unity_batch_size ${CMAKE_UNITY_BUILD_BATCH_SIZE})
set(CMAKE_UNITY_BUILD_BATCH_SIZE ${PF_TEST_UNITY_BATCH_SIZE})

# One test executable per test folder, linked with the library of the source
# folder it mirrors (tests/symbols -> pf_symbols, tests/platform/mfc -> pf_platform_mfc).
# SERIAL <filter> <lock>: the tests the gtest filter names hold the ctest
# resource lock, so they never run at the same time as each other.
# TIMEOUT (seconds) bounds each test of folders whose tests run generated
# code, so that code that never returns fails the test instead of hanging it.
# BOUNDED <filter> <seconds>: the tests the gtest filter names run under that
# limit instead (inputs built to make a reader loop, recurse or backtrack
# without end; work that the debug sanitizer trees make slow).
# Suites whose name ends in "LargeInput" feed inputs far beyond what the
# program makes (to show that reading them takes linear time and bounded
# memory); they run under a 30 s limit, so a reader that turns quadratic
# fails instead of only slowing the suite down, and alone, so that the limit
# measures them and not the tests running beside them. The sanitizer trees
# are debug builds that record a full stack for every allocation, several
# times slower, so there the limit is 180 s.
set(pf_large_input_limit 30)
if(PF_SANITIZE OR PF_TSAN)
  set(pf_large_input_limit 180)
endif()
function(pf_folder_tests folder library)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SERIAL;BOUNDED" ${ARGN})
  set(limit "")
  if(ARG_TIMEOUT)
    set(limit TIMEOUT ${ARG_TIMEOUT})
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/${folder}/*.cpp)
  if(NOT sources)
    return()
  endif()
  string(REPLACE "/" "_" name "${folder}")
  add_executable(test_${name} ${sources} ${PROJECT_SOURCE_DIR}/tests/support/TestMain.cpp)
  pf_test_optimisation(test_${name})
  target_include_directories(test_${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(test_${name} PRIVATE ${library} pf_test_support GTest::gtest GTest::gmock)
  # One variable per property: the properties are passed on as one list of
  # names and values, in which a ";" inside a value would split it.
  set(environment ENVIRONMENT "PF_TEST_FIXTURES=${PROJECT_SOURCE_DIR}/tests/fixtures"
                  ENVIRONMENT_MODIFICATION "PF_TEST_TMP=set:${CMAKE_BINARY_DIR}/test-tmp")
  set(others "-*LargeInput.*")
  if(ARG_SERIAL)
    list(GET ARG_SERIAL 0 filter)
    list(GET ARG_SERIAL 1 lock)
    set(others "-${filter}:*LargeInput.*")
    gtest_discover_tests(test_${name}
      DISCOVERY_MODE PRE_TEST
      TEST_FILTER "${filter}"
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}/tests
      PROPERTIES ${limit} ${environment} RESOURCE_LOCK ${lock})
  endif()
  if(ARG_BOUNDED)
    list(GET ARG_BOUNDED 0 bounded)
    list(GET ARG_BOUNDED 1 seconds)
    string(APPEND others ":${bounded}")
    gtest_discover_tests(test_${name}
      DISCOVERY_MODE PRE_TEST
      TEST_FILTER "${bounded}"
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}/tests
      PROPERTIES ${environment} TIMEOUT ${seconds})
  endif()
  gtest_discover_tests(test_${name}
    DISCOVERY_MODE PRE_TEST
    TEST_FILTER "${others}"
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}/tests
    PROPERTIES ${limit} ${environment})
  gtest_discover_tests(test_${name}
    DISCOVERY_MODE PRE_TEST
    TEST_FILTER "*LargeInput.*"
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}/tests
    PROPERTIES ${environment} TIMEOUT ${pf_large_input_limit} RUN_SERIAL TRUE)
endfunction()

# Shared test helpers (tests/support): the environment that isolates the
# settings store and the message service for every suite, golden images; and
# the main every suite but the display suite runs (TestMain.cpp).
file(GLOB pf_support_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/support/*.cpp)
list(FILTER pf_support_sources EXCLUDE REGEX "/EngineDoubles\\.cpp$")
list(FILTER pf_support_sources EXCLUDE REGEX "/TestMain\\.cpp$")
list(FILTER pf_support_sources EXCLUDE REGEX "/SyncRecorder\\.cpp$")
add_library(pf_test_support STATIC ${pf_support_sources})
target_include_directories(pf_test_support PUBLIC ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(pf_test_support PUBLIC pf_platform GTest::gtest)
pf_test_optimisation(pf_test_support)

# The recorder of syncs and renames defines the C library's fsync,
# fdatasync and rename in the test programs that link it: only the suites
# of the rooms that replace files do.
add_library(pf_test_sync_recorder STATIC ${PROJECT_SOURCE_DIR}/tests/support/SyncRecorder.cpp)
target_link_libraries(pf_test_sync_recorder PUBLIC pf_test_support ${CMAKE_DL_LIBS})
pf_test_optimisation(pf_test_sync_recorder)

# The doubles of the engine's neighbours and hosts, for the suites of the
# engine and of the folders above it.
add_library(pf_test_engine_doubles STATIC ${PROJECT_SOURCE_DIR}/tests/support/EngineDoubles.cpp)
target_link_libraries(pf_test_engine_doubles PUBLIC pf_test_support pf_shell pf_export)
pf_test_optimisation(pf_test_engine_doubles)

# The test plug-ins: shared objects built against our own interface
# declarations alone, all in one folder that the tests use as their plug-in
# folder.
set(PF_TEST_PLUGINS ${CMAKE_BINARY_DIR}/test-plugins)
add_custom_target(pf_test_plugins)
foreach(plugin gain:GainPlugin synth:SynthPlugin nomain:NoMainPlugin badmagic:BadMagicPlugin
               nullmain:NullMainPlugin built:BuiltPlugin)
  string(REPLACE ":" ";" parts ${plugin})
  list(GET parts 0 stem)
  list(GET parts 1 source)
  add_library(pf-test-${stem} MODULE ${PROJECT_SOURCE_DIR}/tests/plugins/${source}.cpp)
  target_include_directories(pf-test-${stem} PRIVATE ${PROJECT_SOURCE_DIR}/src)
  set_target_properties(pf-test-${stem} PROPERTIES PREFIX "" POSITION_INDEPENDENT_CODE ON
                        LIBRARY_OUTPUT_DIRECTORY ${PF_TEST_PLUGINS})
  add_dependencies(pf_test_plugins pf-test-${stem})
endforeach()
# The gain plug-in's editor is an Xlib window.
find_package(X11 REQUIRED)
target_link_libraries(pf-test-gain PRIVATE X11::X11)

pf_folder_tests(platform/mfc     "pf_platform_mfc;pf_test_sync_recorder")
pf_folder_tests(platform/win32   "pf_platform_win32;pf_test_sync_recorder")
pf_folder_tests(platform/lowmem  pf_platform_lowmem)
# The codec tests write a TIFF of a layout the program never writes.
pf_folder_tests(platform/gdiplus "pf_platform_gdiplus;PkgConfig::TIFF")
pf_folder_tests(platform/window  pf_platform_window)
# The MIDI kit's tests send CMidiShortMessage objects through it.
pf_folder_tests(platform/midi    "pf_platform_midi;pf_core_graph")
pf_folder_tests(platform/vst     pf_platform_vst)
pf_folder_tests(platform/odbc    pf_platform_odbc)
pf_folder_tests(platform/textedit pf_platform_textedit)
pf_folder_tests(platform/html    pf_platform_html)
add_dependencies(test_platform_vst pf_test_plugins)
target_compile_definitions(test_platform_vst PRIVATE PF_TEST_PLUGINS="${PF_TEST_PLUGINS}")
# JACK allows a few servers per machine and they share one metadata store:
# the tests that start their own jackd run one at a time (and one at a time
# with those of other runs on the machine: tests/platform/audio/JackTestServer.h).
pf_folder_tests(platform/audio   "pf_platform_audio;pf_test_sync_recorder" SERIAL "*Jack*" jackd)

# The window layer on a real display: every test starts its own Xvfb server
# (tests/platform/window/xvfb), so this suite runs in its own executable under
# the ctest label xvfb, with a main that can also act as a child process.
file(GLOB pf_xvfb_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/platform/window/xvfb/*.cpp)
if(pf_xvfb_sources)
  add_executable(test_platform_window_xvfb ${pf_xvfb_sources})
  pf_test_optimisation(test_platform_window_xvfb)
  target_include_directories(test_platform_window_xvfb PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(test_platform_window_xvfb PRIVATE pf_platform_window pf_test_support GTest::gtest)
  gtest_discover_tests(test_platform_window_xvfb
    DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}/tests
    PROPERTIES LABELS xvfb
               ENVIRONMENT "PF_TEST_FIXTURES=${PROJECT_SOURCE_DIR}/tests/fixtures"
               ENVIRONMENT_MODIFICATION "PF_TEST_TMP=set:${CMAKE_BINARY_DIR}/test-tmp")
endif()
# Suites that run in executables of their own, each test under a ctest
# label, with the Xvfb harness and the test plug-ins at hand: the .cpp files
# of tests/<folder>, the extra SOURCES, linked with LIBRARIES. SERIAL
# <filter> <lock> as for pf_folder_tests; ALSO <filter> <label>: the tests
# the filter matches carry that label too.
function(pf_labelled_tests target folder label)
  cmake_parse_arguments(ARG "" "" "LIBRARIES;SOURCES;SERIAL;ALSO" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/${folder}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${target} ${sources} ${ARG_SOURCES}
                 ${PROJECT_SOURCE_DIR}/tests/platform/window/xvfb/XvfbSupport.cpp
                 ${PROJECT_SOURCE_DIR}/tests/support/TestMain.cpp)
  pf_test_optimisation(${target})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${target} PRIVATE ${ARG_LIBRARIES} pf_test_support GTest::gtest)
  add_dependencies(${target} pf_test_plugins)
  target_compile_definitions(${target} PRIVATE PF_TEST_PLUGINS="${PF_TEST_PLUGINS}")
  set(environment ENVIRONMENT "PF_TEST_FIXTURES=${PROJECT_SOURCE_DIR}/tests/fixtures"
                  ENVIRONMENT_MODIFICATION "PF_TEST_TMP=set:${CMAKE_BINARY_DIR}/test-tmp")
  set(properties LABELS ${label} ${environment})
  set(excluded "")
  if(ARG_SERIAL)
    list(GET ARG_SERIAL 0 filter)
    list(GET ARG_SERIAL 1 lock)
    set(excluded "${filter}")
    gtest_discover_tests(${target}
      DISCOVERY_MODE PRE_TEST
      TEST_FILTER "${filter}"
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}/tests
      PROPERTIES ${properties} RESOURCE_LOCK ${lock})
  endif()
  if(ARG_ALSO)
    list(GET ARG_ALSO 0 filter)
    list(GET ARG_ALSO 1 also)
    gtest_discover_tests(${target}
      DISCOVERY_MODE PRE_TEST
      TEST_FILTER "${filter}"
      TEST_LIST ${target}_${also}_TESTS
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}/tests
      PROPERTIES ${properties})
    # The tests are known only when ctest lists them: the second label is
    # given then, by a file ctest reads after the list.
    set(labels_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_${also}_labels.cmake)
    file(WRITE ${labels_file}
         "foreach(test IN LISTS ${target}_${also}_TESTS)\n"
         "  set_tests_properties(\"\${test}\" PROPERTIES LABELS \"${label};${also}\")\n"
         "endforeach()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${labels_file})
    if(excluded)
      set(excluded "${excluded}:${filter}")
    else()
      set(excluded "${filter}")
    endif()
  endif()
  set(others "*")
  if(excluded)
    set(others "-${excluded}")
  endif()
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    TEST_FILTER "${others}"
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}/tests
    PROPERTIES ${properties})
endfunction()
# The program and the plug-in editor on a real display, in the same way as
# the window layer's: tests/exe/xvfb.
# The program's runs with a JACK server start their own (JackTestServer) and
# hold the lock of the other suites' JACK tests: two servers at once share
# JACK's registry of servers and segments.
pf_labelled_tests(test_exe_xvfb exe/xvfb xvfb LIBRARIES pf_shell pf_export SERIAL "*Jack*" jackd)
if(TARGET test_exe_xvfb)
  add_dependencies(test_exe_xvfb patchforge pf_demo pf_panel_demo pf_runtime_files pf_wavcheck)
  target_compile_definitions(test_exe_xvfb PRIVATE PF_WAVCHECK="$<TARGET_FILE:pf_wavcheck>")
  target_compile_definitions(test_exe_xvfb PRIVATE PF_PATCHFORGE="$<TARGET_FILE:patchforge>"
                                                   PF_DEMO_SCHEMATIC="${PF_DEMO_SCHEMATIC}"
                                                   PF_PANEL_SCHEMATIC="${PF_PANEL_SCHEMATIC}"
                                                   PF_DEMO_PROGRAM="${PF_DEMO_PROGRAM}"
                                                   PF_PANEL_PROGRAM="${PF_PANEL_PROGRAM}"
                                                   PF_RUNTIME_FOLDER="${CMAKE_BINARY_DIR}")
  target_sources(test_exe_xvfb PRIVATE ${PROJECT_SOURCE_DIR}/tests/platform/audio/JackTestServer.cpp)
  # A plug-in the program exports on the display is played in Ardour as the
  # interop suite plays its own (tests/exe/interop/ArdourHost.h).
  target_sources(test_exe_xvfb PRIVATE ${PROJECT_SOURCE_DIR}/tests/exe/interop/ArdourHost.cpp)
  # What the program plays through JACK is measured as pf_wavcheck measures.
  target_link_libraries(test_exe_xvfb PRIVATE pf_platform_audio pf_wavcheck_lib)
  # The trust test makes its schematics with the program's components.
  target_link_libraries(test_exe_xvfb PRIVATE pf_app)
  # The plug-in editor's test is a host window of its own, through Xlib.
  target_link_libraries(test_exe_xvfb PRIVATE X11::X11)
  # Xlib's macros (Status, None, Bool, KeyPress...) would rename words of the
  # files joined after it in a batch.
  set_source_files_properties(${PROJECT_SOURCE_DIR}/tests/exe/xvfb/PluginEditorXvfbTest.cpp
                              PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endif()
# Real parts built elsewhere (tests/exe/interop): the host with Debian's
# dpf-plugins-vst, and exported plug-ins in Debian's Ardour, which
# scripts/test.sh --interop installs; the tests skip without them. The
# suites whose names end in Xvfb start their own Xvfb and are display tests
# too.
pf_labelled_tests(test_exe_interop exe/interop interop LIBRARIES pf_shell pf_export ALSO "*Xvfb.*" xvfb)
# The tests in Ardour export their plug-ins from the build's run-time files
# (and the README's effect from its example) and measure what Ardour records
# as pf_wavcheck does; the effect made in the program's editor is exported
# by the program itself.
if(TARGET test_exe_interop)
  add_dependencies(test_exe_interop pf_runtime_files pf_level_effect patchforge)
  target_link_libraries(test_exe_interop PRIVATE pf_app pf_wavcheck_lib)
  target_compile_definitions(test_exe_interop PRIVATE PF_RUNTIME_FOLDER="${CMAKE_BINARY_DIR}"
                                                      PF_LEVEL_SCHEMATIC="${PF_LEVEL_SCHEMATIC}"
                                                      PF_PATCHFORGE="$<TARGET_FILE:patchforge>")
endif()
# The core's suites build the program's world (tests/support/CoreWorld.h)
# through its composition root in app.
pf_folder_tests(core pf_app)
foreach(room symbol graph module wireless format draw)
  pf_folder_tests(core/${room} pf_app)
endforeach()
pf_folder_tests(symbols pf_symbols)
# Codegen suites build the program's world through the core fixtures.
pf_folder_tests(codegen pf_app TIMEOUT 60)
# The exe suite's JACK runs share the audio suite's lock; the shell's
# document suite builds the program's world (CoreWorld).
pf_folder_tests(exe     "pf_shell;pf_export;pf_app;pf_test_sync_recorder" SERIAL "*Jack*" jackd)
add_dependencies(test_exe pf_test_plugins)
target_compile_definitions(test_exe PRIVATE PF_TEST_PLUGINS="${PF_TEST_PLUGINS}")
pf_folder_tests(components/io   "pf_components_io;pf_app" TIMEOUT 60 SERIAL "*Jack*" jackd)
# The component suites build the program's world (tests/support/CoreWorld.h)
# with their own folder registered.
# The wave-table threads test rebuilds a table 1,000 times, which takes
# over a minute in the debug ThreadSanitizer tree.
pf_folder_tests(components/dsp  "pf_components_dsp;pf_app" TIMEOUT 60 BOUNDED "WaveTableThreads.*" 300)
# The reference voice renders through the engine's ASIO host into a wave
# file and is compared with its models; the picture components' drags
# repaint through the engine's schematic window double.
if(TARGET test_components_dsp)
  target_link_libraries(test_components_dsp PRIVATE pf_reference_voice pf_platform_audio pf_test_engine_doubles)
endif()
# The front-panel suites show panels in the program's schematic window, with
# the engine's host doubles.
pf_folder_tests(components/gui  "pf_components_gui;pf_app")
# The front-panel suite runs the image record's fuzz entry over its seeds
# and mutations of stored records.
if(TARGET test_components_gui)
  target_link_libraries(test_components_gui PRIVATE pf_test_engine_doubles)
  target_sources(test_components_gui PRIVATE ${PROJECT_SOURCE_DIR}/fuzz/FuzzSeeds.cpp)
  target_include_directories(test_components_gui PRIVATE ${PROJECT_SOURCE_DIR}/fuzz)
endif()
# Front panels in a real window on a real display: tests/components/gui/xvfb.
pf_labelled_tests(test_components_gui_xvfb components/gui/xvfb xvfb
  LIBRARIES pf_app pf_test_engine_doubles
  SOURCES ${PROJECT_SOURCE_DIR}/tests/components/gui/GuiTestSupport.cpp)
# The front-panel demo runs there as the program starts on it, and is heard
# through the program's renders.
if(TARGET test_components_gui_xvfb)
  target_link_libraries(test_components_gui_xvfb PRIVATE pf_test_editor_host)
  add_dependencies(test_components_gui_xvfb patchforge pf_panel_demo pf_wavcheck)
  target_compile_definitions(test_components_gui_xvfb PRIVATE PF_PATCHFORGE="$<TARGET_FILE:patchforge>"
                             PF_PANEL_SCHEMATIC="${PF_PANEL_SCHEMATIC}" PF_WAVCHECK="$<TARGET_FILE:pf_wavcheck>")
endif()
pf_folder_tests(components/data "pf_components_data;pf_app" BOUNDED "*Hostile.*" 20)
# The value boxes' editor in a real window on a real display:
# tests/components/data/xvfb.
pf_labelled_tests(test_components_data_xvfb components/data/xvfb xvfb LIBRARIES pf_components_data pf_app)
# The code components' tests run sections through the signal-processing
# folder's offline section driver.
pf_folder_tests(components/code "pf_components_code;pf_components_dsp;pf_app" TIMEOUT 60)
# The editor suites build the program's world (tests/support/CoreWorld.h).
pf_folder_tests(editor  "pf_editor;pf_app")
# The schematic window's front-panel mouse is tested on the front-panel
# suites' panel world.
# The program's start-up in edit mode on a file, for the editor's suites
# off-screen and on a display.
add_library(pf_test_editor_host STATIC ${PROJECT_SOURCE_DIR}/tests/editor/support/EditorHost.cpp)
target_include_directories(pf_test_editor_host PUBLIC ${PROJECT_SOURCE_DIR}/tests/editor)
target_link_libraries(pf_test_editor_host PUBLIC pf_app pf_test_engine_doubles)
pf_test_optimisation(pf_test_editor_host)
if(TARGET test_editor)
  target_link_libraries(test_editor PRIVATE pf_test_engine_doubles pf_test_editor_host)
  add_dependencies(test_editor pf_demo pf_panel_demo patchforge)
  target_compile_definitions(test_editor PRIVATE PF_DEMO_SCHEMATIC="${PF_DEMO_SCHEMATIC}"
                                                 PF_PANEL_SCHEMATIC="${PF_PANEL_SCHEMATIC}"
                                                 PF_PATCHFORGE="$<TARGET_FILE:patchforge>")
  target_sources(test_editor PRIVATE ${PROJECT_SOURCE_DIR}/tests/components/gui/GuiTestSupport.cpp)
endif()
# The editor frame on a real display.
pf_labelled_tests(test_editor_xvfb editor/xvfb xvfb LIBRARIES pf_app pf_test_editor_host)
# What a schematic dragged there plays is heard in the program's renders.
if(TARGET test_editor_xvfb)
  add_dependencies(test_editor_xvfb pf_demo patchforge)
  target_compile_definitions(test_editor_xvfb PRIVATE PF_DEMO_SCHEMATIC="${PF_DEMO_SCHEMATIC}"
                                                      PF_PATCHFORGE="$<TARGET_FILE:patchforge>")
  target_link_libraries(test_editor_xvfb PRIVATE pf_wavcheck_lib)
endif()
# The program's composition root; its start-up test loads a module through
# the module reader's fuzz environment.
pf_folder_tests(app     pf_app)
# The program's renders, run as a user runs them.
if(TARGET test_app)
  add_dependencies(test_app patchforge)
  target_compile_definitions(test_app PRIVATE PF_PATCHFORGE="$<TARGET_FILE:patchforge>")
endif()
if(TARGET test_app)
  target_include_directories(test_app PRIVATE ${PROJECT_SOURCE_DIR}/fuzz)
  # The whole-run fuzz entry runs over the demos.
  add_dependencies(test_app pf_demo pf_panel_demo)
  target_compile_definitions(test_app PRIVATE PF_DEMO_SCHEMATIC="${PF_DEMO_SCHEMATIC}"
                                              PF_PANEL_SCHEMATIC="${PF_PANEL_SCHEMATIC}")
endif()

# The developer tools (tools/): pf_wavcheck's measurements and checks.
pf_folder_tests(tools pf_wavcheck_lib)
# ... and the build graph of what scripts/run.sh builds, read by ninja.
target_compile_definitions(test_tools PRIVATE PF_SOURCE_DIR="${PROJECT_SOURCE_DIR}" PF_BUILD_DIR="${CMAKE_BINARY_DIR}")

# The layout of the tree itself: the include directions of src/.
pf_folder_tests(layout pf_test_support)
if(TARGET test_layout)
  target_compile_definitions(test_layout PRIVATE PF_SOURCE_DIR="${PROJECT_SOURCE_DIR}/src")
endif()

# The program that the program-start tests of the platform and of the data
# components run.
add_executable(pf_shell_child ${PROJECT_SOURCE_DIR}/tests/platform/win32/child/ShellChild.cpp)
foreach(suite test_platform_win32 test_components_data)
  if(TARGET ${suite})
    add_dependencies(${suite} pf_shell_child)
    target_compile_definitions(${suite} PRIVATE PF_SHELL_CHILD="$<TARGET_FILE:pf_shell_child>")
  endif()
endforeach()

# The DirectSound host's runs over the real audio library, started by the exe
# suite in a process of their own (ALSA reads its configuration once per
# process); not a suite of its own.
add_executable(pf_directsound_child ${PROJECT_SOURCE_DIR}/tests/exe/child/DirectSoundChild.cpp
                                    ${PROJECT_SOURCE_DIR}/tests/platform/audio/JackTestServer.cpp
                                    ${PROJECT_SOURCE_DIR}/tests/support/TestMain.cpp)
target_link_libraries(pf_directsound_child PRIVATE pf_test_engine_doubles GTest::gtest)

# A plain VST 2 host, built against our interface declarations alone, that
# the exe suite runs on exported plug-ins to see them through each end of a
# host's life (exit with effects open, unload after the last close).
add_executable(pf_plugin_host_child ${PROJECT_SOURCE_DIR}/tests/exe/child/PluginHostChild.cpp)
target_include_directories(pf_plugin_host_child PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(pf_plugin_host_child PRIVATE ${CMAKE_DL_LIBS})

# A small program that reads the package at the end of its own file: the
# package tests append packages to copies of it and run them. The fuzz entry
# functions run in the exe suite over a bounded set of mutated inputs.
add_executable(pf_package_probe ${PROJECT_SOURCE_DIR}/tests/exe/probe/PackageProbe.cpp)
target_link_libraries(pf_package_probe PRIVATE pf_files)
if(TARGET test_exe)
  target_link_libraries(test_exe PRIVATE pf_test_engine_doubles pf_plugin_shell)
  add_dependencies(test_exe pf_package_probe pf_append_package pf_directsound_child pf_plugin_host_child
                   patchforge pf_demo pf_panel_demo pf_runtime_files pf_wavcheck)
  # The export suites copy the run-time files of the build folder (the
  # install folder of its programs) and check a render with pf_wavcheck.
  target_compile_definitions(test_exe PRIVATE PF_RUNTIME_FOLDER="${CMAKE_BINARY_DIR}"
                                              PF_WAVCHECK="$<TARGET_FILE:pf_wavcheck>")
  target_compile_definitions(test_exe PRIVATE PF_PACKAGE_PROBE="$<TARGET_FILE:pf_package_probe>"
                                              PF_APPEND_PACKAGE="$<TARGET_FILE:pf_append_package>"
                                              PF_DIRECTSOUND_CHILD="$<TARGET_FILE:pf_directsound_child>"
                                              PF_PLUGIN_HOST_CHILD="$<TARGET_FILE:pf_plugin_host_child>"
                                              PF_PATCHFORGE="$<TARGET_FILE:patchforge>"
                                              PF_VERSION="${PROJECT_VERSION}"
                                              PF_DEMO_SCHEMATIC="${PF_DEMO_SCHEMATIC}"
                                              PF_PANEL_SCHEMATIC="${PF_PANEL_SCHEMATIC}"
                                              PF_DEMO_PROGRAM="${PF_DEMO_PROGRAM}")
  target_sources(test_exe PRIVATE
    ${PROJECT_SOURCE_DIR}/fuzz/FuzzSeeds.cpp
    ${PROJECT_SOURCE_DIR}/fuzz/PackageReaderFuzz.cpp
    ${PROJECT_SOURCE_DIR}/fuzz/SchematicArchiveFuzz.cpp
    ${PROJECT_SOURCE_DIR}/fuzz/ImagePoolFuzz.cpp
    ${PROJECT_SOURCE_DIR}/fuzz/SettingsFileFuzz.cpp
    ${PROJECT_SOURCE_DIR}/tests/platform/audio/JackTestServer.cpp)
  target_include_directories(test_exe PRIVATE ${PROJECT_SOURCE_DIR}/fuzz)
endif()

# The data components' suite runs the Format String fuzz entry over a
# bounded set of mutated inputs.
if(TARGET test_components_data)
  target_sources(test_components_data PRIVATE ${PROJECT_SOURCE_DIR}/fuzz/FormatStringFuzz.cpp)
  target_include_directories(test_components_data PRIVATE ${PROJECT_SOURCE_DIR}/fuzz)
endif()

# The device components' suite renders a real JACK driver's switches with a
# small host of the driver tests; the plug-in components load the test
# plug-ins and show the plug-in editor on an X server of their own.
if(TARGET test_components_io)
  target_sources(test_components_io PRIVATE
    ${PROJECT_SOURCE_DIR}/tests/platform/audio/AsioTestHost.cpp
    ${PROJECT_SOURCE_DIR}/tests/platform/audio/JackTestServer.cpp
    ${PROJECT_SOURCE_DIR}/tests/platform/window/xvfb/XvfbSupport.cpp)
  target_link_libraries(test_components_io PRIVATE pf_platform_audio)
  add_dependencies(test_components_io pf_test_plugins)
  target_compile_definitions(test_components_io PRIVATE PF_TEST_PLUGINS="${PF_TEST_PLUGINS}")
endif()

# The code components' suite runs the code component record's fuzz entry
# over mutations of saved records.
if(TARGET test_components_code)
  target_include_directories(test_components_code PRIVATE ${PROJECT_SOURCE_DIR}/fuzz)
endif()

# The audio library's tests run PortAudio in a process of their own (ALSA
# reads its configuration once per process).
add_executable(pf_audio_probe ${PROJECT_SOURCE_DIR}/tests/platform/audio/probe/AudioProbe.cpp)
target_link_libraries(pf_audio_probe PRIVATE pf_platform_audio)
target_include_directories(pf_audio_probe PRIVATE ${PROJECT_SOURCE_DIR}/tests)
if(TARGET test_platform_audio)
  add_dependencies(test_platform_audio pf_audio_probe)
  target_compile_definitions(test_platform_audio PRIVATE PF_AUDIO_PROBE="$<TARGET_FILE:pf_audio_probe>")
endif()

# The database tests register the SQLite ODBC driver in a private driver
# list; its file is found here (they skip without it).
find_library(PF_SQLITE_ODBC_DRIVER NAMES sqlite3odbc PATH_SUFFIXES odbc)
if(NOT PF_SQLITE_ODBC_DRIVER)
  set(PF_SQLITE_ODBC_DRIVER "")
endif()
foreach(suite test_platform_odbc test_components_data)
  if(TARGET ${suite})
    target_compile_definitions(${suite} PRIVATE PF_SQLITE_ODBC_DRIVER="${PF_SQLITE_ODBC_DRIVER}")
    # They make their database files with SQLite itself.
    target_link_libraries(${suite} PRIVATE PkgConfig::SQLITE3)
  endif()
endforeach()

set(CMAKE_UNITY_BUILD_BATCH_SIZE ${pf_unity_batch_size})
