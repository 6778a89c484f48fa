#include "Utils/TuningControl/StructLoader.h"

#include "Utils/Log.h"
#include "Utils/TuningControl/Branch.h"
#include "Utils/TuningControl/NodePath.h"
#include "Utils/TuningControl/Value.h"

#include <boost/algorithm/string/classification.hpp>
#include <boost/algorithm/string/split.hpp>
#include <boost/spirit/include/classic_core.hpp>
#include <boost/spirit/include/classic_position_iterator.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>

namespace sp = boost::spirit::classic;

namespace {

typedef sp::position_iterator<const char*> PosIter;
typedef sp::scanner<PosIter, sp::scanner_policies<sp::skipper_iteration_policy<>>> Scanner;
typedef sp::rule<Scanner> Rule;

// Steps below this are no steps: the parameter moves by 1.
const double MIN_STEP = 1e-10;

std::string Text(PosIter first, PosIter last) { return std::string(first, last); }

} // namespace

void TuningControl::CStructLoader::Reset()
{
    m_Desc = CLeafDesc();
    m_Values.clear();
    m_Path.clear();
}

void TuningControl::CStructLoader::AddValue(double value)
{
    if (!m_Values.empty() && !m_Desc.m_bVector) {
        LogPrintf(&MainLog, "Ошибка файла настроек: невекторный параметр содержит более одного значения.\n");
        m_Values.clear();
    }
    m_Values.push_back(CValue::FromDouble(value));
}

void TuningControl::CStructLoader::SetStep(double step)
{
    const float fStep = CValue::FromDouble(step);
    if (fStep < MIN_STEP) {
        m_Desc.m_nStepExp = 0;
        return;
    }
    const float fExponent = static_cast<float>(std::log10(static_cast<double>(fStep)));
    m_Desc.m_nStepExp = std::isfinite(fExponent) ? static_cast<int32_t>(fExponent) : 0;
}

void TuningControl::CStructLoader::SetType(const std::string& word)
{
    if (word == "bool") {
        m_Desc.m_nType = CLeafDesc::TYPE_BOOL;
    } else if (word == "int") {
        m_Desc.m_nType = CLeafDesc::TYPE_INT;
    } else if (word == "float") {
        m_Desc.m_nType = CLeafDesc::TYPE_FLOAT;
    } else {
        LogPrintf(&MainLog, "Ошибка файла настроек: неизвестный тип параметра: %s \n", word.c_str());
        m_Desc.m_nType = CLeafDesc::TYPE_FLOAT;
    }
}

void TuningControl::CStructLoader::StoreParameter(bool bTextLeft, unsigned line, unsigned column)
{
    if (bTextLeft) {
        LogPrintf(&MainLog, "%s : %s [Line: %u; Column: %u]\n", "Get", "Error: Expected command or object tag", line,
                  column);
    }
    if (m_nMode == MODE_SKIP_HIDDEN && m_Desc.m_bHidden) {
        Reset();
        return;
    }
    CNodePath path(m_pRoot);
    if (path.FindLeaf(m_Path)) {
        LogPrintf(&MainLog, "ошибка файла настроек: неуникальное имя параметра ...%s\n",
                  CNodePath::Join(m_Path).c_str());
    }
    path.SetLeaf(m_Path, m_Desc, m_Values);
    Reset();
}

void TuningControl::CStructLoader::ExpandStatePath()
{
    const CNodePath path(m_pRoot);
    CNode* pNode = nullptr;
    if (m_Desc.m_bVector)
        pNode = path.FindLeaf(m_Path);
    else
        pNode = path.FindBranch(m_Path);
    if (pNode)
        pNode->SetExpanded(true);
}

