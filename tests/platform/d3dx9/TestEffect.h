// An effect file in the form of the shipped water effects: parameters by
// semantic, a texture with its sampler_state, one technique of one pass.
#pragma once

inline constexpr const char* kTestEffect = R"(// Test effect
float4x4 MatrixWorldViewProjection : MatrixWorldViewProjection;
float4 FogColor : FogColor < string UIName = "Fog"; > = {1, 0, 0, 1};
shared float FogDensity : FogDensity = 0.5;
texture TexDiffuse : TextureDiffuse;
sampler2D DiffuseSampler = sampler_state
{
    Texture = <TexDiffuse>;
    MinFilter = Linear; MagFilter = LINEAR; AddressU = Clamp;
};
struct VSOut { float4 pos : POSITION; float2 uv : TEXCOORD0; };
VSOut VS(float4 pos : POSITION, float2 uv : TEXCOORD0)
{
    VSOut o;
    o.pos = mul(pos, MatrixWorldViewProjection);
    o.uv = uv;
    return o;
}
float4 PS(float2 uv : TEXCOORD0) : COLOR
{
#ifdef USE_REFRACTION_TEXTURE
    return tex2D(DiffuseSampler, uv) * FogColor * FogDensity;
#else
    return FogColor;
#endif
}
technique main
{
    pass P0
    {
        CullMode = None;
        AlphaBlendEnable = true;
        SrcBlend = SrcAlpha; DestBlend = InvSrcAlpha;
        VertexShader = compile vs_1_1 VS();
        PixelShader = compile ps_2_0 PS();
    }
}
)";
