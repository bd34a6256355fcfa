# The libraries of the tree, lowest first. Dependencies point down this list.
pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo)
pkg_check_modules(PANGO REQUIRED IMPORTED_TARGET pangocairo pango fontconfig)
pkg_check_modules(PIXBUF REQUIRED IMPORTED_TARGET gdk-pixbuf-2.0)
pkg_check_modules(TIFF REQUIRED IMPORTED_TARGET libtiff-4)
pkg_check_modules(PNG REQUIRED IMPORTED_TARGET libpng)
find_path(GIF_INCLUDE_DIR gif_lib.h REQUIRED)
find_package(Boost 1.74 REQUIRED COMPONENTS thread)
find_package(ZLIB REQUIRED)
pkg_check_modules(MINIZIP REQUIRED IMPORTED_TARGET minizip)
pkg_check_modules(JACK REQUIRED IMPORTED_TARGET jack)
pkg_check_modules(PORTAUDIO REQUIRED IMPORTED_TARGET portaudio-2.0)
pkg_check_modules(ALSA REQUIRED IMPORTED_TARGET alsa)
pkg_check_modules(GTK REQUIRED IMPORTED_TARGET gtk+-3.0)
pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1)
pkg_check_modules(GLIB REQUIRED IMPORTED_TARGET glib-2.0)
pkg_check_modules(ODBC REQUIRED IMPORTED_TARGET odbc)
pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)

pf_folder_library(pf_platform_mfc     src/platform/mfc     DEPS Threads::Threads)
pf_folder_library(pf_platform_win32   src/platform/win32   DEPS pf_platform_mfc ${CMAKE_DL_LIBS})
pf_folder_library(pf_platform_lowmem  src/platform/lowmem  DEPS pf_platform_mfc)
# gdk-pixbuf, libtiff and giflib are opened at the first picture that needs
# them (ImageLibraries_p.h), not by the program's loader: only their headers
# are taken here. libpng is linked: cairo loads it anyway.
pf_folder_library(pf_platform_gdiplus src/platform/gdiplus DEPS pf_platform_win32
                  PKG PkgConfig::CAIRO PkgConfig::PANGO PkgConfig::PNG)
target_include_directories(pf_platform_gdiplus SYSTEM PRIVATE ${PIXBUF_INCLUDE_DIRS} ${TIFF_INCLUDE_DIRS}
                           ${GIF_INCLUDE_DIR})
# The output device implements the core's header-only CMidiOutDeviceBase;
# nothing of the core is linked.
pf_folder_library(pf_platform_midi    src/platform/midi    DEPS pf_platform_win32 PKG PkgConfig::ALSA)
# The plug-in interface and the dynamic loader; dlfcn is used nowhere else.
pf_folder_library(pf_platform_vst     src/platform/vst     DEPS ${CMAKE_DL_LIBS})
# The audio drivers and the audio library; libjack, PortAudio and ALSA are
# used nowhere else. Not part of pf_platform: only the audio hosts link it.
pf_folder_library(pf_platform_audio   src/platform/audio   DEPS pf_platform_win32
                  PKG PkgConfig::JACK PkgConfig::PORTAUDIO PkgConfig::ALSA)
# GLib (its loop) is used by the window layer only; GTK and GDK by its
# display module only (below). The layer's rooms and its top include one
# another both ways: one library, its rooms folders of it.
pf_folder_library(pf_platform_window  src/platform/window  ROOMS dialogs controls display input
                  DEPS pf_platform_win32 pf_platform_gdiplus ${CMAKE_DL_LIBS} PKG PkgConfig::GLIB)
include(cmake/DisplayModule.cmake)
# The HTML dialog, its page a WebKit view on the display (its module,
# below). Not part of pf_platform: only the front-panel components link it.
pf_folder_library(pf_platform_html   src/platform/html    DEPS pf_platform_window)
include(cmake/HtmlModule.cmake)
# The text-editor kit: the text buffer and the edit view of the code and
# text windows, drawn with pango and cairo. Not part of pf_platform: only
# the editors (the Text component's and the code windows) link it.
pf_folder_library(pf_platform_textedit src/platform/textedit DEPS pf_platform_window
                  PKG PkgConfig::PANGO PkgConfig::CAIRO)
