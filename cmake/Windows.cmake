# The Windows build: every program's folder carries what it needs at run time
# (Qt's DLLs and plugins, the MySQL client library, the MinGW runtime, Qt's
# Polish translations), so the programs and tests run from build-win/bin, and
# the installer (NSIS) installs the three programs with the same files.

set(olnk5_qt_prefix "${QT6_INSTALL_PREFIX}")
if(NOT olnk5_qt_prefix)
  get_filename_component(olnk5_qt_prefix "${Qt6_DIR}/../../.." ABSOLUTE)
endif()
set(olnk5_bin ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})

set(olnk5_runtime_dlls)
foreach(module Core Gui Widgets Network Sql Xml Concurrent)
  list(APPEND olnk5_runtime_dlls ${olnk5_qt_prefix}/bin/Qt6${module}.dll)
endforeach()
list(APPEND olnk5_runtime_dlls ${olnk5_qt_prefix}/bin/libmariadb.dll)
# The MinGW runtime the compiler links against.
foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll} OUTPUT_VARIABLE path
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${path}" OR NOT EXISTS "${path}")
    message(FATAL_ERROR "The MinGW runtime library ${dll} was not found (package g++-mingw-w64-x86-64-posix)")
  endif()
  list(APPEND olnk5_runtime_dlls ${path})
endforeach()

# Plugin folders, each with the plugins it needs.
set(olnk5_plugins
  platforms/qwindows.dll platforms/qoffscreen.dll
  styles/qwindowsvistastyle.dll
  sqldrivers/qsqlodbc.dll sqldrivers/qsqlmysql.dll
  tls/qschannelbackend.dll
  imageformats/qico.dll imageformats/qjpeg.dll imageformats/qgif.dll)

foreach(file ${olnk5_runtime_dlls} ${olnk5_qt_prefix}/bin/Qt6Test.dll)
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "Missing for the Windows programs: ${file}")
  endif()
  file(COPY ${file} DESTINATION ${olnk5_bin})
endforeach()
foreach(plugin ${olnk5_plugins})
  get_filename_component(folder ${plugin} DIRECTORY)
  set(file ${olnk5_qt_prefix}/plugins/${plugin})
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "Missing Qt plugin for the Windows programs: ${file}")
  endif()
  file(COPY ${file} DESTINATION ${olnk5_bin}/${folder})
  install(FILES ${file} DESTINATION ${folder})
endforeach()

# Qt's Polish texts are built into the programs; the files go along for
# whoever loads them from the program's folder.
# The host's translations: the same Qt version (the target's qmake does not run here).
execute_process(COMMAND qmake6 -query QT_INSTALL_TRANSLATIONS OUTPUT_VARIABLE olnk5_qt_translations
                OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(olnk5_qt_translations AND EXISTS ${olnk5_qt_translations}/qtbase_pl.qm)
  file(COPY ${olnk5_qt_translations}/qtbase_pl.qm DESTINATION ${olnk5_bin}/translations)
  install(FILES ${olnk5_qt_translations}/qtbase_pl.qm DESTINATION translations)
endif()

# A version resource in each program.
enable_language(RC)
foreach(program olnk5-client olnk5-config olnk5-sync)
  set(OLNK5_RC_PROGRAM ${program})
  if(program STREQUAL "olnk5-client")
    set(OLNK5_RC_DESCRIPTION "Ostrolink ST5 Klient")
  elseif(program STREQUAL "olnk5-config")
    set(OLNK5_RC_DESCRIPTION "Ostrolink ST5 Konfigurator")
  else()
    set(OLNK5_RC_DESCRIPTION "Ostrolink ST5 synchronizacja")
  endif()
  configure_file(${CMAKE_CURRENT_LIST_DIR}/version.rc.in ${CMAKE_BINARY_DIR}/rc/${program}.rc @ONLY)
  target_sources(${program} PRIVATE ${CMAKE_BINARY_DIR}/rc/${program}.rc)
endforeach()

install(TARGETS olnk5-client olnk5-config olnk5-sync RUNTIME DESTINATION .)
install(FILES ${olnk5_runtime_dlls} DESTINATION .)

# The installer: build-win/olnk5-<version>-setup.exe (cpack -G NSIS).
set(CPACK_GENERATOR NSIS)
set(CPACK_PACKAGE_NAME "Ostrolink ST5")
set(CPACK_PACKAGE_VENDOR "Varnel")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Ostrolink ST5 - integracja sklepu SOTE 5 z WF-MAG")
set(CPACK_PACKAGE_FILE_NAME "olnk5-${PROJECT_VERSION}-setup")
set(CPACK_PACKAGE_INSTALL_DIRECTORY "Ostrolink ST5")
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY "Ostrolink ST5")
set(CPACK_NSIS_DISPLAY_NAME "Ostrolink ST5")
set(CPACK_NSIS_PACKAGE_NAME "Ostrolink ST5")
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
# Start-menu entries of the two desktop programs; the headless runner is
# started by the system's task scheduler or a service wrapper.
set(CPACK_PACKAGE_EXECUTABLES "olnk5-client;Ostrolink ST5 Klient;olnk5-config;Ostrolink ST5 Konfiguracja")
set(CPACK_NSIS_EXECUTABLES_DIRECTORY ".")
set(CPACK_NSIS_INSTALLED_ICON_NAME "olnk5-client.exe")
# A 64-bit installer: the programs are 64-bit, and a 64-bit-only Wine runs no
# 32-bit installer. CPack fills its defines slot with its own component
# definitions, so the target follows the compressor line of its template.
set(CPACK_NSIS_COMPRESSOR "lzma\n  Target amd64-unicode")
include(CPack)
