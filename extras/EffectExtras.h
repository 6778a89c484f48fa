// Additions to effects and materials: logging variable values and a
// technique's variables, the first technique the device validates, matching
// an effect's condition against map names, and a material's map list.
// Reloading effect files changed on disk is the effect manager's own
// ReloadChangedEffects; a shader constant's capacity is EffectVariable::SetCapacity.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class Effect;
class EffectFileInfo;
class EffectVariable;
class Material;
class Technique;

// The value by its type, without a line feed after scalar forms.
void LogVariableValue(const EffectVariable& variable);
// Every variable of the technique, in name order, between two rules.
void LogTechniqueVariables(const Technique& technique);
// The first technique whose passes all validate on the render-device
// state's device (a technique without passes at once); the states are back
// as they were afterwards. Without one, logged, an empty technique.
Technique& FindValidTechnique(Effect& effect);
// True when both lists are equally long and every condition entry is among
// the map names (exact, case-sensitive).
bool ConditionMatchesMaps(const std::vector<std::string>& condition, const std::vector<std::string>& maps);
void AppendConditionMapNames(const EffectFileInfo& info, std::vector<std::string>& names);
// Runs a meta effect's Lua blocks with the given values (none: an empty
// table) when they have not run yet, and compiles the result when the
// effect is not compiled; names the blocks read that the values lack are
// logged. Null and plain effects are left alone.
void MakeMetaEffectWithoutStaticVariables(Effect* effect, std::map<std::string, int32_t*>* variables);
// "Material: <name>" and "Maps: " with the material's map types.
void LogMaterialMaps(const Material& material);
