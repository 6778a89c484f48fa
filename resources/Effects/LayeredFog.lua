-- The valley's ground fog, shared by the "LayeredFog." effects' pixel
-- shaders: a slab of fog from FogParams2.z up to a top at FogParams2.w that two
-- scrolled samples of the fog texture (the "Projection" map) raise and lower by
-- the waves' heights. The fog taken in is Density (FogParams2.y) times the part
-- of the view ray inside the slab, times Opacity (FogParams2.x); it covers
-- SceneSize.x by -SceneSize.y metres centred on SceneSize.zw and thins out at
-- the edges. The shader declares Projection, EyePosition, Time, FogParams2,
-- Wave1Params, Wave2Params and SceneSize.

-- float GroundFog(float3 world): the share of fog colour at a world position.
function GroundFogFunction()
    return [[
// The share of fog the view ray from the eye to the point takes in.
float GroundFog(float3 world)
{
    float2 area = (world.xy - SceneSize.zw) / SceneSize.xy + 0.5;
    float2 edge = min(area, 1 - area);
    float inside = saturate(min(edge.x, edge.y) * 10 + 0.5);
    float wave1 = tex2D(Projection, world.xy * Wave1Params.w + Time.x * Wave1Params.xy * Wave1Params.w).r;
    float wave2 = tex2D(Projection, world.xy * Wave2Params.w + Time.x * Wave2Params.xy * Wave2Params.w).r;
    float top = FogParams2.w + (wave1 - 0.5) * 2 * Wave1Params.z + (wave2 - 0.5) * 2 * Wave2Params.z;
    float3 ray = world - EyePosition.xyz;
    float low = min(world.z, EyePosition.z);
    float high = max(world.z, EyePosition.z);
    float overlap = max(min(high, top) - max(low, FogParams2.z), 0);
    float span = max(high - low, 0.001);
    float path = length(ray) * min(overlap / span, 1);
    return saturate(1 - exp(-FogParams2.y * path)) * FogParams2.x * inside;
}
]]
end
