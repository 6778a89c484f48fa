# cmake --install: the programs in <prefix>/lib/quellmoor (the installation folder, also the
# platform layer's system folder) with machine.reg there recording it as AppPath; launchers in
# <prefix>/bin; the screensaver daemon's program and its settings description; desktop entries
# for the settings program and the live wallpaper. The uninstall target removes exactly what
# the installs from this build folder put in place.
include(GNUInstallDirs)
set(QUELLMOOR_INSTALL_FOLDER lib/quellmoor)
set(QUELLMOOR_INSTALL_DESTINATIONS ${CMAKE_INSTALL_BINDIR} ${QUELLMOOR_INSTALL_FOLDER}
    ${CMAKE_INSTALL_LIBEXECDIR}/xscreensaver ${CMAKE_INSTALL_DATADIR}/xscreensaver/config
    ${CMAKE_INSTALL_DATADIR}/applications)

# First note the folders this installation creates, so that uninstall removes those and no other.
install(CODE "set(QUELLMOOR_BINARY_DIR \"${CMAKE_BINARY_DIR}\")
set(QUELLMOOR_INSTALL_DESTINATIONS \"${QUELLMOOR_INSTALL_DESTINATIONS}\")
set(QUELLMOOR_INSTALL_FOLDER \"${QUELLMOOR_INSTALL_FOLDER}\")")
install(SCRIPT ${CMAKE_CURRENT_LIST_DIR}/QuellmoorInstallFolders.cmake)

install(TARGETS renderer screensaver_file configurator RUNTIME DESTINATION ${QUELLMOOR_INSTALL_FOLDER})

# quellmoor_install_launcher(<name> <folder from the launcher> <program> [arguments])
function(quellmoor_install_launcher name folder program)
  set(QUELLMOOR_LAUNCHER_FOLDER ${folder})
  set(QUELLMOOR_LAUNCHED ${program})
  set(QUELLMOOR_LAUNCH_ARGUMENTS "")
  foreach(argument ${ARGN})
    string(APPEND QUELLMOOR_LAUNCH_ARGUMENTS "${argument} ")
  endforeach()
  configure_file(${PROJECT_SOURCE_DIR}/resources/install/launcher.in ${CMAKE_BINARY_DIR}/install/${name} @ONLY)
endfunction()

quellmoor_install_launcher(quellmoor-screensaver ../${QUELLMOOR_INSTALL_FOLDER} "Quellmoor 3D Screensaver.exe")
quellmoor_install_launcher(quellmoor-wallpaper ../${QUELLMOOR_INSTALL_FOLDER} "Quellmoor 3D Screensaver.exe" /w)
quellmoor_install_launcher(quellmoor-settings ../${QUELLMOOR_INSTALL_FOLDER} "Quellmoor 3D Screensaver.scr" /c)
quellmoor_install_launcher(quellmoor-configurator ../${QUELLMOOR_INSTALL_FOLDER} "Configurator")
install(PROGRAMS ${CMAKE_BINARY_DIR}/install/quellmoor-screensaver ${CMAKE_BINARY_DIR}/install/quellmoor-wallpaper
                 ${CMAKE_BINARY_DIR}/install/quellmoor-settings ${CMAKE_BINARY_DIR}/install/quellmoor-configurator
        DESTINATION ${CMAKE_INSTALL_BINDIR})

# The daemon runs its programs from its own folder of them, or by name on the PATH.
quellmoor_install_launcher(xscreensaver-quellmoor ../../${QUELLMOOR_INSTALL_FOLDER} "Quellmoor 3D Screensaver.exe")
install(PROGRAMS ${CMAKE_BINARY_DIR}/install/xscreensaver-quellmoor DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/xscreensaver
        RENAME quellmoor)
install(FILES ${PROJECT_SOURCE_DIR}/resources/install/quellmoor.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/xscreensaver/config)
install(FILES ${PROJECT_SOURCE_DIR}/resources/install/quellmoor-settings.desktop
              ${PROJECT_SOURCE_DIR}/resources/install/quellmoor-wallpaper.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

# Last, the installation folder as AppPath, made for the prefix given at install time.
install(SCRIPT ${CMAKE_CURRENT_LIST_DIR}/QuellmoorInstallHive.cmake)
install(SCRIPT ${CMAKE_CURRENT_LIST_DIR}/QuellmoorInstallRecord.cmake)

add_custom_target(uninstall
  COMMAND ${CMAKE_COMMAND} -DQUELLMOOR_BINARY_DIR=${CMAKE_BINARY_DIR} -P ${CMAKE_CURRENT_LIST_DIR}/QuellmoorUninstall.cmake
  COMMENT "Removing what cmake --install put in place")
