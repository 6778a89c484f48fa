# Run last by cmake --install: records what this install put in place for uninstall. CMake's
# own manifest names the last install only, and without DESTDIR; this list keeps every
# install made from this build folder until uninstall takes them back.
include(${CMAKE_CURRENT_LIST_DIR}/QuellmoorInstallList.cmake)
set(installed "")
foreach(file ${CMAKE_INSTALL_MANIFEST_FILES})
  list(APPEND installed "$ENV{DESTDIR}${file}")
endforeach()
quellmoor_add_to_install_list(files ${installed})
