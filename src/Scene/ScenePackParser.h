// The checking parse of a scene pack: the protocol buffer runtime's parse with
// its required-field check, then the checks that let readers index the data
// by the counts it gives.
#pragma once

#include "Scene/Scene.pb.h"

#include <string>

namespace google::protobuf::io {
class ZeroCopyInputStream;
}

namespace ScenePack {

// A pack may not deliver more bytes than this (640 MiB).
constexpr int kMaxPackBytes = 671088640;

// Parses one pack from the stream into scene. Data the runtime cannot parse
// logs "FAILED to parse scene file: <name>", clears scene and returns false,
// so that nothing built from it reads malformed data. An object, light or
// camera that fails the checks below is logged and left out; the rest stays.
bool ParseScene(google::protobuf::io::ZeroCopyInputStream* stream, Scene* scene, const char* fileName);
bool ParseScene(const void* data, size_t size, Scene* scene, const char* fileName);
// The same parse with the geometry objects, nearly all of a large pack's
// bytes, parsed side by side on every core; the message is the one ParseScene
// gives. Returns false, logging nothing and leaving scene to be cleared, when
// the pack is anything but well formed (bytes that do not parse, a missing
// required field, a zero tag or a group at the top level, an oversized pack):
// the caller parses it again with ParseScene, which says what.
bool ParseSceneOnEveryCore(google::protobuf::io::ZeroCopyInputStream* stream, Scene* scene, const char* fileName);

// Checks what the schema cannot: sixteen values per key-frame matrix, byte
// lengths that match the vertex and index counts, indices below the vertex
// count, bone indices 0 to 254. Returns false with the first problem found.
bool CheckScene(const Scene& scene, std::string* problem);
// Removes every object, light and camera that fails those checks, logging
// each with its reason.
void LeaveOutBadRecords(Scene* scene, const char* fileName);

} // namespace ScenePack
