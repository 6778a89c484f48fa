// Reads the effect-file constructs HLSL itself lacks: techniques and passes
// with their shader and state assignments, texture parameters, sampler_state
// blocks, semantics and annotations of globals. What is left is plain HLSL
// for the shader compiler, with line numbers unchanged.
#pragma once

#include <d3d9.h>

#include <string>
#include <utility>
#include <vector>

namespace QmDx {

struct EffectParameter {
    std::string name;
    std::string semantic;
    std::string type; // as written: float4x4, float, texture...
    bool texture = false;
    std::vector<float> defaults; // the numbers of its initialiser
};

struct EffectSampler {
    std::string name;
    std::string texture; // the texture parameter of "Texture = <name>"
    std::vector<std::pair<D3DSAMPLERSTATETYPE, DWORD>> states;
};

struct EffectShader {
    std::string profile; // empty when the pass sets none
    std::string entry;
};

struct EffectPass {
    std::string name;
    EffectShader vertex;
    EffectShader pixel;
    std::vector<std::pair<D3DRENDERSTATETYPE, DWORD>> states;
};

struct EffectTechnique {
    std::string name;
    std::vector<EffectPass> passes;
};

struct EffectDescription {
    std::string hlsl;
    std::vector<EffectParameter> parameters;
    std::vector<EffectSampler> samplers;
    std::vector<EffectTechnique> techniques;
};

// Takes preprocessed text. False with "name(line,col): error: text".
bool ParseEffect(const std::string& text, const std::string& name, EffectDescription& out, std::string& messages);

} // namespace QmDx
