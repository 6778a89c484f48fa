#include "Graphics/EffectManager.h"

#include "Graphics/StorageText.h"
#include "Graphics/EffectXmlLoader.h"
#include "Utils/Log.h"
#include "Utils/MainStorage.h"

#include <algorithm>
#include <regex>

namespace {

EffectManager* g_pEffectManager = nullptr;

} // namespace

EffectUpdateObserver::EffectUpdateObserver() { EffectManager::Instance()->AddObserver(this); }

EffectUpdateObserver::~EffectUpdateObserver() { EffectManager::Instance()->RemoveObserver(this); }

void EffectUpdateManager::AddObserver(EffectUpdateObserver* observer) { m_Observers.push_back(observer); }

void EffectUpdateManager::RemoveObserver(EffectUpdateObserver* observer)
{
    m_Observers.erase(std::remove(m_Observers.begin(), m_Observers.end(), observer), m_Observers.end());
}

void EffectUpdateManager::NotifyObservers(std::shared_ptr<Effect>& effect)
{
    for (EffectUpdateObserver* observer : std::vector<EffectUpdateObserver*>(m_Observers))
        observer->OnEffectsUpdated(effect);
}

EffectFileInfo::EffectFileInfo(Storage::IStorage* storage, CLuaHost* host, const std::string& fileName)
    : m_pStorage(storage)
    , m_pLuaHost(host)
    , m_sFileName(fileName)
    , m_iFileTime(storage->GetFileTime(fileName))
{
}

bool EffectFileInfo::UpdateFileTime()
{
    if (m_iFileTime == 0)
        return false;
    int64_t time = m_pStorage->GetFileTime(m_sFileName);
    bool changed = time != m_iFileTime;
    m_iFileTime = time;
    return changed;
}

void EffectFileInfo::ReadHeader()
{
    m_sContents.clear();
    ReadStorageText(*m_pStorage, m_sFileName, m_sContents);
    m_pHeader = std::make_shared<pugi::xml_document>();
    m_pHeader->load_buffer(m_sContents.data(), m_sContents.size());
    pugi::xml_node root = m_pHeader->first_child();
    while (root && root.type() != pugi::node_element)
        root = root.next_sibling();
    m_sEffectName = root.child("Name").text().get();
    m_RequiredMaps.clear();
    for (pugi::xml_node texture : root.child("Condition").children("Texture")) {
        pugi::xml_node text = texture.first_child();
        bool isText = text && (text.type() == pugi::node_pcdata || text.type() == pugi::node_cdata);
        m_RequiredMaps.push_back(isText ? text.value() : "");
    }
    m_pEffect.reset();
}

std::weak_ptr<Effect> EffectFileInfo::GetEffect()
{
    if (m_pEffect)
        return m_pEffect;
    auto effect = std::make_shared<Effect>();
    effect->GetMetaText().SetHost(m_pLuaHost);
    effect->SetFileName(m_sFileName);
    if (!effect->LoadMetaEffect(m_sContents.c_str(), m_sContents.size())) {
        EffectXmlLoader loader;
        loader.LoadEffectXml(m_sContents.c_str(), m_sContents.size(), effect.get());
        if (!loader.GetMessages().empty()) {
            LogPrintf(&MainLog, "Messages on load effect file %s:\n", m_sFileName.c_str());
            for (const std::string& message : loader.GetMessages())
                LogPrintf(&MainLog, "%s\n", message.c_str());
        }
    }
    m_pEffect = effect;
    return m_pEffect;
}

EffectManager* EffectManager::Instance(Storage::IStorage* storage)
{
    if (!g_pEffectManager)
        g_pEffectManager = new EffectManager(storage ? storage : Storage::CMainStorage::GetInstance()->GetResources());
    return g_pEffectManager;
}

EffectManager* StartEffectManager()
{
    return EffectManager::Instance(Storage::CMainStorage::GetInstance()->GetResources());
}

