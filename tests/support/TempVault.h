#pragma once

#include "support/EnvVar.h"
#include "vault/Store.h"

#include <juce_core/juce_core.h>

namespace hl72test
{
// A private world for one vault test: a temporary root folder holding the vault folder (which the
// store is pointed at) and a home folder (HOME points there, so nothing reaches the real home).
// Everything is put back and deleted at the end.
struct TempVault
{
    explicit TempVault(const char* name)
        : root(juce::File::getSpecialLocation(juce::File::tempDirectory).getNonexistentChildFile(name, {}, false)),
          vault(root.getChildFile("Hushlock 72 Vault")),
          home(root.getChildFile("home")),
          homeVar("HOME", (home.createDirectory(), home.getFullPathName().toStdString()))
    {
        vault.createDirectory();
        hl72vault::Store::dirOverride() = vault;
    }

    ~TempVault()
    {
        hl72vault::Store::dirOverride() = juce::File();
        root.deleteRecursively();
    }

    bool ready() const { return vault.isDirectory() && home.isDirectory(); }

    TempVault(const TempVault&) = delete;
    TempVault& operator=(const TempVault&) = delete;

    const juce::File root, vault, home;

private:
    EnvVar homeVar;
};
} // namespace hl72test
