// The scene's side of the swaying foliage: reads the groups of "Leaves.txt",
// turns their objects into Leaves (in high quality), binds each group's
// "Leaves.<group>." keys to them, and runs the leaves pass every frame.
//
// "Leaves.txt": empty lines are skipped; "[Name]" opens a group; any other
// line is a pattern whose matching geometry objects join the current group.
// Lines are not trimmed, and a group that matches nothing is dropped.
#pragma once

#include "LeavesManager.h"

#include <memory>
#include <string>
#include <vector>

class GeomObject;
class Scene;
class TuningControl;

struct LeafGroup {
    std::string sName;
    std::vector<GeomObject*> Objects;
};

class CLeavesSetup {
public:
    CLeavesSetup(Scene& scene, TuningControl& tuning);

    static std::vector<LeafGroup> ReadGroups(const std::vector<std::string>& lines, const Scene& scene);
    // highQuality: graphics quality 2 or more; below that the objects only
    // lose their alpha blending.
    void SetupLeaves(bool highQuality);
    void RegisterLeavesTuning(Leaves* leaves, const LeafGroup& group);
    // The frame's fog for every foliage object, then the leaves far to near.
    void DrawLeaves(const LeavesFogSettings& fog);

    std::unique_ptr<LeavesManager> m_pLeaves;
    std::vector<LeafGroup> m_Groups;

private:
    Scene& m_Scene;
    TuningControl& m_Tuning;
    // Expires with this owner: the tuning tree may outlive it.
    std::shared_ptr<const void> m_pLifetime = std::make_shared<int>(0);
};
