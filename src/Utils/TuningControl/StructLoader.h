// Reads the line format of the tunable-parameter file into the tree, one line at a time:
//     #Tuning.Pos.x 10.0000000000 10.0000000000 <0.0000000000, > (int)
//     Fog.Mode 1.0000000000 {D3DFOG_NONE = 0.000000} {D3DFOG_EXP = 1.000000}
//     %Fog.LayeredFog
//     (Fog.Mode)
//     ; a comment
// A parameter line is: an optional hidden mark "#", the dotted name, an optional vector
// mark "[]", the values separated by ";", then optionally a step, a range "<min, max>",
// "(int)", "(bool)", "(float)" or "(precision)", and labels "{NAME = value}".
#pragma once

#include "Utils/TuningControl/LeafDesc.h"

#include <string>
#include <vector>

class TuningControl::CStructLoader {
public:
    // What a hidden mark does: MODE_SKIP_HIDDEN stores no hidden line, MODE_IGNORE_MARK
    // stores every line as shown, MODE_KEEP_HIDDEN stores hidden lines hidden.
    enum { MODE_SKIP_HIDDEN = 0, MODE_IGNORE_MARK = 1, MODE_KEEP_HIDDEN = 2 };

    explicit CStructLoader(CBranch* pRoot)
        : m_pRoot(pRoot)
    {
    }

    // True when the line is empty or fits one of the line forms.
    bool ParseLine(const std::string& line, int mode);
    // Parses every line of the text; a line that fits no form is reported with its
    // number and skipped. True when every line was understood.
    bool ParseText(const std::string& text, int mode);
    // The path of the last cursor line of the last text.
    const std::vector<std::string>& GetCursorPath() const { return m_CursorPath; }

private:
    void Reset();
    void AddValue(double value);
    void SetStep(double step);
    void SetType(const std::string& word);
    void StoreParameter(bool bTextLeft, unsigned line, unsigned column);
    void ExpandStatePath();

    CBranch* m_pRoot;
    int m_nMode = MODE_KEEP_HIDDEN;
    CLeafDesc m_Desc;
    std::vector<float> m_Values;
    std::vector<std::string> m_Path;
    std::string m_sLabel;
    std::vector<std::string> m_CursorPath;
};
