# quellmoor_add_to_install_list(<name> <paths...>): adds the paths to the list of that name
# in the build folder that uninstall reads (install_<name>.txt), each once.
function(quellmoor_add_to_install_list name)
  set(list_file ${QUELLMOOR_BINARY_DIR}/install_${name}.txt)
  set(paths "")
  if(EXISTS ${list_file})
    file(STRINGS ${list_file} paths)
  endif()
  list(APPEND paths ${ARGN})
  list(REMOVE_DUPLICATES paths)
  list(JOIN paths "\n" text)
  file(WRITE ${list_file} "${text}\n")
endfunction()
