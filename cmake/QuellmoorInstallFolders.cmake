# Run by cmake --install before anything is put in place: adds the folders it is about to
# create (the destinations and the folders above them that do not exist yet) to the list in
# the build folder that uninstall reads.
set(list_file ${QUELLMOOR_BINARY_DIR}/install_folders.txt)
set(created "")
if(EXISTS ${list_file})
  file(STRINGS ${list_file} created)
endif()
foreach(destination ${QUELLMOOR_INSTALL_DESTINATIONS})
  set(folder "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${destination}")
  while(NOT IS_DIRECTORY "${folder}" AND NOT folder STREQUAL "/" AND NOT folder STREQUAL "")
    list(APPEND created "${folder}")
    get_filename_component(folder "${folder}" DIRECTORY)
  endwhile()
endforeach()
list(REMOVE_DUPLICATES created)
list(JOIN created "\n" text)
file(WRITE ${list_file} "${text}\n")
