// The lake's surface: three scrolling samples of one ripple normal map, the
// planar reflection of the banks (mixed with the environment cube) against
// the refraction of the lake bed, tinted by how deep the bed lies, weighed
// by a Fresnel term and fogged by distance. The surface is in world space
// (z up), so MatrixWorld is the identity. The reflection and refraction are
// screen pictures fitted to the lake's screen rectangle: ProjectionScale and
// ProjectionShift carry a clip position into them. The mirror picture is
// upside down, so its v runs the other way. Single values are declared as
// float4 and read in x: each then has a constant register of its own, as
// SetFloat expects.

float4x4 MatrixWorld : MatrixWorld;
float4x4 MatrixWorldView : MatrixWorldView;
float4x4 MatrixWorldViewProjection : MatrixWorldViewProjection;

float4 BumpTexCoordDispl1 : BumpTexCoordDispl1;
float4 BumpTexCoordDispl2 : BumpTexCoordDispl2;
float4 BumpTexCoordDispl3 : BumpTexCoordDispl3;
float4 BumpTexCoordTile : BumpTexCoordTile = {5, 0, 0, 0};
float4 BumpCorrection : BumpCorrection = {0.5, 0.5, 0.5, 0};
float4 BumpAttenuationMin : BumpAttenuationMin = {0, 0, 0, 0};
float4 BumpAttenuationMax : BumpAttenuationMax = {100000, 0, 0, 0};

float4 RefractExpansionVertex : RefractExpansionVertex;
float4 RefractDisplVertex : RefractDisplVertex;
float4 RefractDepth : RefractDepth;
float4 ReflectIntensityVertex : ReflectIntensityVertex;
float4 RefractIntensityPixel : RefractIntensityPixel = {0.2, 0, 0, 0};
float4 RefractAttenuation : RefractAttenuation = {1, 0, 0, 0};
float4 ReflectIntensityPixel : ReflectIntensityPixel = {0.1, 0, 0, 0};
float4 RefractFogColor : RefractFogColor = {0, 0.1, 0.15, 1};
float4 RefractShadeColor : RefractShadeColor = {1, 1, 1, 1};
float4 ReflectShadeColor : ReflectShadeColor = {1, 1, 1, 1};
float4 ProjectionScale : ProjectionScale = {0.5, 0.5, 1, 1};
float4 ProjectionShift : ProjectionShift = {0, 0, 0, 0};
float4 FresnelPow : FresnelPow = {3, 0, 0, 0};
float4 EyePosition : EyePosition;
float4 FogDensity : FogDensity;
float4 FogDensity2 : FogDensity2;
float4 FogColor : FogColor;
float4 ReflectionBrightness : ReflectionBrightness = {1, 0, 0, 0};
float4 ReflectionContrast : ReflectionContrast = {1, 0, 0, 0};
float4 PlanarVsCubemapFactor : PlanarVsCubemapFactor = {2, 0, 0, 0};

texture TexDiffuse : TextureDiffuse;
texture TexBump : TextureBump;
texture TexEnvironment : TextureEnvironment;
texture TexReflection : TextureReflection;
texture TexRefraction : TextureRefraction;
texture TexDepth : TextureDepth;
#ifdef USE_SPECULAR_PLANAR_TEXTURE
texture TexSpecular : TextureSpecular;
sampler2D SpecularSampler = sampler_state { Texture = <TexSpecular>; MinFilter = Linear; MagFilter = Linear; AddressU = Clamp; AddressV = Clamp; };
#endif

sampler2D BumpSampler = sampler_state { Texture = <TexBump>; MinFilter = Linear; MagFilter = Linear; MipFilter = Linear; AddressU = Wrap; AddressV = Wrap; };
samplerCUBE EnvironmentSampler = sampler_state { Texture = <TexEnvironment>; MinFilter = Linear; MagFilter = Linear; };
sampler2D ReflectionSampler = sampler_state { Texture = <TexReflection>; MinFilter = Linear; MagFilter = Linear; AddressU = Clamp; AddressV = Clamp; };
sampler2D RefractionSampler = sampler_state { Texture = <TexRefraction>; MinFilter = Linear; MagFilter = Linear; AddressU = Clamp; AddressV = Clamp; };
sampler2D DepthSampler = sampler_state { Texture = <TexDepth>; MinFilter = Point; MagFilter = Point; AddressU = Clamp; AddressV = Clamp; };

