// The plain water: one ripple layer, the planar reflection against the
// refraction (or the refraction fog colour) by a Fresnel term. The lake of
// the valley is drawn with "JapaneseWater.fx"; this is the water shader's
// default file name. Single values are float4 read in x, one register each.

float4x4 MatrixWorldViewProjection : MatrixWorldViewProjection;
float4 BumpTexCoordDispl1 : BumpTexCoordDispl1;
float4 BumpTexCoordTile : BumpTexCoordTile = {5, 0, 0, 0};
float4 ReflectIntensityPixel : ReflectIntensityPixel = {0.1, 0, 0, 0};
float4 RefractIntensityPixel : RefractIntensityPixel = {0.2, 0, 0, 0};
float4 RefractFogColor : RefractFogColor = {0, 0.1, 0.15, 1};
float4 ProjectionScale : ProjectionScale = {0.5, 0.5, 1, 1};
float4 ProjectionShift : ProjectionShift = {0, 0, 0, 0};
float4 FresnelPow : FresnelPow = {3, 0, 0, 0};
float4 EyePosition : EyePosition;

texture TexBump : TextureBump;
texture TexReflection : TextureReflection;
texture TexRefraction : TextureRefraction;
sampler2D BumpSampler = sampler_state { Texture = <TexBump>; MinFilter = Linear; MagFilter = Linear; AddressU = Wrap; AddressV = Wrap; };
sampler2D ReflectionSampler = sampler_state { Texture = <TexReflection>; MinFilter = Linear; MagFilter = Linear; AddressU = Clamp; AddressV = Clamp; };
sampler2D RefractionSampler = sampler_state { Texture = <TexRefraction>; MinFilter = Linear; MagFilter = Linear; AddressU = Clamp; AddressV = Clamp; };

struct VSOutput
{
    float4 position : POSITION;
    float3 world : TEXCOORD0;
    float4 clip : TEXCOORD1;
};

VSOutput WaterVS(float3 position : POSITION)
{
    VSOutput output;
    output.position = mul(float4(position, 1), MatrixWorldViewProjection);
    output.world = position;
    output.clip = output.position;
    return output;
}

float4 WaterPS(float3 world : TEXCOORD0, float4 clip : TEXCOORD1) : COLOR
{
    float3 view = normalize(EyePosition.xyz - world);
    float2 tilt = (tex2D(BumpSampler, world.xy * BumpTexCoordTile.x + BumpTexCoordDispl1.xy).xy * 2 - 1) * 0.5;
    float3 normal = normalize(float3(tilt, 1));
    float2 ndc = clip.xy / clip.w + ProjectionShift.xy;
    float2 refractionUv = float2(ndc.x * ProjectionScale.x + 0.5, -ndc.y * ProjectionScale.y + 0.5);
    float2 reflectionUv = float2(refractionUv.x, ndc.y * ProjectionScale.y + 0.5);
    float3 reflection = tex2D(ReflectionSampler, reflectionUv + tilt * ReflectIntensityPixel.x).rgb;
#ifdef USE_REFRACTION_TEXTURE
    float3 refraction = tex2D(RefractionSampler, refractionUv + tilt * RefractIntensityPixel.x).rgb;
#else
    float3 refraction = RefractFogColor.rgb;
#endif
    float fresnel = pow(1 - saturate(dot(view, normal)), FresnelPow.x);
    return float4(lerp(refraction, reflection, fresnel), 1);
}

technique main
{
    pass P0
    {
        ZEnable = True;
        ZWriteEnable = True;
        CullMode = None;
        AlphaBlendEnable = False;
        VertexShader = compile vs_1_1 WaterVS();
        PixelShader = compile ps_2_0 WaterPS();
    }
}
