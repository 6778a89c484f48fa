# Run by cmake --install before anything is put in place: records the folders it is about to
# create (the destinations and the folders above them that do not exist yet) for uninstall.
include(${CMAKE_CURRENT_LIST_DIR}/QuellmoorInstallList.cmake)
set(created "")
foreach(destination ${QUELLMOOR_INSTALL_DESTINATIONS})
  set(folder "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${destination}")
  while(NOT IS_DIRECTORY "${folder}" AND NOT folder STREQUAL "/" AND NOT folder STREQUAL "")
    list(APPEND created "${folder}")
    get_filename_component(folder "${folder}" DIRECTORY)
  endwhile()
endforeach()
quellmoor_add_to_install_list(folders ${created})
