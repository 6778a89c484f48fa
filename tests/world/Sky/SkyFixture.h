// A small sky scene for the sky's tests, written with the pack writer: a dome
// "Skybox" glowing at the horizon and clear overhead, a Milky Way sphere "Space01"
// painted in celestial orientation,
// the moon's glow "Moon_01", the names the sky looks for, and cameras placed the way
// the valley's are (a proper rotation, looking along the local -z). The environment
// puts it, the generated star catalogue and sprite and the effects the sky uses into
// the main storage, on a headless device.
#pragma once

#include "ImageCompare.h"
#include "MemoryStorage.h"
#include "SceneTestDevice.h"

#include "Scene/Scene.pb.h"

#include <d3d9.h>
#include <d3dx9math.h>

#include <memory>
#include <string>
#include <vector>

class Scene;

namespace SkyFixture {
const unsigned Width = 512;
const unsigned Height = 512;

// The dome's colours: the horizon's glow and the clear sky overhead.
const D3DXCOLOR HorizonColour(40 / 255.0f, 55 / 255.0f, 85 / 255.0f, 1);
const D3DXCOLOR ZenithColour(8 / 255.0f, 12 / 255.0f, 28 / 255.0f, 1);

// A camera's placement at the origin looking along forward with +Z up: rows are the
// local x (screen right), y (screen up) and z (backwards) axes.
D3DXMATRIX CameraPlacement(const D3DXVECTOR3& forward);
// The galactic latitude of a J2000 right ascension and declination, degrees.
double GalacticLatitude(double ra, double dec);
// The unit direction of an azimuth from south (+X) towards east (+Y) and an elevation, degrees.
D3DXVECTOR3 Direction(float azimuth, float elevation);

struct Options {
    bool dome = true;
    bool space = false;
    // With space: a first sphere "Space01" in the dome's colours under the Milky Way's "Space02".
    bool twoSpaceLayers = false;
    bool moonGlow = false;
    // Objects the sky must leave alone: a name with text before "Skybox".
    bool decoys = false;
};

// Cameras "CameraSouth" (26 degrees east of south, 56 degrees up, 40 degrees wide),
// "CameraNorth" (at the pole's height, 65 wide) and "CameraZenith" (straight up, 90 wide).
ScenePack::Scene MakePack(const Options& options);

class Environment {
public:
    Environment();
    ~Environment();
    bool HasDevice() const { return Device() != nullptr; }
    IDirect3DDevice9* Device() const { return m_pDevice->Device(); }
    // Loads the pack as "SkyFixture.SSS" into a new scene.
    std::unique_ptr<Scene> Load(const ScenePack::Scene& pack);
    FirstPicture::Frame ReadBackBuffer() const { return m_pDevice->ReadBackBuffer(); }
    CMemoryStorage& Storage() { return m_Storage; }

private:
    CMemoryStorage m_Storage;
    std::unique_ptr<SceneTestDevice> m_pDevice;
};

// Compares with reference/<name>.png under a tolerance, or rewrites it when
// QUELLMOOR_UPDATE_REFERENCES is 1; on a mismatch the frame goes to sky-output/.
void ExpectMatchesReference(const FirstPicture::Frame& frame, const std::string& name);
} // namespace SkyFixture
