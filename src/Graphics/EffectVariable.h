// A named, typed value cell of an effect technique. Passes read their state
// values, textures, transforms and shader constants from variables; the
// first typed write fixes a variable's type, and writes of another type are
// ignored.
#pragma once

#include <d3d9types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

struct IDirect3DBaseTexture9;

enum EffectVariableType : uint32_t {
    TVUndefined = 0,
    TVDWORD = 1,
    TVVector = 2,
    TVMatrix = 3,
    TVTexture = 4,
    TVMatrixArray = 5,
    TVVectorArray = 6,
};

struct EffectVector4 {
    float x, y, z, w;
};

class EffectVariable {
public:
    EffectVariable(const std::string& name, const std::string& effectName);

    void SetDWORD(uint32_t value);
    void SetVector(const EffectVector4& value);
    void SetVector(float x, float y, float z, float w) { SetVector(EffectVector4{x, y, z, w}); }
    void SetMatrix(const D3DMATRIX& value);
    void SetTexture(IDirect3DBaseTexture9* texture);
    // The array setters take the array type whatever the variable held before;
    // the array stays owned by the caller.
    void SetVectorArray(const EffectVector4* vectors, uint32_t count);
    void SetMatrixArray(const D3DMATRIX* matrices, uint32_t count);

    EffectVariableType GetType() const { return m_Type; }
    uint32_t GetDWORD() const { return m_dwValue; }
    const EffectVector4& GetVector() const { return m_vValue; }
    const D3DMATRIX& GetMatrix() const { return m_mValue; }
    IDirect3DBaseTexture9* GetTexture() const { return m_pTexture; }
    const D3DMATRIX* GetMatrixArray() const { return m_pMatrixArray; }
    uint32_t GetMatrixCount() const { return m_uMatrixCount; }
    const EffectVector4* GetVectorArray() const { return m_pVectorArray; }
    uint32_t GetVectorCount() const { return m_uVectorCount; }
    uint32_t GetCapacity() const { return m_uCapacity; }
    void SetCapacity(uint32_t capacity) { m_uCapacity = capacity; }

    const std::string& GetName() const { return m_sName; }
    const std::string& GetEffectName() const { return m_sEffectName; }
    void SetEffectName(const std::string& name) { m_sEffectName = name; }

private:
    bool Accepts(EffectVariableType type);

    uint32_t m_dwValue;
    EffectVector4 m_vValue;
    D3DMATRIX m_mValue;
    IDirect3DBaseTexture9* m_pTexture;
    EffectVariableType m_Type;
    std::string m_sName;
    std::string m_sEffectName;
    const D3DMATRIX* m_pMatrixArray;
    uint32_t m_uMatrixCount;
    const EffectVector4* m_pVectorArray;
    uint32_t m_uVectorCount;
    uint32_t m_uCapacity;
};

typedef std::shared_ptr<EffectVariable> EffectVariablePtr;

// A technique's entry for a named variable, with the tuning-parameter names of
// its x, y, z and w components (empty when a component is not tunable).
struct EffectVariableRef {
    EffectVariablePtr variable;
    std::string tuningNames[4];
};

typedef std::unordered_map<std::string, EffectVariableRef> EffectVariableMap;
