# Run by cmake --install: writes machine.reg into the installation folder, recording that
# folder (under the final prefix, without DESTDIR) as AppPath of the product key.
set(folder "${CMAKE_INSTALL_PREFIX}/${QUELLMOOR_INSTALL_FOLDER}")
string(REPLACE "\\" "\\\\" escaped "${folder}")
string(REPLACE "\"" "\\\"" escaped "${escaped}")
file(WRITE ${QUELLMOOR_BINARY_DIR}/install/machine.reg
     "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Tarnwick\\Quellmoor 3D Screensaver]\n\"AppPath\"=\"${escaped}\"\n")
file(INSTALL ${QUELLMOOR_BINARY_DIR}/install/machine.reg DESTINATION "${CMAKE_INSTALL_PREFIX}/${QUELLMOOR_INSTALL_FOLDER}")
