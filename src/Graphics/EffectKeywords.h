// Keyword tables of the effect description format: Direct3D 9 state names and
// values without their prefix and underscores, in any letter case. A parser
// returns the value; a non-empty "expected" text means the text was not found.
#pragma once

#include <cstdint>
#include <map>
#include <string>

typedef std::map<std::string, uint32_t> KeywordTable;

uint32_t LookupKeyword(const KeywordTable& table, const std::string& text, std::string& expected);
std::string JoinKeywords(const KeywordTable& table);

uint32_t ParseTextureStageStateType(const std::string& text, std::string& expected);
uint32_t ParseSamplerStateType(const std::string& text, std::string& expected);
uint32_t ParseRenderStateType(const std::string& text, std::string& expected);
uint32_t ParseTransformType(const std::string& text, std::string& expected);
uint32_t ParseTextureStageStateValue(uint32_t state, const std::string& text, std::string& expected);
uint32_t ParseSamplerStateValue(uint32_t state, const std::string& text, std::string& expected);
uint32_t ParseRenderStateValue(uint32_t state, const std::string& text, std::string& expected);
uint32_t ParseDeclType(const std::string& text, std::string& expected);
uint32_t ParseDeclUsage(const std::string& text, std::string& expected);

// The byte size of a vertex element type of the declaration table.
uint32_t DeclTypeSize(uint32_t type);