void EffectManager::DeleteInstance()
{
    EffectManager* manager = g_pEffectManager;
    g_pEffectManager = nullptr;
    delete manager;
}

EffectManager::EffectManager(Storage::IStorage* storage)
    : m_bListed(false)
    , m_pStorage(storage)
    , m_LuaHost(storage)
{
}

EffectManager::~EffectManager()
{
    if (g_pEffectManager == this)
        g_pEffectManager = nullptr;
}

void EffectManager::SetMaterialSetName(const std::string& name)
{
    if (!m_sMaterialSetName.empty())
        LogPrintf(&MainLog, "EffectManager::SetMaterialSetName(): Material set name is already set. Loaded materials "
                            "won't be changed.\n");
    m_sMaterialSetName = name;
}

void EffectManager::ListEffectFiles()
{
    if (m_bListed)
        return;
    m_bListed = true;
    if (!m_pStorage)
        return;
    std::vector<std::string> names;
    m_pStorage->Find(".*\\.xml", &names);
    m_EffectFiles.reserve(names.size());
    for (const std::string& name : names) {
        m_EffectFiles.emplace_back(m_pStorage, &m_LuaHost, name);
        m_EffectFiles.back().ReadHeader();
    }
}

Effect* EffectManager::Load(EffectFileInfo& info) { return info.GetEffect().lock().get(); }

Effect* EffectManager::GetEffect(const std::string& name)
{
    ListEffectFiles();
    std::string prefixed = m_sMaterialSetName + "." + name;
    for (EffectFileInfo& info : m_EffectFiles)
        if (info.GetEffectName() == prefixed)
            return Load(info);
    for (EffectFileInfo& info : m_EffectFiles)
        if (info.GetEffectName() == name)
            return Load(info);
    return nullptr;
}

Effect* EffectManager::FindEffectForMaps(const std::vector<std::string>& maps, const std::string& pattern)
{
    ListEffectFiles();
    std::vector<std::string> patterns;
    if (!m_sMaterialSetName.empty())
        patterns.push_back(m_sMaterialSetName + "\\." + pattern);
    patterns.push_back(pattern);
    for (const std::string& text : patterns) {
        std::regex expression;
        try {
            expression.assign(text);
        } catch (const std::regex_error&) {
            LogPrintf(&MainLog, "Error: bad effect name pattern \"%s\"\n", text.c_str());
            continue;
        }
        for (EffectFileInfo& info : m_EffectFiles) {
            const std::vector<std::string>& required = info.GetRequiredMaps();
            if (required.size() != maps.size() || !std::regex_match(info.GetEffectName(), expression))
                continue;
            bool all = std::all_of(maps.begin(), maps.end(), [&](const std::string& map) {
                return std::find(required.begin(), required.end(), map) != required.end();
            });
            if (all)
                return Load(info);
        }
    }
    return nullptr;
}

Effect* EffectManager::FindCompiledMetaEffect(const std::string& fileName, const std::map<std::string, int32_t>& values)
{
    auto it = m_CompiledMetaEffects.find({fileName, values});
    return it == m_CompiledMetaEffects.end() ? nullptr : it->second.get();
}

void EffectManager::AddCompiledMetaEffect(const std::string& fileName, const std::map<std::string, int32_t>& values,
                                          const Effect& effect)
{
    m_CompiledMetaEffects[{fileName, values}] = std::make_unique<Effect>(effect);
}

void EffectManager::ReloadChangedEffects()
{
    std::vector<EffectFileInfo*> changed;
    for (EffectFileInfo& info : m_EffectFiles) {
        if (info.UpdateFileTime()) {
            LogPrintf(&MainLog, "Update effect file: %s\n", info.GetEffectName().c_str());
            changed.push_back(&info);
        }
    }
    if (!changed.empty())
        m_CompiledMetaEffects.clear();
    for (EffectFileInfo* info : changed) {
        info->ReadHeader();
        std::shared_ptr<Effect> effect = info->GetEffect().lock();
        NotifyObservers(effect);
    }
}
