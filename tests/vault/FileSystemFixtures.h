#pragma once

#include <juce_core/juce_core.h>

#include <csignal>
#include <sys/resource.h>

namespace hl72test
{
// A full disk for the scope's lifetime: no file of this process may grow past `bytes` (files already
// larger keep their size and stay writable below the limit). Writes past it fail with EFBIG instead
// of raising SIGXFSZ.
class ScopedFileSizeLimit
{
public:
    explicit ScopedFileSizeLimit(rlim_t bytes)
    {
        ok = ::getrlimit(RLIMIT_FSIZE, &saved) == 0;
        oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = saved;
        limited.rlim_cur = bytes;
        ok = ok && ::setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }

    ~ScopedFileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);
    }

    bool active() const { return ok; }

    ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

private:
    rlimit saved{};
    void (*oldHandler)(int) = SIG_DFL;
    bool ok = false;
};

// Runs the scope in `folder` as the working directory, so that a path that was wrongly left relative
// lands somewhere a test can look.
class ScopedWorkingDirectory
{
public:
    explicit ScopedWorkingDirectory(const juce::File& folder)
        : previous(juce::File::getCurrentWorkingDirectory())
    {
        folder.createDirectory();
        folder.setAsCurrentWorkingDirectory();
    }

    ~ScopedWorkingDirectory() { previous.setAsCurrentWorkingDirectory(); }

    ScopedWorkingDirectory(const ScopedWorkingDirectory&) = delete;
    ScopedWorkingDirectory& operator=(const ScopedWorkingDirectory&) = delete;

private:
    const juce::File previous;
};

// Every file below `folder`, hidden ones included, as paths relative to it.
inline juce::StringArray filesBelow(const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& file :
         folder.findChildFiles(juce::File::findFiles, true, "*", juce::File::FollowSymlinks::no))
        names.add(file.getRelativePathFrom(folder));
    names.sort(false);
    return names;
}
} // namespace hl72test