# The database classes over unixODBC, with the guard over SQLite
# connections; the ODBC and SQLite headers are used nowhere else. Not part
# of pf_platform: only the database components link it. Both libraries are
# opened at their first use (LateLibrary.h), not by the program's loader:
# only their headers are taken here.
pf_folder_library(pf_platform_odbc    src/platform/odbc    DEPS pf_platform_win32)
target_include_directories(pf_platform_odbc SYSTEM PRIVATE ${ODBC_INCLUDE_DIRS} ${SQLITE3_INCLUDE_DIRS})
# The ODBC headers declare ULONG and its kin as the driver manager has them,
# unlike the Windows types of the rest of the tree: the files that include
# them are compiled on their own in a unity build.
set_source_files_properties(src/platform/odbc/OdbcBackend.cpp src/platform/odbc/OdbcEntries.cpp
                            PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
# Xlib defines Status, None, Bool, KeyPress and their kin as macros, which
# would rename words of the files joined after it: its users stand alone.
set_source_files_properties(src/app/plugin/PluginEditor.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)

add_library(pf_platform INTERFACE)
target_link_libraries(pf_platform INTERFACE
  pf_platform_mfc pf_platform_win32 pf_platform_lowmem pf_platform_gdiplus pf_platform_window
  pf_platform_midi)

# The core, one library per room, each linking only the rooms before it;
# its top (src/core: start-up and the core's component table) links them
# all.
pf_folder_library(pf_core_symbol   src/core/symbol   DEPS pf_platform)
pf_folder_library(pf_core_graph    src/core/graph    DEPS pf_core_symbol)
pf_folder_library(pf_core_module   src/core/module   DEPS pf_core_graph)
pf_folder_library(pf_core_wireless src/core/wireless DEPS pf_core_module)
pf_folder_library(pf_core_format   src/core/format   DEPS pf_core_wireless)
pf_folder_library(pf_core_draw     src/core/draw     DEPS pf_core_format)
pf_folder_library(pf_core          src/core          DEPS pf_core_draw)
pf_folder_library(pf_symbols src/symbols DEPS pf_core)
# The code generator's rooms (assemblers, languages, colouring, stream) call
# one another both ways: one library, its rooms folders of it.
pf_folder_library(pf_codegen src/codegen ROOMS assemblers languages colouring stream
                  DEPS pf_core Boost::thread)
# The program's own floors, lowest first: its settings and the file formats
# (neither uses the other), the engine, the device hosts, then the exporter
# and the program shell side by side.
pf_folder_library(pf_settings src/settings DEPS pf_platform)
pf_folder_library(pf_files    src/files    DEPS pf_core ZLIB::ZLIB PkgConfig::MINIZIP)
pf_folder_library(pf_engine   src/engine   DEPS pf_settings pf_files pf_symbols pf_codegen)
pf_folder_library(pf_devices  src/devices  DEPS pf_engine pf_platform_audio pf_platform_vst)
pf_folder_library(pf_export   src/export   DEPS pf_devices)
pf_folder_library(pf_shell    src/shell    DEPS pf_devices)
# What the component folders share (list splitting, spectra, small records).
pf_folder_library(pf_components_shared src/components/shared DEPS pf_platform)
# The dsp and io folders' rooms (by family) and their tops include one
# another both ways: each folder is one library, its rooms folders of it.
pf_folder_library(pf_components_dsp  src/components/dsp
                  ROOMS sources filters envelopes wavefiles streams
                  DEPS pf_export pf_components_shared)
pf_folder_library(pf_components_io   src/components/io   ROOMS audio midi plugins presets
                  DEPS pf_export pf_components_dsp)
# The data and front-panel folders' rooms (by family) include one another
# both ways: each folder is one library, its rooms folders of it.
pf_folder_library(pf_components_data src/components/data
                  ROOMS values arithmetic flow arrays text files system
                  DEPS pf_export pf_components_io pf_platform_odbc)
# The controls read the value components; the data folder never uses gui.
# The Text component's editor is the text-editor kit's; the DHtml Dialog's
# page is the HTML dialog's.
pf_folder_library(pf_components_gui  src/components/gui ROOMS drawing bitmaps input controls displays
                  DEPS pf_components_data pf_platform_textedit pf_platform_html)
pf_folder_library(pf_components_code src/components/code DEPS pf_export)
# The editor's rooms (window, operations, undo, references, tools) call one
# another both ways: one library, its rooms folders of it.
pf_folder_library(pf_editor src/editor ROOMS window operations undo references tools DEPS
  pf_components_io pf_components_dsp pf_components_gui pf_components_data pf_components_code
  pf_shell pf_platform_textedit)
# The top: the program's composition root, which joins every folder below.
pf_folder_library(pf_app src/app DEPS pf_editor)
# The plug-in run time links every library but this one (the editor's
# schematic window draws its front panel), which therefore stays
# position-dependent code of the programs only.
set_target_properties(pf_app PROPERTIES POSITION_INDEPENDENT_CODE OFF)

# The lookup-table arithmetic must give the same bits in every build: the
# stored wave-table files are compared with what the program would compute.
set_source_files_properties(${PROJECT_SOURCE_DIR}/src/engine/SynthTableMath.cpp
  PROPERTIES COMPILE_OPTIONS -ffp-contract=off)

# The component interface is one wide set of virtual slots: an override whose
# signature drifts from the base must fail to compile, not become a new
# function that is never called.
foreach(target pf_core_symbol pf_core_graph pf_core_module pf_core_wireless pf_core_format
               pf_core_draw pf_core pf_symbols pf_codegen pf_settings pf_files pf_engine pf_devices
               pf_export pf_shell pf_components_shared pf_components_io pf_components_dsp
               pf_components_gui pf_components_data pf_components_code pf_editor pf_app)
  get_target_property(type ${target} TYPE)
  if(NOT type STREQUAL "INTERFACE_LIBRARY")
    target_compile_options(${target} PRIVATE -Werror=suggest-override)
  endif()
endforeach()
