// The user's own folders for what the programs write (not part of the interface):
// an installed program's folder is not the user's to write, and folders every user
// can write (/tmp) are no place for files of fixed names.
#pragma once

#include <string>

// $XDG_STATE_HOME/quellmoor, else ~/.local/state/quellmoor; made private (0700) when
// missing. Empty when it cannot be made or is not the user's own folder.
std::string QmUserStateFolder();
