#pragma once

namespace hl72
{
// Index of each parameter in the processor's raw value table (the order of kRawParamIds).
// The vault parameters and "adv_safe_random" are not in the table: they are looked up by id.
enum RawParam : int
{
    pFreeze = 0,
    pSpeed,
    pAttack,
    pDecay,
    pSustain,
    pRelease,
    pTexture,
    pDrift,
    pMix,
    pChase,
    pArm,
    pClear,
    pMacBlend,
    pMacDamage,
    pMacMotion,
    pMacSpace,
    pMacDust,
    pMacFocus,
    pMacOutput,
    pMacEra,
    pSpeedBlend,
    pOutTrim,
    pBypass,
    pAdvSampleMode,
    pAdvSampleTime,
    pAdvSyncDiv,
    pAdvQuant,
    pAdvMusicalSpeed,
    pAdvMusicalMode,
    pAdvPitchMode,
    pAdvMode,
    pAdvDriftStyle,
    pAdvEngine,
    pAdvStakeoutTrig,
    pAdvStakeoutBeat,
    pAdvLoopXfade,
    kNumRawParams
};

namespace ids
{
// Ids of the parameters that the audio thread does not read through the raw table.
inline constexpr const char* safeRandom = "adv_safe_random";
inline constexpr const char* vaultSource = "vault_source";
inline constexpr const char* vaultRecMode = "vault_rec_mode";
inline constexpr const char* vaultLenSource = "vault_len_source";
inline constexpr const char* vaultManualLen = "vault_manual_len";
inline constexpr const char* bypass = "bypass";
} // namespace ids

inline constexpr int kNumParameters = 41;
} // namespace hl72
