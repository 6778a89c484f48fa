# Run last by cmake --install: adds what this install put in place to the list in the build
# folder that uninstall reads. CMake's own manifest names the last install only; this list
# keeps every install made from this build folder until uninstall takes them back.
set(list_file ${QUELLMOOR_BINARY_DIR}/install_files.txt)
set(installed "")
if(EXISTS ${list_file})
  file(STRINGS ${list_file} installed)
endif()
# CMake names the files without DESTDIR.
foreach(file ${CMAKE_INSTALL_MANIFEST_FILES})
  list(APPEND installed "$ENV{DESTDIR}${file}")
endforeach()
list(REMOVE_DUPLICATES installed)
list(JOIN installed "\n" text)
file(WRITE ${list_file} "${text}\n")
