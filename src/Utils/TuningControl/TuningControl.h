// The tunable parameters of the renderer: named floats ("Fog.Mode",
// "Debug.Console.LineHeight") kept as a tree of their dotted names, read from the
// "CONTROLFILE" resource, handed out by pointer or through callbacks, and edited
// from the on-screen panel with the keyboard.
//     float* pBias = tuning.GetValuePtr("MultipassDepthBias");
//     tuning.Register("Debug.VectorsLength", [](float f) { SetDebugVectorsLength(f); });
// All calls run on the main thread.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CachedText;

class TuningControl {
public:
    class CNode;
    class CBranch;
    class CLeaf;
    class CLeafDesc;
    class CValue;
    class CNodePath;
    class CStructLoader;
    class CVisibleFilter;
    class CRenameRule;

    // Told about every value the panel changes, before the parameter's callbacks run.
    class CChangeHandler {
    public:
        virtual void OnChange(const std::string& name, const float& value) = 0;

    protected:
        ~CChangeHandler() = default;
    };

    // The panel's look, filled from the "Tuning." parameters for each draw
    // (ReadPanelLook). Colours are red, green, blue, alpha.
    struct CPanelStyle {
        float m_ActiveAdd[4] = {};
        float m_Branches[4] = {};
        float m_Leaves[4] = {};
        float m_Values[4] = {};
        float m_Details[4] = {};
        float m_Background[4] = {};
        float m_Filter[4] = {};
        float m_Path[4] = {};
        bool m_bBackground = false;
        float m_BackgroundDispl[2] = {};
        int32_t m_nTabShift = 0;
        float m_fFontScale = 1.0f;
        float m_Pos[2] = {};
        int32_t m_nShowedParametersDispl = 0;
    };

    // A panel row: the node on it, the element index (-1 for a vector's header row)
    // and the node's dotted path.
    struct CLine {
        CNode* m_pNode = nullptr;
        int m_nIndex = 0;
        std::string m_sPath;
    };

    typedef std::function<void(float)> Callback1;
    typedef std::function<void(float, float)> Callback2;
    typedef std::function<void(float, float, float)> Callback3;
    typedef std::function<void(float, float, float, float)> Callback4;
    typedef std::function<void(float, float, float, float, float)> Callback5;

    TuningControl();
    virtual ~TuningControl();
    TuningControl(const TuningControl&) = delete;
    TuningControl& operator=(const TuningControl&) = delete;

    // Reads the "CONTROLFILE" resource 108 of the executable; true when every line
    // was understood.
    bool LoadControlFile();
    // The same for a text at hand: parses it, opens the root and places the cursor.
    bool LoadFromText(const std::string& text);
    // Reads a tuning file, else the "CONTROLFILE" resource of that id; parsing stops
    // at the first bad line. False for a bad line, or when neither could be read.
    bool LoadControlFileOrResource(const std::string& fileName, uint16_t resourceId, int mode);
    // Reads a tuning file, reporting every bad line by number; false for a missing
    // or empty file or any bad line.
    bool LoadFile(const std::string& fileName, int mode);
    // Drops the one- to four-value callbacks of the parameters whose whole name
    // matches the pattern (ECMAScript); the parameters stay.
    void RemoveCallbacks(const std::string& pattern);
    // The panel's look from the parameters under the prefix ("Tuning"), created when missing.
    CPanelStyle ReadPanelLook(const std::string& prefix);
    // The line above the rows: the cursor's path and the filter text.
    void DrawHeader(CachedText& text, const CPanelStyle& style);

    // Writes the tree to the file, keeping five older copies "<file>.bak1".."bak5".
    void Save(const std::string& fileName);

    bool Exists(const std::string& name);
    // The first value of the parameter, created with 0 when missing; marks it shown
    // and used. The address stays valid, and keeps naming the first value, for the
    // life of the tree.
    float* GetValuePtr(const std::string& name);
    float* GetValuePtrWithDefault(const std::string& name, float fDefault);

    // Binds a callback to parameters; it runs at once and after every change.
    void Register(const std::string& name, Callback1 callback);
    void Register2(const std::string& name1, const std::string& name2, Callback2 callback);
    void Register3(const std::string& name1, const std::string& name2, const std::string& name3, Callback3 callback);
    void Register4(const std::string& name1, const std::string& name2, const std::string& name3,
                   const std::string& name4, Callback4 callback);
    void Register5(const std::string& name1, const std::string& name2, const std::string& name3,
                   const std::string& name4, const std::string& name5, Callback5 callback);

    // Announces a value the panel has changed: the change handler, then the callbacks.
    void SetValue(const std::string& name, float value);
    void ApplyAll();
    // Moves one-value registrations whose name fully matches the pattern (ECMAScript)
    // to the replacement ("&" the match, "\1".."\9" its groups).
    void AddRenameRule(const std::string& pattern, const std::string& replacement);

    void SetChangeHandler(CChangeHandler* pHandler) { m_pChangeHandler = pHandler; }
    CNodePath& GetPath() { return *m_pPath; }
    CBranch& GetRoot() { return *m_pRoot; }

    // The panel.
    void SelectPath(const std::vector<std::string>& components, int index);
    void MoveCursor(int delta);
    // A key press (a virtual-key code); Control and Shift as the input layer holds them.
    void OnKeyDown(int key);
    // A key press (a virtual-key code) with the state of the Control and Shift keys.
    void OnKeyDown(int key, bool bControl, bool bShift);
    const CLine& GetCurrentLine() const { return m_CurrentLine; }
    int GetCursorRow() const { return m_nCursorRow; }
    bool GetShowDetails() const { return m_bShowDetails; }
    const std::string& GetFilterText() const;

private:
    struct CCallbackEntry {
        std::function<void(const float*)> m_Callback;
        std::vector<std::string> m_Names;
    };
    typedef std::multimap<std::string, CCallbackEntry> CallbackTable;

    // Expands the root and puts the cursor on the last cursor line read.
    void FinishLoad();
    void RegisterEntry(const std::vector<std::string>& names, std::function<void(const float*)> callback);
    float ReadValue(const std::string& name);
    void CallEntry(const CCallbackEntry& entry);
    void CallTablesFrom(size_t firstTable, const std::string& name);
    void ApplyName(const std::string& name);

    CLeaf* GetCurrentLeaf() const;
    CValue* GetCurrentElement() const;
    void Notify();
    void Refresh() { MoveCursor(0); }
    void ReselectCurrent();
    void OnControlKey(int key);
    void OnShiftKey(int key);
    void OnPlainKey(int key);
    void AppendEditText(char c);
    void ApplyEditText();
    void ToggleValue(const std::string& name);

    std::unique_ptr<CBranch> m_pRoot;
    std::unique_ptr<CStructLoader> m_pLoader;
    std::unique_ptr<CNodePath> m_pPath;
    std::unique_ptr<CVisibleFilter> m_pFilter;
    CChangeHandler* m_pChangeHandler = nullptr;
    CLine m_CurrentLine;
    int m_nCursorRow = 0;
    bool m_bShowDetails = true;
    std::array<CallbackTable, 5> m_Callbacks;
    std::vector<CRenameRule> m_RenameRules;
};
