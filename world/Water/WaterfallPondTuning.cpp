// The water shader object's tunable parameters: which keys it binds under
// its prefix, their defaults, and how each value reaches the effect.
#include "WaterfallPond.h"

#include "Utils/TuningControl/TuningControl.h"

#include <sstream>

// Returns a closure that holds a weak pointer to m_pAlive and a copy of the setter. Once the
// destructor drops the token, lock() yields null and the captured this is never touched. The token
// is not held while the setter runs, so callbacks and destruction belong on the same thread. The
// return type is deduced, so this definition has to stand above its uses.
template <typename Setter>
auto CWaterfallPond::Guard(Setter setter)
{
    std::weak_ptr<CWaterfallPond*> alive = m_pAlive;
    return [alive, setter](auto... values) {
        if (alive.lock())
            setter(values...);
    };
}

// Needs a tuning control, which Setup ensures by returning early when it has none.
void CWaterfallPond::Ensure(const std::string& name, float value) { m_pTuning->GetValuePtrWithDefault(name, value); }

// Does nothing without an effect or when the effect lacks the semantic. Tuning callbacks store the
// value in a member first, so FetchParameters can write it to a later effect.
void CWaterfallPond::WriteFloat(D3DXHANDLE handle, float value)
{
    if (m_pEffect && handle)
        m_pEffect->SetFloat(handle, value);
}

void CWaterfallPond::WriteVector(D3DXHANDLE handle, const D3DXVECTOR4& value)
{
    if (m_pEffect && handle)
        m_pEffect->SetVector(handle, &value);
}

// Stores its arguments, then binds the callbacks unless the same combination was bound last time.
// The switches must be set beforehand, because they decide which groups are bound and under which
// keys.
void CWaterfallPond::Setup(const std::string& prefix, TuningControl* tuning, bool bindFog)
{
    // Render passes m_sPrefix itself when it initialises again, and then there is nothing to copy.
    if (&prefix != &m_sPrefix)
        m_sPrefix = prefix;
    m_pTuning = tuning;
    m_bBindFog = bindFog;
    // The null pointer has been stored by now, so Render will not call Setup by itself either.
    if (!m_pTuning)
        return;
    // Initialising again (after a device reset) finds the same key: the
    // callbacks bound then still write into this object and its new effect.
    std::ostringstream key;
    // With prefix "Water", fog bound, full shading, refraction on and quality switch 0, the key is
    // "Water|", the control's address, then "|1010". Changing any of these gives another key and
    // binds again.
    key << prefix << '|' << static_cast<const void*>(tuning) << '|' << bindFog << m_bSimpleDiffuse << m_bRefraction
        << m_iLowQuality;
    if (key.str() == m_sBoundKey)
        return;
    m_sBoundKey = key.str();

    BindBumpTuning();
    if (bindFog)
        BindFogTuning();
    // The simple mode has tiling, speed and alpha in place of refraction, reflection and
    // projection scale; bump and clip plane keys are bound in both modes.
    if (m_bSimpleDiffuse) {
        BindDiffuseTuning();
    } else {
        if (m_bRefraction)
            BindRefractionTuning();
        // Registered outside the refraction test, so the shade colour is bound with refraction off
        // too.
        const std::string shade = m_sPrefix + ".Refraction.ShadeColor.";
        m_pTuning->Register3(shade + "R", shade + "G", shade + "B", Guard([this](float r, float g, float b) {
                                 m_RefractShadeColor = D3DXVECTOR4(r, g, b, 1);
                                 WriteVector(m_hRefractShadeColor, m_RefractShadeColor);
                             }));
        BindReflectionTuning();
        BindProjectionScaleTuning();
    }
    m_pTuning->Register(m_sPrefix + ".ClipPlaneShift", Guard([this](float shift) {
                            m_fClipPlaneShift = shift;
                            UpdateClipPlane();
                        }));
}

