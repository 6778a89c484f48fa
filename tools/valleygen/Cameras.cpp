#include "Cameras.h"

#include "Layout.h"
#include "Mills.h"
#include "Noise.h"
#include "Terrain.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace Valley {

namespace {

constexpr int kKeys = 61; // two seconds of keys at 30 per second; the selector scales the time

// A shot: the eye's path from start to end bowing sideways by `bow` metres
// in the middle, heights over the ground (or the water), and where it looks.
struct Path {
    D3DXVECTOR3 eyeFrom, eyeTo;
    D3DXVECTOR3 lookFrom, lookTo;
    float bow;
    float speed;
    float fov;
};

// Ten groups of three. Groups 1-4 open a run: wide establishing views.
const Path kPaths[10][3] = {
    // 1: the valley from the south slope, the lake and the moon beyond.
    {{{-22, -96, 15}, {2, -100, 16}, {10, 30, 3}, {15, 30, 4}, 3, 0.9f, 0.75f},
     {{62, -86, 13}, {46, -94, 14}, {0, 22, 3}, {-4, 22, 3}, 2, 0.8f, 0.8f},
     {{-104, -64, 18}, {-98, -78, 19}, {20, 24, 2}, {24, 26, 2}, 2, 0.85f, 0.8f}},
    // 2: along the south shore at eye height, across the water to Mill_02.
    {{{-32, -22, 2.2f}, {-10, -26, 2.4f}, {22, 60, 7}, {32, 60, 7}, 1.5f, 0.7f, 0.8f},
     {{14, -25, 2.0f}, {31, -23, 2.2f}, {50, 46, 8}, {44, 46, 8}, 1.5f, 0.65f, 0.8f},
     {{-47, -10, 2.5f}, {-41, -21, 2.5f}, {10, 30, 3}, {15, 32, 3}, 1, 0.6f, 0.8f}},
    // 3: Mill_01 and its turning sails.
    {{{-18, -50, 3}, {-24, -57, 4}, {-38, -37, 10}, {-38, -37, 9}, 1, 0.55f, 0.8f},
     {{-56, -19, 2.5f}, {-51, -13, 3}, {-38, -37, 9}, {-37, -37, 9}, 1, 0.51f, 0.8f},
     {{-28, -14, 7}, {-45, -13, 7}, {-38, -37, 6}, {-39, -37, 6}, 2, 0.6f, 0.8f}},
    // 4: the farmyard: houses with lit windows, the well and the cauldron.
    {{{-2, -20, 3}, {9, -18, 3.2f}, {30, -38, 3}, {32, -38, 3}, 1, 0.55f, 0.8f},
     {{56, -56, 4}, {61, -45, 4}, {30, -36, 2}, {30, -37, 2}, 1, 0.6f, 0.8f},
     {{18, -17, 2}, {32, -17, 2.2f}, {22, -40, 2}, {30, -40, 2}, 1, 0.55f, 0.8f}},
    // 5: the graveyard.
    {{{-58, -4, 3}, {-54, -12, 3}, {-74, -22, 1.5f}, {-74, -23, 1.5f}, 1, 0.51f, 0.8f},
     {{-92, -42, 4}, {-96, -30, 4}, {-72, -20, 1}, {-72, -21, 1}, 1.5f, 0.55f, 0.8f},
     {{-76, -2, 6}, {-62, -4, 6}, {-78, -26, 0}, {-74, -26, 0}, 1, 0.6f, 0.8f}},
    // 6: the barn and the wind wheels.
    {{{58, 12, 3}, {57, 0, 3}, {76, -8, 4}, {77, -8, 4}, 1, 0.6f, 0.8f},
     {{96, -32, 4}, {101, -18, 4}, {76, -8, 4}, {76, -8, 5}, 1.5f, 0.65f, 0.8f},
     {{58, -26, 2.5f}, {65, -32, 2.5f}, {80, -6, 5}, {80, -8, 5}, 1, 0.55f, 0.8f}},
    // 7: low over the water among the boats.
    {{{-27, -7, 1.5f}, {-21, -13, 1.5f}, {-14, 4, 0.5f}, {-13, 4, 0.5f}, 1, 0.51f, 0.8f},
     {{-2, 32, 2}, {6, 35, 2}, {10, 20, 0.3f}, {11, 20, 0.3f}, 1, 0.51f, 0.8f},
     {{41, -13, 1.8f}, {43, 1, 1.8f}, {27, -4, 0.3f}, {26, -4, 0.3f}, 1.5f, 0.55f, 0.8f}},
    // 8: Mill_02 on the north-east bank.
    {{{30, 62, 3}, {25, 55, 3}, {48, 44, 9}, {48, 44, 9}, 1, 0.6f, 0.8f},
     {{71, 30, 4}, {69, 41, 4}, {48, 44, 10}, {48, 45, 10}, 1, 0.6f, 0.8f},
     {{10, 47, 2.5f}, {21, 56, 2.5f}, {48, 44, 8}, {49, 44, 8}, 1.5f, 0.65f, 0.8f}},
    // 9: the north bank's houses, looking back over the lake.
    {{{-24, 82, 4}, {-36, 87, 4}, {-40, 30, 2}, {-42, 30, 2}, 1.5f, 0.7f, 0.8f},
     {{-8, 36, 2.5f}, {-20, 33, 2.5f}, {-45, 50, 3}, {-46, 50, 3}, 1, 0.6f, 0.8f},
     {{-88, 28, 13}, {-82, 14, 13}, {-30, 50, 2}, {-28, 48, 2}, 1.5f, 0.65f, 0.8f}},
    // 10: high views over the whole valley and the sky.
    {{{0, -62, 30}, {-18, -64, 32}, {0, 40, 10}, {-4, 40, 10}, 3, 1.0f, 0.8f},
     {{122, -40, 25}, {116, -28, 25}, {0, 20, 0}, {0, 22, 0}, 2, 1.13f, 0.8f},
     {{-62, 82, 22}, {-74, 70, 22}, {20, 0, 0}, {22, -2, 0}, 3, 1.05f, 0.8f}}};

// Heights in the table are over the ground or the water, whichever is higher.
D3DXVECTOR3 OverGround(const D3DXVECTOR3& p) { return {p.x, p.y, std::max(TerrainHeight(p.x, p.y), kWaterZ) + p.z}; }

// Gentle easing, the same at both ends, so the shot reads both ways.
float Ease(float t) { return t * 0.7f + (0.5f - 0.5f * std::cos(kPi * t)) * 0.3f; }

} // namespace

