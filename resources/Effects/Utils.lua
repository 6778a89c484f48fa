-- Shader text shared by the effect files' Lua blocks. Each function returns
-- HLSL source for a block to print.

local mixers = {
    -- 0: blend from the first map to the second by the amount
    [0] = "return lerp(a, b, amount);",
    -- 1: multiply, faded in by the amount
    [1] = "return lerp(a, a * b, amount);",
    -- 2: screen, faded in by the amount
    [2] = "return lerp(a, 1 - (1 - a) * (1 - b), amount);",
    -- 3: add, faded in by the amount
    [3] = "return saturate(a + b * amount);",
}

-- float3 Mix(float3 a, float3 b, float amount) for one mixing type; unknown
-- types blend.
function MixFunction(mixType)
    local body = mixers[mixType] or mixers[0]
    return "float3 Mix(float3 a, float3 b, float amount)\n{\n    " .. body .. "\n}\n"
end

-- Linear fixed-function style fog factor from FogParams (mode, density,
-- 1 / (end - start), end).
function FogFunctions()
    return [[
float FogFactor(float distance, float4 fogParams)
{
    return saturate((fogParams.w - distance) * fogParams.z);
}
]]
end