// Binds the scroll speeds of three bump layers, their shared tiling and correction, and the
// attenuation range.
void CWaterfallPond::BindBumpTuning()
{
    const std::string t = m_sPrefix + ".Bump.TexCoord.";
    const char* layers[3][2] = {{"Displ_X", "Displ_Y"}, {"Displ_2X", "Displ_2Y"}, {"Displ_3X", "Displ_3Y"}};
    for (int k = 0; k < 3; ++k) {
        Ensure(t + layers[k][0], 0.1f);
        Ensure(t + layers[k][1], 0.1f);
        // These values are speeds, not offsets: they are only stored, and UpdateEffectVariables
        // adds them up over time. k is captured by value because the loop variable is gone when
        // the callback runs.
        m_pTuning->Register2(t + layers[k][0], t + layers[k][1],
                             Guard([this, k](float x, float y) { m_BumpSpeeds[k] = D3DXVECTOR2(x, y); }));
    }
    Ensure(t + "Tile", 5.0f);
    m_pTuning->Register(t + "Tile", Guard([this](float tile) {
                            m_fBumpTile = tile;
                            WriteFloat(m_hBumpTexCoordTile, tile);
                        }));
    Ensure(t + "Correction_X", 0.5f);
    Ensure(t + "Correction_Y", 0.5f);
    m_pTuning->Register2(t + "Correction_X", t + "Correction_Y", Guard([this](float x, float y) {
                             m_BumpCorrection = D3DXVECTOR2(x, y);
                             // Same layout as in FetchParameters, with a constant 0.5 as the third
                             // component; the two must stay alike.
                             WriteVector(m_hBumpCorrection, D3DXVECTOR4(x, y, 0.5f, 0));
                         }));
    // The quality switch picks one of two sets of keys, for example
    // "Water.Bump.Attenuation_HiQuality.Min" when it is 0. It is part of Setup's key, so a change
    // followed by Setup binds the other set.
    const std::string a = m_sPrefix + ".Bump.Attenuation_" + (m_iLowQuality ? "LowQuality." : "HiQuality.");
    Ensure(a + "Min", 0.0f);
    Ensure(a + "Max", 100000.0f);
    m_pTuning->Register(a + "Min", Guard([this](float v) {
                            m_fBumpAttenuationMin = v;
                            WriteFloat(m_hBumpAttenuationMin, v);
                        }));
    m_pTuning->Register(a + "Max", Guard([this](float v) {
                            m_fBumpAttenuationMax = v;
                            WriteFloat(m_hBumpAttenuationMax, v);
                        }));
}

// These keys carry no prefix, so objects set up with different prefixes on one tuning control
// share the same fog values.
void CWaterfallPond::BindFogTuning()
{
    Ensure("Fog.WaterDensity", 1e-05f);
    m_pTuning->Register("Fog.WaterDensity", Guard([this](float d) {
                            m_fFogDensity = d;
                            WriteFloat(m_hFogDensity, d);
                            // The square is passed along with the density so the two cannot drift
                            // apart; 1e-05 gives 1e-10.
                            WriteFloat(m_hFogDensity2, d * d);
                        }));
    Ensure("Fog.ColorR", 1.0f);
    Ensure("Fog.ColorG", 0.0f);
    Ensure("Fog.ColorB", 0.0f);
    m_pTuning->Register3("Fog.ColorR", "Fog.ColorG", "Fog.ColorB", Guard([this](float r, float g, float b) {
                             m_FogColor = D3DXVECTOR4(r, g, b, 1);
                             WriteVector(m_hFogColor, m_FogColor);
                         }));
}

// Pairs each key with a member and, by index, with a default, so the two arrays must keep the same
// order and length. The callbacks store the value and write nothing to the effect.
void CWaterfallPond::BindDiffuseTuning()
{
    const std::string d = m_sPrefix + ".Diffuse.";
    const std::pair<const char*, float*> values[] = {{"Texture.Tiling_X", &m_fDiffuseTilingX},
                                                     {"Texture.Tiling_Y", &m_fDiffuseTilingY},
                                                     {"Texture.Speed_X", &m_fDiffuseSpeedX},
                                                     {"Texture.Speed_Y", &m_fDiffuseSpeedY},
                                                     {"Alpha", &m_fDiffuseAlpha}};
    const float defaults[] = {1.0f, 1.0f, 0.0f, 0.0f, 0.7f};
    for (size_t i = 0; i < 5; ++i) {
        Ensure(d + values[i].first, defaults[i]);
        // The pointer is copied out because the array is local to this call. It points into this
        // object, which is why even this small setter is guarded.
        float* target = values[i].second;
        m_pTuning->Register(d + values[i].first, Guard([target](float v) { *target = v; }));
    }
}

