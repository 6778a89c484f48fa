// Shader pairs the compiler, assembler and rendering tests share.
#pragma once

// vs_3_0 / ps_3_0: constants at fixed registers, two samplers.
inline constexpr const char* kHlslVertex = R"(
float4x4 WorldViewProj : register(c0);
float4 Tint : register(c6);
float Scale : register(c9);
struct VSOut { float4 pos : POSITION; float2 uv : TEXCOORD0; float4 col : COLOR0; };
VSOut main(float4 pos : POSITION, float2 uv : TEXCOORD0)
{
    VSOut o;
    o.pos = mul(pos, WorldViewProj);
    o.uv = uv * Scale;
    o.col = Tint;
    return o;
}
)";

inline constexpr const char* kHlslPixel = R"(
sampler Base : register(s0);
sampler Detail : register(s3);
float4 Mix : register(c2);
float4 main(float2 uv : TEXCOORD0, float4 col : COLOR0) : COLOR
{
    return tex2D(Base, uv) * col + tex2D(Detail, uv) * Mix;
}
)";

// vs.1.1 / ps.1.4 doing the same work in assembly.
inline constexpr const char* kAsmVertex = R"(vs.1.1
dcl_position v0
dcl_texcoord0 v7
m4x4 oPos, v0, c0       ; c0-c3: the transposed world-view-projection
mov oD0, c6
mul oT0, v7, c9.x
)";

inline constexpr const char* kAsmPixel = R"(ps.1.4
texld r0, t0
texld r3, t0
mul r0, r0, v0
mad r0, r3, c2, r0
)";