std::vector<Shot> AddCameras(CValleyPack& pack)
{
    std::vector<Shot> shots;
    for (int g = 0; g < 10; ++g)
        for (int c = 0; c < 3; ++c) {
            const Path& path = kPaths[g][c];
            char name[32];
            std::snprintf(name, sizeof(name), "Camera_%02d_%02d", g + 1, c + 1);
            D3DXMATRIX projection;
            D3DXMatrixPerspectiveFovLH(&projection, path.fov, 16.0f / 9.0f, 0.5f, 7000.0f);
            ScenePack::Camera* camera = PackWriter::AddCamera(pack.m_Scene, name, projection);
            char metadata[96];
            std::snprintf(metadata, sizeof(metadata), R"({"camera_fov_start": %.2f, "camera_fov_end": %.2f})", path.fov,
                          path.fov);
            camera->mutable_object()->set_metadata(metadata);

            const D3DXVECTOR3 from = OverGround(path.eyeFrom), to = OverGround(path.eyeTo);
            D3DXVECTOR3 along = to - from, side;
            const D3DXVECTOR3 up(0, 0, 1);
            D3DXVec3Cross(&side, &up, &along);
            D3DXVec3Normalize(&side, &side);
            float length = 0;
            D3DXVECTOR3 previous = from;
            for (int k = 0; k < kKeys; ++k) {
                const float t = Ease(float(k) / float(kKeys - 1));
                D3DXVECTOR3 eye = from + along * t + side * (path.bow * std::sin(kPi * t));
                // Never lower than 1.2 m over the ground or the water along the way.
                eye.z = std::max(eye.z, std::max(TerrainHeight(eye.x, eye.y), kWaterZ) + 1.2f);
                const D3DXVECTOR3 look = path.lookFrom + (path.lookTo - path.lookFrom) * t;
                const int time = int(std::lround(double(k) * 1000.0 / 30.0));
                PackWriter::AddMatrixFrame(*camera->mutable_object(), time, CameraPlacement(eye, look));
                const D3DXVECTOR3 step = eye - previous;
                length += D3DXVec3Length(&step);
                previous = eye;
            }
            shots.push_back({name, path.fov, path.fov, path.speed, length});
        }
    return shots;
}

} // namespace Valley