// Creates the refraction defaults and binds the intensity, depth factor, fog colour and
// attenuation.
void CWaterfallPond::BindRefractionTuning()
{
    const std::string r = m_sPrefix + ".Refraction.";
    Ensure(r + "Intensity", 0.2f);
    m_pTuning->Register(r + "Intensity", Guard([this](float v) {
                            m_fRefractIntensityPixel = v;
                            WriteFloat(m_hRefractIntensityPixel, v);
                        }));
    Ensure(r + "DepthFactor", 0.0002f);
    // Nothing is written to the water effect here: the depth effect's DepthFactor setter reads the
    // member on its next pass.
    m_pTuning->Register(r + "DepthFactor", Guard([this](float v) { m_fDepthFactor = v; }));
    Ensure(r + "FogColor.R", 0.0f);
    Ensure(r + "FogColor.G", 1.0f);
    Ensure(r + "FogColor.B", 0.0f);
    Ensure(r + "FogColor.A", 1.0f);
    m_pTuning->Register3(r + "FogColor.R", r + "FogColor.G", r + "FogColor.B",
                         Guard([this](float red, float green, float blue) {
                             m_RefractFogColor = D3DXVECTOR4(red, green, blue, 1);
                             WriteVector(m_hRefractFogColor, m_RefractFogColor);
                         }));
    m_pTuning->Register(r + "Attenuation", Guard([this](float v) {
                            m_fRefractAttenuation = v;
                            WriteFloat(m_hRefractAttenuation, v);
                        }));
    // Only the defaults are created here; Setup registers the callback for them right after this
    // method returns.
    Ensure(r + "ShadeColor.R", 0.0f);
    Ensure(r + "ShadeColor.G", 1.0f);
    Ensure(r + "ShadeColor.B", 0.0f);
}

// The scalar values share one table and one callback shape. The table stores the address of each
// handle, not the handle, because binding normally happens before the effect is compiled and
// FetchParameters replaces the handles after every compile.
void CWaterfallPond::BindReflectionTuning()
{
    const std::string r = m_sPrefix + ".Reflection.";
    const struct {
        const char* key;
        float value;
        float* target;
        D3DXHANDLE* handle;
    } floats[] = {{"Intensity", 0.1f, &m_fReflectIntensityPixel, &m_hReflectIntensityPixel},
                  {"FresnelPow", 3.0f, &m_fFresnelPow, &m_hFresnelPow},
                  {"Contrast", 1.0f, &m_fReflectionContrast, &m_hReflectionContrast},
                  {"Brightness", 1.0f, &m_fReflectionBrightness, &m_hReflectionBrightness},
                  {"PlanarVsCubemapFactor", 2.0f, &m_fPlanarVsCubemapFactor, &m_hPlanarVsCubemapFactor}};
    for (const auto& entry : floats) {
        Ensure(r + entry.key, entry.value);
        float* target = entry.target;
        D3DXHANDLE* handle = entry.handle;
        m_pTuning->Register(r + entry.key, Guard([this, target, handle](float v) {
                                *target = v;
                                // The handle is read at the time of the call, so the value goes to
                                // the current effect's parameter.
                                WriteFloat(*handle, v);
                            }));
    }
    Ensure(r + "Color.R", 1.0f);
    Ensure(r + "Color.G", 0.0f);
    Ensure(r + "Color.B", 0.0f);
    Ensure(r + "Color.A", 1.0f);
    // The three channels arrive together and the fourth component is fixed at 1.
    m_pTuning->Register3(r + "Color.R", r + "Color.G", r + "Color.B", Guard([this](float red, float green, float blue) {
                             m_ReflectShadeColor = D3DXVECTOR4(red, green, blue, 1);
                             WriteVector(m_hReflectShadeColor, m_ReflectShadeColor);
                         }));
}

// Shares m_ProjectionScale with SetProjection, so whichever ran last decides the value. All four
// components are stored, but Render scales by X, Y and Z only.
void CWaterfallPond::BindProjectionScaleTuning()
{
    const std::string p = m_sPrefix + ".ProjectionScale.";
    for (const char* axis : {"X", "Y", "Z", "W"})
        Ensure(p + axis, 1.0f);
    m_pTuning->Register4(p + "X", p + "Y", p + "Z", p + "W", Guard([this](float x, float y, float z, float w) {
                             m_ProjectionScale = D3DXVECTOR4(x, y, z, w);
                             // Halved as in SetProjection and FetchParameters: the default of 1
                             // reaches the effect as 0.5, while Render keeps using the full value.
                             WriteVector(m_hProjectionScale, D3DXVECTOR4(x * 0.5f, y * 0.5f, 1, 1));
                         }));
}
