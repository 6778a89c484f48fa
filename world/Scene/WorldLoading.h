// Steps of loading the world scene that stand on their own: the texture
// quality, the loading screen's step total, the clear colour, the list of
// objects drawn without alpha blending, the tangent spaces and the
// environment cube.
#pragma once

#include <d3d9.h>

#include <string>
#include <vector>

class CSettingsTree;
class Scene;

class CWorldLoading {
public:
    static constexpr char kScenePack[] = "Quellmoor.SSS";
    static constexpr char kBatPack[] = "Bat01.SSS";
    // The loading screen's share of the sounds.
    static constexpr int kSoundLoadingSteps = 40;

    // "GraphicsQuality" when it is an integer, else 0.
    static int GraphicsQuality(CSettingsTree& settings);
    // Parses both packs (kept for the load) and returns their steps, with the
    // sounds' share unless "DisableSound" is a non-zero integer.
    static int CountLoadingSteps(Scene& scene, CSettingsTree& settings);
    // Opaque clear colour from channels 0..1 (the low 8 bits of channel x 255).
    static D3DCOLOR ClearColor(float r, float g, float b);
    // Every geometry object whose whole name matches a line (ECMAScript) draws
    // without alpha blending, whatever its material says.
    static void DisableAlphaBlending(Scene& scene, const std::vector<std::string>& patterns);
    // Builds the tangent space of every mesh whose material needs one.
    static void ComputeTangents(Scene& scene);
    // The cube texture "Environment.dds" of the main storage; null when it is
    // missing or cannot be made.
    static IDirect3DCubeTexture9* LoadEnvironmentCube();
};
