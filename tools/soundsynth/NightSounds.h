// The sounds of the night landscape, rendered as mono samples at kSoundRate, and the
// stereo music loop (interleaved) at kMusicRate.
#pragma once

#include <vector>

constexpr long kSoundRate = 22050;
constexpr long kMusicRate = 22050;

std::vector<float> RenderAmbientNight();
std::vector<float> RenderGraveyardWind();
std::vector<float> RenderMillRotor();
std::vector<float> RenderRaven(int variant);
std::vector<float> RenderOwl(int variant);
std::vector<float> RenderWolf(int variant);
std::vector<float> RenderMusic();
