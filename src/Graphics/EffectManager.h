// The registry of effect files: lists every ".xml" file of the storage once,
// reads each header (effect name, required maps), loads effects on demand by
// name or by maps, keeps compiled meta effects, tells observers about reloaded
// effects, and owns the Lua host in which all effect Lua runs.
#pragma once

#include "Engine/Effect.h"
#include "Graphics/LuaHost.h"

#include <pugixml.hpp>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Storage {
class IStorage;
}

class EffectUpdateObserver {
public:
    EffectUpdateObserver();
    virtual ~EffectUpdateObserver();
    virtual void OnEffectsUpdated(std::shared_ptr<Effect>& effect) = 0;
};

class EffectUpdateManager {
public:
    virtual ~EffectUpdateManager() = default;
    virtual void AddObserver(EffectUpdateObserver* observer);
    virtual void RemoveObserver(EffectUpdateObserver* observer);
    virtual void NotifyObservers(std::shared_ptr<Effect>& effect);

private:
    std::vector<EffectUpdateObserver*> m_Observers;
};

class EffectFileInfo {
public:
    EffectFileInfo(Storage::IStorage* storage, CLuaHost* host, const std::string& fileName);

    void ReadHeader();
    std::weak_ptr<Effect> GetEffect();

    const std::string& GetFileName() const { return m_sFileName; }
    const std::string& GetEffectName() const { return m_sEffectName; }
    const std::vector<std::string>& GetRequiredMaps() const { return m_RequiredMaps; }
    // True when the file's modification time moved since it was last seen.
    bool UpdateFileTime();

private:
    Storage::IStorage* m_pStorage;
    std::string m_sContents;
    CLuaHost* m_pLuaHost;
    std::string m_sFileName;
    int64_t m_iFileTime = 0; // 0: no disk file behind the name
    std::string m_sEffectName;
    std::vector<std::string> m_RequiredMaps;
    std::shared_ptr<pugi::xml_document> m_pHeader;
    std::shared_ptr<Effect> m_pEffect;
};

typedef std::pair<std::string, std::map<std::string, int32_t>> CompiledMetaEffectKey;

class EffectManager : public EffectUpdateManager {
public:
    // Created on first use over the given storage; without one, over the
    // executable's resources, so effects never come from mounted folders.
    static EffectManager* Instance(Storage::IStorage* storage = nullptr);
    static void DeleteInstance();
    ~EffectManager() override;

    void SetMaterialSetName(const std::string& name);
    const std::string& GetMaterialSetName() const { return m_sMaterialSetName; }
    Effect* GetEffect(const std::string& name);
    Effect* FindEffectForMaps(const std::vector<std::string>& maps, const std::string& pattern);
    Effect* FindCompiledMetaEffect(const std::string& fileName, const std::map<std::string, int32_t>& values);
    void AddCompiledMetaEffect(const std::string& fileName, const std::map<std::string, int32_t>& values,
                               const Effect& effect);
    CLuaHost& GetLuaHost() { return m_LuaHost; }
    // Loads again every effect file whose disk copy changed and tells the observers.
    void ReloadChangedEffects();

private:
    explicit EffectManager(Storage::IStorage* storage);
    void ListEffectFiles();
    static Effect* Load(EffectFileInfo& info);

    std::vector<EffectFileInfo> m_EffectFiles;
    bool m_bListed;
    Storage::IStorage* m_pStorage;
    CLuaHost m_LuaHost;
    std::map<CompiledMetaEffectKey, std::unique_ptr<Effect>> m_CompiledMetaEffects;
    std::string m_sMaterialSetName;
};

// The application's start-up step, run before any scene, material or effect
// observer exists: the main storage over the executable's resources and the
// effect manager with its Lua state over those resources alone. Effect files
// and the Lua they require so never come from a folder mounted later (a
// scene pack's ".textures").
EffectManager* StartEffectManager();
