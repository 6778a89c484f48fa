// The free-form JSON metadata of scene-pack items. A string that is not
// valid JSON is logged and read as null, so a bad pack cannot end the
// process from inside a constructor.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

// kind and owner name the item in the log line ("Object", "Material").
nlohmann::json ParsePackMetadata(const std::string& text, const char* kind, const std::string& owner);
