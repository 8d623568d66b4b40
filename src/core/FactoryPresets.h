#pragma once

#include <utility>
#include <vector>

namespace hlpre
{
// One factory preset: a name and the parameter values it sets, in the order they are applied. Each
// value is in the parameter's own units (a float in its range, a choice index, a switch 0 or 1);
// parameters not listed keep their defaults.
struct Preset
{
    const char* name;
    std::vector<std::pair<const char*, float>> values;
};

// The fifteen factory presets; built on first use and never changed.
const std::vector<Preset>& factoryPresets();
} // namespace hlpre
