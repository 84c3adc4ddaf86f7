# Install rules (cmake --install): the three programs, their icon and menu
# entries, and on Linux the files of the olnk5-sync service. Stand-ins, the
# demo set-up, the screenshot tool, tests and benchmarks are not installed.
include(GNUInstallDirs)

set(OLNK5_DOC_DIR "${CMAKE_INSTALL_DATADIR}/doc/olnk5")
# Templates of the settings files, kept beside the installed programs; a
# "share/olnk5" folder next to "bin" also tells the programs that they are
# installed (their settings then live in the user's folder, see LocalSettingsFolder).
set(OLNK5_SHARE_DIR "${CMAKE_INSTALL_DATADIR}/olnk5")

foreach(program olnk5-client olnk5-config olnk5-sync)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT olnk5)
  endif()
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${OLNK5_DOC_DIR} COMPONENT olnk5)

if(UNIX AND NOT APPLE)
  set(dist ${PROJECT_SOURCE_DIR}/dist/linux)
  set(OLNK5_ETC_DIR "/etc/olnk5" CACHE PATH "Folder of the olnk5-sync service's settings files")
  set(OLNK5_SYSTEMD_UNIT_DIR "/lib/systemd/system" CACHE PATH "Folder of systemd's system units")
  set(OLNK5_SYSUSERS_DIR "/usr/lib/sysusers.d" CACHE PATH "Folder of systemd-sysusers' files")
  set(OLNK5_TMPFILES_DIR "/usr/lib/tmpfiles.d" CACHE PATH "Folder of systemd-tmpfiles' files")

  install(FILES ${PROJECT_SOURCE_DIR}/ui/common/icons/ostrolink.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME olnk5.svg COMPONENT olnk5)
  foreach(program olnk5-client olnk5-config)
    if(TARGET ${program})
      install(FILES ${dist}/${program}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT olnk5)
    endif()
  endforeach()
  install(FILES ${dist}/OLNK5_MSSQLCon.ini ${dist}/OLNK5_log.ini ${dist}/olnk5-sync.env
          DESTINATION ${OLNK5_SHARE_DIR} COMPONENT olnk5)

  if(TARGET olnk5-sync)
    install(FILES ${dist}/sysusers.conf DESTINATION ${OLNK5_SYSUSERS_DIR} RENAME olnk5.conf COMPONENT olnk5)
    install(FILES ${dist}/tmpfiles.conf DESTINATION ${OLNK5_TMPFILES_DIR} RENAME olnk5.conf COMPONENT olnk5)
    # The unit names the program where this installation puts it (the prefix
    # given to cmake --install counts, not the one configured).
    install(CODE "
      set(OLNK5_BIN_DIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
      set(OLNK5_DOC_DIR \"\${CMAKE_INSTALL_PREFIX}/${OLNK5_DOC_DIR}\")
      set(OLNK5_ETC_DIR \"${OLNK5_ETC_DIR}\")
      configure_file(\"${dist}/olnk5-sync.service.in\" \"${CMAKE_BINARY_DIR}/dist/olnk5-sync.service\" @ONLY)
      file(INSTALL DESTINATION \"${OLNK5_SYSTEMD_UNIT_DIR}\" TYPE FILE FILES \"${CMAKE_BINARY_DIR}/dist/olnk5-sync.service\")
    " COMPONENT olnk5)
    # The service's settings, to be filled in by the administrator; a file
    # already there is kept. The secrets file is root's only, the connection
    # file (which may hold an SQL password) not readable by others.
    foreach(entry "OLNK5_MSSQLCon.ini|OWNER_READ OWNER_WRITE GROUP_READ" "OLNK5_log.ini|OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ"
                  "olnk5-sync.env|OWNER_READ OWNER_WRITE")
      string(REPLACE "|" ";" entry "${entry}")
      list(GET entry 0 file)
      list(GET entry 1 modes)
      install(CODE "
        if(EXISTS \"\$ENV{DESTDIR}${OLNK5_ETC_DIR}/${file}\")
          message(STATUS \"Kept: \$ENV{DESTDIR}${OLNK5_ETC_DIR}/${file}\")
        else()
          file(INSTALL DESTINATION \"${OLNK5_ETC_DIR}\" TYPE FILE PERMISSIONS ${modes} FILES \"${dist}/${file}\")
        endif()
      " COMPONENT olnk5)
    endforeach()
  endif()
endif()