bool TuningControl::CStructLoader::ParseLine(const std::string& line, int mode)
{
    if (line.empty() || line[0] == '\n' || line[0] == '\r')
        return true;
    m_nMode = mode;
    Reset();

    // What the parts of a line do as they are read.
    auto addWord = [this](PosIter first, PosIter last) { m_Path.push_back(Text(first, last)); };
    auto setVector = [this](PosIter, PosIter) { m_Desc.m_bVector = true; };
    auto addValue = [this](double value) { AddValue(value); };
    auto addInf = [this](PosIter, PosIter) { AddValue(0.0); };
    auto setStep = [this](double value) { SetStep(value); };
    auto setMin = [this](double value) {
        m_Desc.m_fMin = CValue::FromDouble(value);
        m_Desc.m_bHasMin = true;
    };
    auto setMax = [this](double value) {
        m_Desc.m_fMax = CValue::FromDouble(value);
        m_Desc.m_bHasMax = true;
    };
    auto setType = [this](PosIter first, PosIter last) { SetType(Text(first, last)); };
    auto setPrecision = [this](int precision) { m_Desc.m_nPrecision = precision; };
    auto setLabelName = [this](PosIter first, PosIter last) { m_sLabel = Text(first, last); };
    auto addLabel = [this](double value) { m_Desc.m_Labels.emplace_back(m_sLabel, CValue::FromDouble(value)); };
    auto setHidden = [this](char) {
        if (m_nMode != MODE_IGNORE_MARK)
            m_Desc.m_bHidden = true;
    };
    auto clearPath = [this](char) {
        m_Path.clear();
        m_Desc.m_bVector = false;
    };
    PosIter partsEnd;
    auto markEnd = [&partsEnd](PosIter, PosIter last) { partsEnd = last; };

    const Rule word = sp::lexeme_d[+(sp::alnum_p | '_')][addWord];
    const Rule identifier = sp::lexeme_d[(sp::alpha_p | '_') >> *(sp::alnum_p | '_')];
    const Rule path = word >> *('.' >> word);
    const Rule vectorMark = sp::lexeme_d[sp::str_p("[]")][setVector];
    const Rule values =
        (sp::real_p[addValue] | sp::lexeme_d[sp::str_p("inf")][addInf]) >> *(';' >> sp::real_p[addValue]);
    const Rule range = '<' >> !sp::real_p[setMin] >> ',' >> !sp::real_p[setMax] >> '>';
    const Rule typeOrPrecision = '(' >> (identifier[setType] | sp::int_p[setPrecision]) >> ')';
    const Rule label = '{' >> identifier[setLabelName] >> '=' >> sp::real_p[addLabel] >> '}';
    const Rule parameterLine = (!sp::ch_p('#')[setHidden] >> path >> !vectorMark >> values >> !sp::real_p[setStep] >>
                                !range >> !typeOrPrecision >> *label)[markEnd];
    const Rule stateLine = sp::ch_p('%')[clearPath] >> path >> !vectorMark;
    const Rule cursorLine = '(' >> path >> ')';
    const Rule commentLine = sp::ch_p('\\') | '/' | ';';

    PosIter first(line.data(), line.data() + line.size(), "Get");
    first.set_tabchars(4);
    const PosIter last;
    const sp::parse_info<PosIter> parameter = sp::parse(first, last, parameterLine, sp::space_p);
    if (parameter.hit) {
        const sp::file_position& position = partsEnd.get_position();
        const bool bTextLeft =
            std::any_of(parameter.stop, last, [](char c) { return !std::isspace(static_cast<unsigned char>(c)); });
        StoreParameter(bTextLeft, static_cast<unsigned>(position.line), static_cast<unsigned>(position.column));
        return true;
    }
    if (sp::parse(first, last, stateLine, sp::space_p).hit) {
        ExpandStatePath();
        return true;
    }
    if (sp::parse(first, last, cursorLine, sp::space_p).hit) {
        m_CursorPath = m_Path;
        return true;
    }
    return sp::parse(first, last, commentLine, sp::space_p).hit;
}

bool TuningControl::CStructLoader::ParseText(const std::string& text, int mode)
{
    m_CursorPath.clear();
    bool bAllRead = true;
    unsigned lineNumber = 0;
    typedef boost::algorithm::split_iterator<std::string::const_iterator> SplitIter;
    const auto lineFeed = boost::algorithm::token_finder(boost::algorithm::is_any_of("\n"));
    for (SplitIter it = boost::algorithm::make_split_iterator(text, lineFeed); it != SplitIter(); ++it) {
        ++lineNumber;
        const std::string line(it->begin(), it->end());
        if (ParseLine(line, mode))
            continue;
        // One bad line must not cost every parameter after it its value.
        std::string shown = line;
        if (!shown.empty() && shown.back() == '\r')
            shown.pop_back();
        LogPrintf(&MainLog, "Tuning file: line %u fits no line form and is skipped: \"%s\"\n", lineNumber,
                  shown.c_str());
        bAllRead = false;
    }
    return bAllRead;
}
