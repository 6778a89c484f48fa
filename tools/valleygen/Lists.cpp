/*
 * Writes the text that goes with the scene: lists of object names and patterns keyed by file name,
 * and the tuning keys for cameras, materials and rotor shadows. Most lists are fixed text whose
 * patterns have to match the names given to objects elsewhere in the generator, so renaming an
 * object means checking them here. The reflection list is gathered from the scene itself, which
 * must therefore hold all its objects before TextLists is called.
 */
#include "Lists.h"

#include "Sky.h"

#include <cstdio>
#include <regex>

namespace Valley {

namespace {

// With finalBreak false the last line gets no line break; an empty list gives an empty string
// either way.
std::string Lines(const std::vector<std::string>& lines, bool finalBreak = true)
{
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) {
        text += lines[i];
        if (finalBreak || i + 1 < lines.size())
            text += '\n';
    }
    return text;
}

// Looks at the first mesh frame alone, so an object whose first frame is empty counts as having no
// meshes.
bool HasMeshes(const ScenePack::GeomObject& object)
{
    return object.meshframe_size() > 0 && object.meshframe(0).mesh_size() > 0;
}

// The objects drawn into the lake's reflection: everything standing above the
// water, except what the water code draws itself or never reflects.
std::vector<std::string> AbovewaterLines(const ScenePack::Scene& valley)
{
    // regex_match must cover the whole name, hence the trailing ".*" on most entries, and it is
    // case-sensitive. Bonfire_fire01 is left out this way while Bonfire_logs01 stays in. Being
    // static, the expression is compiled once.
    static const std::regex excluded("Skybox.*|Space0[1-3]|Water.*|Underwater_.*|Abovewater_.*|.*_shadow_catcher|"
                                     ".*_waterclip.*|bb_.*|bb2_.*|Bonfire_fire.*|Moon.*|cirrostratus.*|"
                                     "Altostratus.*|Cumulus.*|.*_windows|Dummy.*");
    std::vector<std::string> lines;
    for (const ScenePack::GeomObject& object : valley.geomobject()) {
        const std::string& name = object.object().name();
        if (HasMeshes(object) && !std::regex_match(name, excluded))
            lines.push_back(name);
    }
    // Windows and two of the cloud kinds are excluded by name above and come back here as
    // patterns, so they are listed once rather than object by object.
    lines.insert(lines.end(), {".*windows.*", "cirrostratus.*", "Altostratus.*"});
    return lines;
}

} // namespace

std::map<std::string, std::string> TextLists(const ScenePack::Scene& valley)
{
    std::map<std::string, std::string> lists;
    // The numbers are the two-digit groups in the camera names, so group 3 stands for Camera_03_01
    // to Camera_03_03. Adding or moving a group in the camera table means editing these lines too.
    lists["CameraGroups.txt"] =
        Lines({"# Camera groups of the valley: exclusion lines keep similar views apart.", "5, 6", "1, 4, 10, 7",
               "2, 3", "9, 10", "3, 8", "7, 6", "4, 9", "8, 10", "Start groups: 1, 2, 3, 4",
               "Groups with fade: 1, 2, 3, 4, 5, 6, 7, 8, 9, 10", "Reversive groups: 1, 2, 3, 4, 5, 6, 7, 8, 9, 10",
               "#Static groups:", "#Cycled groups:"});
    lists["UnderwaterObjects.txt"] = Lines({"Lake_stones.*", "Boat01", "Boat02", "Boat03"});
    lists["AbovewaterObjects.txt"] = Lines(AbovewaterLines(valley));
    lists["custom_fog.txt"] =
        Lines({"[Panorama_far]", "Panorama_far.*", "[Panorama_near]", "Panorama_(near|city).*", "[Skybox_Moon_Clouds]",
               "Skybox.*", "Moon", "bb2_Moon_halo_01", "cirrostratus_.*", "Altostratus_.*", "Cumulus_.*"});
    // Solid props from several parts of the generator meet here; Torch_poles, Candles and
    // Bonfire_logs, for example, are the objects AddFire makes. A new kind of prop needs its own
    // entry to be matched.
    lists["LayeredFog.txt"] = Lines(
        {"Terrain.*",      "Riverbank.*",    "House[0-9]+",    "House[0-9]+_windows", "Sarai",       "Sarai_fan.*",
         "Mill_0[1-4]",    "Windpump[0-9]+", "Fence[0-9]+",    "Graveyard_wall.*",    "Grave[0-9]+", "Well[0-9]+",
         "Cauldron[0-9]+", "Boat[0-9]+",     "Boat[0-9]+_oar", "Lake_stones.*",       "Grass.*",     "Manzanita_.*",
         ".*trunk.*",      "Torch_poles.*",  "Candles.*",      "Bonfire_logs.*",      "Duck[0-9]*",  "Swan[0-9]*"});
    lists["Leaves.txt"] = Lines({"[Grass]", "[Leaves]", "[Bush]"});
    // The one list written without a final line break.
    lists["Clouds_Render_Order.txt"] = Lines(CloudNames(), false);
    lists["alphablend_disable.txt"] = Lines({".*[Cc]over.*", ".*[Ll]eaves.*", "Mill_sails03"});
    return lists;
}

// Builds one "name value" line per key, under a heading of two ";" lines. The shots should be
// those AddCameras returned, so that the key names match the cameras in the scene.
std::string TuningKeys(const std::vector<Shot>& shots)
{
    std::string text = "; The generated valley's cameras (speeds in metres a second, fields of view in radians),\n"
                       "; its window and sail materials and the rotor shadows' projectors (tools/valleygen).\n";
    // One key with its value and line break has to fit in here; snprintf would cut a longer one,
    // losing the break and joining it to the next key.
    char line[160];
    auto key = [&](const std::string& name, double value) {
        // Floats are widened to double before printing, so a speed of 0.9f comes out as
        // 0.8999999762.
        std::snprintf(line, sizeof(line), "%s %.10f\n", name.c_str(), value);
        text += line;
    };
    for (const Shot& shot : shots) {
        key("CameraSelector.Speeds." + shot.name, shot.speed);
        key("CameraSelector.FOVs." + shot.name + ".Start", shot.fovStart);
        key("CameraSelector.FOVs." + shot.name + ".End", shot.fovEnd);
    }
    key("Materials.Window.BumpFactor", 1);
    key("Materials.Window.EnvironmentFactor", 0.8);
    // Both sides of the sails get the same values, so a change in this loop affects front and back
    // alike.
    for (const char* side : {"Materials.Lightmap_front.", "Materials.Lightmap_back."}) {
        const std::string prefix = side;
        key(prefix + "TopColor.r", 1.0), key(prefix + "TopColor.g", 1.0), key(prefix + "TopColor.b", 1.0);
        key(prefix + "BottomColor.r", 0.72), key(prefix + "BottomColor.g", 0.78), key(prefix + "BottomColor.b", 0.92);
        key(prefix + "Height1", 13), key(prefix + "Height2", 17);
    }
    key("ProjShadows.Mill01.RotSpeed", -2.5);
    key("ProjShadows.Mill02.RotSpeed", -2);
    key("ProjShadows.Mill01.InitialAngle", 0);
    key("ProjShadows.Mill01.ZAngle", 0);
    // Height and width are just over twice kRotorRadius, 15.2, so the whole rotor fits with a
    // narrow margin. They should follow if that radius changes.
    key("ProjShadows.Mill01.ProjHeight", 15.3);
    key("ProjShadows.Mill01.ProjWidth", 15.3);
    return text;
}

} // namespace Valley
