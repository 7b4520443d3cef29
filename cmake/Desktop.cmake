# The desktop's view of the application: its .desktop file (D-Bus activatable), D-Bus service, GNOME Shell
# search provider, AppStream metainfo and hicolor icons, configured with the application id, plus the install rules that put them and
# the programs under a prefix (`cmake --install BUILD --prefix PREFIX`).
include(GNUInstallDirs)
set(OSTREL_DATA_OUT ${PROJECT_BINARY_DIR}/data)
configure_file(${PROJECT_SOURCE_DIR}/data/app.desktop.in ${OSTREL_DATA_OUT}/${OSTREL_APP_ID}.desktop @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/data/app.metainfo.xml.in ${OSTREL_DATA_OUT}/${OSTREL_APP_ID}.metainfo.xml
               @ONLY)
# GApplication's object path for the id: dots become slashes, hyphens underscores.
string(REPLACE "." "/" OSTREL_APP_PATH "/${OSTREL_APP_ID}")
string(REPLACE "-" "_" OSTREL_APP_PATH "${OSTREL_APP_PATH}")
configure_file(${PROJECT_SOURCE_DIR}/data/app.search-provider.ini.in
               ${OSTREL_DATA_OUT}/${OSTREL_APP_ID}.search-provider.ini @ONLY)

install(FILES ${OSTREL_DATA_OUT}/${OSTREL_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${OSTREL_DATA_OUT}/${OSTREL_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${OSTREL_DATA_OUT}/${OSTREL_APP_ID}.search-provider.ini
        DESTINATION ${CMAKE_INSTALL_DATADIR}/gnome-shell/search-providers)
# The documents a Debian package carries: its changelog and copyright, and the manual pages, compressed.
string(REGEX REPLACE "^[a-z]+://([^/:]+).*$" "\\1" _site_host "${OSTREL_SITE_ORIGIN}")
set(OSTREL_MAINTAINER "Ostrel <desktop@${_site_host}>")
configure_file(${PROJECT_SOURCE_DIR}/data/debian/changelog.in ${OSTREL_DATA_OUT}/changelog @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/data/debian/copyright.in ${OSTREL_DATA_OUT}/copyright @ONLY)
set(_compressed ${OSTREL_DATA_OUT}/changelog)
foreach(page ostrel.1 ostrel-skill.1)
  configure_file(${PROJECT_SOURCE_DIR}/data/man/${page} ${OSTREL_DATA_OUT}/${page} COPYONLY)
  list(APPEND _compressed ${OSTREL_DATA_OUT}/${page})
endforeach()
foreach(document ${_compressed})
  # Without a name or time in the header, so that the same text always compresses to the same bytes.
  execute_process(COMMAND gzip -9nc ${document} OUTPUT_FILE ${document}.gz COMMAND_ERROR_IS_FATAL ANY)
endforeach()
install(FILES ${OSTREL_DATA_OUT}/changelog.gz ${OSTREL_DATA_OUT}/copyright
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/ostrel)
install(FILES ${OSTREL_DATA_OUT}/ostrel.1.gz ${OSTREL_DATA_OUT}/ostrel-skill.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/data/icons/app.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME ${OSTREL_APP_ID}.svg)
install(FILES ${PROJECT_SOURCE_DIR}/data/icons/symbolic.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/symbolic/apps RENAME ${OSTREL_APP_ID}-symbolic.svg)
# D-Bus needs the program's absolute path, which is known only once the prefix is: written at install time.
install(CODE "
  set(prefix \"\${CMAKE_INSTALL_PREFIX}\")
  if(IS_ABSOLUTE \"${CMAKE_INSTALL_BINDIR}\")
    set(bindir \"${CMAKE_INSTALL_BINDIR}\")
  else()
    set(bindir \"\${prefix}/${CMAKE_INSTALL_BINDIR}\")
  endif()
  set(service \"\$ENV{DESTDIR}\${prefix}/${CMAKE_INSTALL_DATADIR}/dbus-1/services/${OSTREL_APP_ID}.service\")
  message(STATUS \"Installing: \${service}\")
  file(WRITE \"\${service}\" \"[D-BUS Service]\\nName=${OSTREL_APP_ID}\\nExec=\${bindir}/ostrel --gapplication-service\\n\")
")
