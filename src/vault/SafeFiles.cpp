#include "vault/SafeFiles.h"

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
#define HL72_POSIX_FILES 1
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#if JUCE_LINUX
#include <sys/syscall.h>
#endif
#else
#define HL72_POSIX_FILES 0
#endif

#include <atomic>

#if JUCE_LINUX && !defined(RENAME_NOREPLACE)
#define RENAME_NOREPLACE (1 << 0)
#endif

namespace hl72vault
{
namespace
{
constexpr int kMaxNumberedAttempts = 10000;

bool holdsSeparator(const juce::String& name)
{
#if JUCE_WINDOWS
    return name.containsAnyOf("/\\:");
#else
    return name.containsChar('/');
#endif
}

#if HL72_POSIX_FILES
// Claims `target` by creating it exclusively, then renames the source over the claim, which only this
// call can have made. For file systems without hard links.
MoveResult moveOverClaim(const char* source, const char* target)
{
    const int fd = ::open(target, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);

    if (fd < 0)
        return errno == EEXIST ? MoveResult::nameTaken : MoveResult::failed;

    ::close(fd);

    if (::rename(source, target) == 0)
        return MoveResult::moved;

    ::unlink(target);
    return MoveResult::failed;
}
#endif
} // namespace

juce::File childFile(const juce::File& folder, const juce::String& name)
{
    const auto folderPath = folder.getFullPathName();

    if (folderPath.isEmpty() || name.isEmpty() || name == "." || name == ".." || holdsSeparator(name))
        return {};

    // Built without the framework's path parsing, which would read a leading "~" as a home folder.
    const auto child =
        juce::File::createFileWithoutCheckingPath(juce::File::addTrailingSeparator(folderPath) + name);
    return child.getParentDirectory() == folder && child.getFileName() == name ? child : juce::File();
}

juce::String numberedName(const juce::String& prefix, const juce::String& suffix, int attempt)
{
    auto stem = prefix;
    int number = 1;

    // A name that already ends in a bracketed number counts on from it.
    if (stem.trim().endsWithChar(')'))
    {
        const auto open = stem.lastIndexOfChar('(');
        const auto close = stem.lastIndexOfChar(')');

        if (open > 0 && close > open && stem.substring(open + 1, close).containsOnly("0123456789"))
        {
            number = stem.substring(open + 1, close).getIntValue();
            stem = stem.substring(0, open);
        }
    }

    return stem + "(" + juce::String(number + juce::jmax(1, attempt)) + ")" + suffix;
}

MoveResult moveByLinking(const juce::File& source, const juce::File& target)
{
#if HL72_POSIX_FILES
    const auto from = source.getFullPathName().toStdString();
    const auto to = target.getFullPathName().toStdString();

    if (::link(from.c_str(), to.c_str()) == 0)
    {
        if (::unlink(from.c_str()) == 0)
            return MoveResult::moved;

        ::unlink(to.c_str()); // the source stays where it was
        return MoveResult::failed;
    }

    switch (errno)
    {
    case EEXIST:
        return MoveResult::nameTaken;
    case EPERM:
    case EMLINK:
    case ENOSYS:
    case ENOTSUP:
#if EOPNOTSUPP != ENOTSUP
    case EOPNOTSUPP:
#endif
        return moveOverClaim(from.c_str(), to.c_str());
    default:
        return MoveResult::failed;
    }
#else
    // No atomic primitive here: test, then move (the framework's move replaces what is in the way).
    if (target.exists())
        return MoveResult::nameTaken;

    return source.exists() && source.moveFileTo(target) ? MoveResult::moved : MoveResult::failed;
#endif
}

MoveResult moveWithoutReplacing(const juce::File& source, const juce::File& target)
{
    if (source == juce::File() || target == juce::File())
        return MoveResult::failed;

#if JUCE_LINUX && defined(SYS_renameat2)
    const auto from = source.getFullPathName().toStdString();
    const auto to = target.getFullPathName().toStdString();

    if (::syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return MoveResult::moved;

    switch (errno)
    {
    case EEXIST:
        return MoveResult::nameTaken;
    case EINVAL: // the file system does not support the flag
    case ENOSYS: // a kernel older than the call
    case ENOTSUP:
#if EOPNOTSUPP != ENOTSUP
    case EOPNOTSUPP:
#endif
        return moveByLinking(source, target);
    default:
        return MoveResult::failed;
    }
#else
    return moveByLinking(source, target);
#endif
}

juce::File moveToFreeName(const juce::File& source, const juce::File& target)
{
    const auto folder = target.getParentDirectory();
    const auto prefix = target.getFileNameWithoutExtension();
    const auto suffix = target.getFileExtension();
    auto candidate = target;

    for (int attempt = 0; attempt < kMaxNumberedAttempts; ++attempt)
    {
        if (attempt > 0)
            candidate = childFile(folder, numberedName(prefix, suffix, attempt));

        switch (moveWithoutReplacing(source, candidate))
        {
        case MoveResult::moved:
            return candidate;
        case MoveResult::nameTaken:
            continue;
        case MoveResult::failed:
            return {};
        }
    }
    return {};
}

juce::File createFreshFolder(const juce::File& parent, const juce::String& name)
{
    for (int attempt = 0; attempt < kMaxNumberedAttempts; ++attempt)
    {
        const auto folder = childFile(parent, attempt == 0 ? name : numberedName(name, {}, attempt));

        if (folder == juce::File())
            return {};

#if HL72_POSIX_FILES
        if (::mkdir(folder.getFullPathName().toRawUTF8(), 0777) == 0)
            return folder;

        if (errno != EEXIST)
            return {};
#else
        if (!folder.exists())
            return folder.createDirectory().wasOk() && folder.isDirectory() ? folder : juce::File();
#endif
    }
    return {};
}

juce::File hiddenTempFileFor(const juce::File& target)
{
    static std::atomic<juce::uint32> counter{0};
    const auto folder = target.getParentDirectory();
    // Short enough to stay within the usual 255-byte limit of a file name.
    const auto stem = target.getFileName().substring(0, 120);

    for (int attempt = 0; attempt < 100; ++attempt)
    {
        juce::Random random;
        const auto tag = juce::String::toHexString(random.nextInt64()) +
                         juce::String::toHexString(static_cast<int>(++counter));
        const auto temp = childFile(folder, "." + stem + "." + tag + ".part");

        if (temp == juce::File())
            return {};

        if (!temp.exists())
            return temp;
    }
    return {};
}

bool replaceFileWith(const juce::File& target, const std::function<bool(juce::OutputStream&)>& write)
{
    if (target == juce::File() || target.isDirectory())
        return false;

    const auto temp = hiddenTempFileFor(target);

    if (temp == juce::File())
        return false;

    bool ok = false;
    juce::int64 length = 0;
    {
        juce::FileOutputStream out(temp);

        if (out.openedOk() && out.getPosition() == 0)
        {
            ok = write(out);
            out.flush(); // writes what is buffered and syncs it to the disk
            length = out.getPosition();
            ok = ok && out.getStatus().wasOk();
        }
    }

    // A write that the disk cut short reports no error of its own: the length on disk tells.
    ok = ok && temp.getSize() == length && temp.replaceFileIn(target);

    if (!ok)
        temp.deleteFile();

    return ok;
}
} // namespace hl72vault
