#pragma once

#include "StateRecord.h"

#include <string_view>

// The factory library: ready-made states a producer starts from, so that the plug-in does
// something musical the moment it is opened. Every preset is built from its line in the
// table in FactoryPresets.cpp each time it is asked for; nothing is stored or cached.
//
// The presets are ordered by category, in the order of kCategories, and within a category
// as the table lists them: the window's arrows step through them in this order.
namespace FactoryPresets
{

struct Info
{
    const char* name;
    const char* category; // one of kCategories
};

constexpr int kCategoryCount = 6;
extern const char* const kCategories[kCategoryCount];

int Count();

// The name and category of preset `index` (0 to Count() - 1); out of range gives empty
// strings.
const Info& At(int index);

// Preset `index` as a whole state (its record and an extension with the appended parameters
// at their defaults), encoded afresh on every call; out of range gives the default preset.
PresetRecord Record(int index);

// The index of the preset called `name`, ignoring ASCII case; -1 when there is none.
int Find(std::string_view name);

} // namespace FactoryPresets
