// A debugging aid: what the device is set up to do at one moment (render and
// texture-stage states, transforms, bound textures as images, material and
// shaders), written as text and image files into a folder. Every component of
// the folder is reduced to a safe name and taken against the working folder.
#pragma once

#include <string>

void DumpDeviceState(const std::string& folder);
// The folder a dump goes to: "\" and "/" separate components, each made safe,
// and "", "." and ".." components dropped, so a dump never leaves the working folder.
std::string MakeDumpFolder(const std::string& folder);
