// Names and value texts of device states for debug output, and a test that
// drives the render-state cache with random changes and compares every cached
// value with what the device reports, logging each difference by name.
#pragma once

#include <d3d9.h>

#include <string>

const std::string& GetTextureStageStateName(D3DTEXTURESTAGESTATETYPE state);
const std::string& GetRenderStateName(D3DRENDERSTATETYPE state);
std::string StateValueToText(DWORD value);
std::string GetSamplerStateName(D3DSAMPLERSTATETYPE state);
std::string GetSamplerStateValueText(D3DSAMPLERSTATETYPE state, DWORD value);
std::string GetTransformStateName(D3DTRANSFORMSTATETYPE state);
std::string MatrixToText(const float matrix[16]);

// passes × steps random changes (1000 × 5000 by default) on the render-device
// state and its device; save levels are pushed and popped at random between passes.
void TestDeviceStateCache(int passes = 1000, int steps = 5000);
