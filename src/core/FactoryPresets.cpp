/*
 * Builds the factory preset table once, as a function-local static, and hands out the same
 * read-only vector on every call. Each entry pairs a name with parameter values applied in the
 * order listed; "INIT" lists none, so every parameter keeps its default. The fifteen entries are
 * indexed by position, so reordering or inserting entries changes which preset each index picks.
 */
#include "core/FactoryPresets.h"

namespace hlpre
{
// Takes no arguments and cannot fail; the only work is building the table on the first call.
const std::vector<Preset>& factoryPresets()
{
    // C++ initialises a function-local static exactly once, even when the first calls race on
    // several threads. Each Stakeout entry sets "adv_engine" and "arm" to 1 itself rather than
    // relying on the current state.
    static const std::vector<Preset> presets{
        {"INIT", {}},
        {"On Ice", {{"freeze", 60}, {"mix", 50}}},
        {"Noir Organ Bed",
         {{"freeze", 65}, {"attack", 35}, {"decay", 55}, {"sustain", 85}, {"release", 60}, {"texture", 10},
          {"drift", 8}, {"mix", 55}}},
        {"Slow Motion Suspect", {{"speed", 25}, {"release", 70}, {"texture", 22}, {"drift", 15}, {"mix", 60}}},
        {"Hot Pursuit", {{"freeze", 70}, {"attack", 5}, {"chase", 55}, {"mix", 55}, {"sustain", 80}}},
        {"Dust Bloom Pad",
         {{"freeze", 75}, {"attack", 45}, {"sustain", 90}, {"release", 75}, {"texture", 40}, {"drift", 25},
          {"mix", 65}, {"mac_dust", 35}}},
        {"Stakeout Shimmer",
         {{"speed", 75}, {"attack", 40}, {"sustain", 75}, {"release", 65}, {"drift", 12}, {"mix", 40}}},
        {"Deep Freeze", {{"freeze", 100}, {"sustain", 100}, {"release", 80}, {"mix", 70}, {"attack", 30}}},
        {"Stakeout - Flat Wire",
         {{"adv_engine", 1}, {"arm", 1}, {"mix", 100}, {"freeze", 0}, {"attack", 50}, {"decay", 50},
          {"sustain", 50}, {"release", 50}}},
        {"Stakeout - Drum Smack",
         {{"adv_engine", 1}, {"arm", 1}, {"mix", 100}, {"freeze", 40}, {"attack", 78}, {"decay", 66},
          {"sustain", 42}, {"release", 40}}},
        {"Stakeout - Room Killer",
         {{"adv_engine", 1}, {"arm", 1}, {"mix", 100}, {"freeze", 25}, {"attack", 55}, {"decay", 55},
          {"sustain", 28}, {"release", 12}}},
        {"Stakeout - Body Builder",
         {{"adv_engine", 1}, {"arm", 1}, {"mix", 100}, {"freeze", 20}, {"attack", 36}, {"decay", 48},
          {"sustain", 74}, {"release", 62}}},
        {"Stakeout - Vocal Forward",
         {{"adv_engine", 1}, {"arm", 1}, {"mix", 100}, {"freeze", 15}, {"attack", 62}, {"decay", 60},
          {"sustain", 47}, {"release", 40}}},
        {"Stakeout - Pump 1/4",
         {{"adv_engine", 1}, {"arm", 1}, {"mix", 100}, {"adv_stakeout_trig", 1}, {"adv_stakeout_beat", 0},
          {"adv_sync_div", 8}, {"attack", 0}, {"decay", 20}, {"sustain", 10}, {"release", 30}}},
        {"Stakeout - Pulse 1/8",
         {{"adv_engine", 1}, {"arm", 1}, {"mix", 100}, {"adv_stakeout_trig", 1}, {"adv_stakeout_beat", 1},
          {"adv_sync_div", 5}, {"attack", 0}, {"decay", 25}, {"sustain", 60}}},
    };
    // The reference stays valid until the program ends, so callers may keep it.
    return presets;
}
} // namespace hlpre