struct VSOutput
{
    float4 position : POSITION;
    float3 world : TEXCOORD0;
    float4 clip : TEXCOORD1;
};

VSOutput WaterVS(float3 position : POSITION)
{
    VSOutput output;
    float4 world = mul(float4(position, 1), MatrixWorld);
    output.position = mul(world, MatrixWorldViewProjection);
    output.world = world.xyz;
    output.clip = output.position;
    return output;
}

float4 WaterPS(float3 world : TEXCOORD0, float4 clip : TEXCOORD1) : COLOR
{
    float3 toEye = EyePosition.xyz - world;
    float distance = length(toEye);
    float3 view = toEye / max(distance, 0.0001);

    // Ripples: three layers of the one normal map, fading out with distance.
    float2 uv = world.xy * BumpTexCoordTile.x;
    float3 ripple = tex2D(BumpSampler, uv + BumpTexCoordDispl1.xy).xyz * 2 - 1;
    ripple += tex2D(BumpSampler, uv * 0.71 + BumpTexCoordDispl2.xy).xyz * 2 - 1;
    ripple += tex2D(BumpSampler, uv * 1.37 + BumpTexCoordDispl3.xy).xyz * 2 - 1;
    float fade = 1 - saturate((distance - BumpAttenuationMin.x) / max(BumpAttenuationMax.x - BumpAttenuationMin.x, 0.0001));
    float2 tilt = ripple.xy / 3 * BumpCorrection.xy * 2 * fade;
    float3 normal = normalize(float3(tilt, 1));

    // Screen pictures: the refraction upright, the reflection upside down.
    float2 ndc = clip.xy / clip.w + ProjectionShift.xy;
    float2 refractionUv = float2(ndc.x * ProjectionScale.x + 0.5, -ndc.y * ProjectionScale.y + 0.5);
    float2 reflectionUv = float2(refractionUv.x, ndc.y * ProjectionScale.y + 0.5);

    float4 planar = tex2D(ReflectionSampler, reflectionUv + tilt * ReflectIntensityPixel.x);
    planar.rgb = saturate(((planar.rgb - 0.5) * ReflectionContrast.x + 0.5) * ReflectionBrightness.x);
    float4 cube = texCUBE(EnvironmentSampler, reflect(-view, normal));
    float3 reflection = lerp(cube.rgb, planar.rgb, saturate(PlanarVsCubemapFactor.x * 0.5)) * ReflectShadeColor.rgb;

#ifdef USE_REFRACTION_TEXTURE
    float3 below = tex2D(RefractionSampler, refractionUv + tilt * RefractIntensityPixel.x).rgb * RefractShadeColor.rgb;
    float depth = tex2D(DepthSampler, refractionUv).r;
    float3 refraction = lerp(below, RefractFogColor.rgb, saturate(depth * RefractAttenuation.x));
#else
    float3 refraction = RefractFogColor.rgb;
#endif

    float fresnel = pow(1 - saturate(dot(view, normal)), FresnelPow.x);
    float3 colour = lerp(refraction, reflection, fresnel);
#ifdef USE_SPECULAR_PLANAR_TEXTURE
    colour += tex2D(SpecularSampler, reflectionUv).rgb;
#endif
    float fog = exp(-distance * distance * FogDensity2.x);
    return float4(lerp(FogColor.rgb, colour, fog), 1);
}

technique main
{
    pass P0
    {
        ZEnable = True;
        ZWriteEnable = True;
        CullMode = None;
        AlphaBlendEnable = False;
        AlphaTestEnable = False;
        FogEnable = False;
        VertexShader = compile vs_1_1 WaterVS();
        PixelShader = compile ps_2_0 WaterPS();
    }
}
