/*
 * Moves files to a freedesktop.org trash on Linux and the BSDs, and defers to the framework
 * elsewhere. moveToTrash compares the file's device with the home trash's device. On the same
 * device it uses the home trash and the absolute path; otherwise it climbs parents while the
 * device stays the same to find the file system's top, picks that trash, and records the path
 * relative to the top. moveInto claims a free name by exclusively creating the info file, then
 * renames the file beside it, removing the info file on failure.
 */
#include "vault/Trash.h"

#if JUCE_LINUX || JUCE_BSD
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace hl72vault
{
#if JUCE_LINUX || JUCE_BSD
namespace trash
{
namespace
{
std::string utf8(const juce::String& s)
{
    return s.toStdString();
}

// Makes `path` a folder if missing. A link to a folder is accepted only when allowLink is set.
bool ensureFolder(const std::string& path, bool allowLink)
{
    // An existing entry passes mkdir; the lstat below then checks that it really is a folder, and
    // not a link unless allowed.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return false;

    struct stat info = {};

    if (::lstat(path.c_str(), &info) != 0)
        return false;

    if (S_ISLNK(info.st_mode))
        return allowLink && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);

    return S_ISDIR(info.st_mode);
}

// Makes `path` and its missing parents folders (mode 0700), following links as the home folders may.
bool ensureFolders(const std::string& path)
{
    struct stat info = {};

    // stat follows links, so a linked home folder counts as existing.
    if (::stat(path.c_str(), &info) == 0)
        return S_ISDIR(info.st_mode);

    const auto slash = path.find_last_of('/');

    // Recurses on the parent first; slash > 0 stops at the root, so "/a" does not recurse into
    // "/".
    if (slash != std::string::npos && slash > 0 && !ensureFolders(path.substr(0, slash)))
        return false;

    return ensureFolder(path, true);
}

bool ensureTrashFolders(const std::string& trash, bool allowLinks)
{
    // moveToTrash allows links only for the home trash; topDirTrash passes false.
    return ensureFolder(trash, allowLinks) && ensureFolder(trash + "/files", allowLinks) &&
           ensureFolder(trash + "/info", allowLinks);
}

// Device of `path`, or of its nearest existing parent.
bool deviceOf(std::string path, dev_t& device)
{
    for (;;)
    {
        struct stat info = {};

        if (::stat(path.c_str(), &info) == 0)
        {
            device = info.st_dev;
            return true;
        }

        const auto slash = path.find_last_of('/');

        if (slash == std::string::npos || path == "/")
            return false;

        // Example: a missing "/mnt/usb/new/take.wav" climbs to "/mnt/usb/new", then "/mnt/usb"; a
        // slash at 0 means the parent is the root.
        path = slash == 0 ? std::string("/") : path.substr(0, slash);
    }
}

std::string realFolder(const std::string& path)
{
    char resolved[PATH_MAX];
    // An empty result means the path could not be resolved; moveToTrash then gives up.
    return ::realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : std::string();
}

// Top folder of the file system that holds `folder` (a resolved path).
std::string mountPointOf(const std::string& folder, dev_t device)
{
    auto top = folder;

    // Example: for "/mnt/usb/takes" with "/mnt/usb" on the same device and "/mnt" on another, the
    // loop stops at "/mnt/usb".
    while (top != "/")
    {
        const auto slash = top.find_last_of('/');
        const auto parent = slash == 0 ? std::string("/") : top.substr(0, slash);
        struct stat info = {};

        if (::stat(parent.c_str(), &info) != 0 || info.st_dev != device)
            break;

        top = parent;
    }
    return top;
}

std::string localDeletionDate()
{
    const auto now = std::time(nullptr);
    std::tm local{};
    char text[32] = {};

    if (::localtime_r(&now, &local) == nullptr ||
        std::strftime(text, sizeof(text), "%Y-%m-%dT%H:%M:%S", &local) == 0)
        return "1970-01-01T00:00:00";

    return text;
}

bool writeAll(int fd, const std::string& text)
{
    size_t done = 0;

    while (done < text.size())
    {
        // Short writes continue from where they stopped; EINTR retries, and a zero or failed write
        // gives up.
        const auto n = ::write(fd, text.data() + done, text.size() - done);

        if (n < 0 && errno == EINTR)
            continue;

        if (n <= 0)
            return false;

        done += static_cast<size_t>(n);
    }
    return true;
}

bool pathExists(const std::string& path)
{
    struct stat info = {};
    // lstat, so a dangling link still counts as taken.
    return ::lstat(path.c_str(), &info) == 0;
}
} // namespace

juce::File homeTrash()
{
    const auto* dataHome = std::getenv("XDG_DATA_HOME");

    // A relative XDG_DATA_HOME is ignored.
    if (dataHome != nullptr && dataHome[0] == '/')
        return juce::File(juce::String::fromUTF8(dataHome)).getChildFile("Trash");

    return juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile(".local/share/Trash");
}

juce::File topDirTrash(const juce::File& topDir)
{
    const auto top = utf8(topDir.getFullPathName());
    const auto uid = std::to_string(::getuid());
    // At the root the base stays empty, so the paths become "/.Trash" rather than "//.Trash".
    const auto base = top == "/" ? std::string() : top;

    // The administrator's shared trash: a real folder with the sticky bit, one sub-folder per user.
    const auto shared = base + "/.Trash";
    struct stat info = {};

    if (::lstat(shared.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && !S_ISLNK(info.st_mode) &&
        (info.st_mode & S_ISVTX) != 0)
    {
        const auto mine = shared + "/" + uid;

        // The owner check rejects a per-user folder that exists but belongs to someone else.
        if (ensureTrashFolders(mine, false) && ::lstat(mine.c_str(), &info) == 0 && info.st_uid == ::getuid())
            return juce::File(juce::String::fromUTF8(mine.c_str()));
    }

    const auto own = base + "/.Trash-" + uid;

    if (ensureTrashFolders(own, false) && ::lstat(own.c_str(), &info) == 0 && info.st_uid == ::getuid())
        return juce::File(juce::String::fromUTF8(own.c_str()));

    return {};
}

juce::String encodePath(const juce::String& path)
{
    static const char* const hex = "0123456789ABCDEF";
    const auto bytes = utf8(path);
    std::string out;

    for (const auto ch : bytes)
    {
        const auto c = static_cast<unsigned char>(ch);

        // Example: "a b" becomes "a%20b"; every byte of a multi-byte UTF-8 character is escaped on
        // its own.
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
            c == '_' || c == '.' || c == '~' || c == '/')
        {
            out += static_cast<char>(c);
        }
        else
        {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0x0f];
        }
    }
    return juce::String(out);
}

bool moveInto(const juce::File& file, const juce::File& trashDir, const juce::String& pathInInfo)
{
    const auto source = utf8(file.getFullPathName());
    const auto files = utf8(trashDir.getChildFile("files").getFullPathName());
    const auto infos = utf8(trashDir.getChildFile("info").getFullPathName());

    if (!pathExists(source))
        return false;

    // "take.wav" becomes "take (2).wav"; a name without extension, or a dot-file, gets the number at its end.
    const auto name = file.getFileName();
    const auto dot = name.lastIndexOfChar('.');
    // dot > 0 keeps ".hidden" whole as the stem; "take.wav" splits into "take" and ".wav".
    const auto stem = dot > 0 ? name.substring(0, dot) : name;
    const auto extension = dot > 0 ? name.substring(dot) : juce::String();

    const auto content =
        "[Trash Info]\nPath=" + utf8(encodePath(pathInInfo)) + "\nDeletionDate=" + localDeletionDate() + "\n";

    // Gives up after 9999 names.
    for (int attempt = 1; attempt < 10000; ++attempt)
    {
        const auto candidate =
            utf8(attempt == 1 ? name : stem + " (" + juce::String(attempt) + ")" + extension);
        const auto infoPath = infos + "/" + candidate + ".trashinfo";
        const auto target = files + "/" + candidate;

        // The info file claims the name: exclusive creation, so two programs never share one.
        const int fd = ::open(infoPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);

        if (fd < 0)
        {
            if (errno == EEXIST)
                continue;
            return false;
        }

        if (pathExists(target)) // an orphan without an info file: leave it alone
        {
            ::close(fd);
            ::unlink(infoPath.c_str());
            // Releases the claimed info name and tries the next number.
            continue;
        }

        const bool written = writeAll(fd, content);

        // A failed close or write also removes the claimed info file; rename needs source and
        // target on one file system, which the caller's choice of trash by device provides.
        if (::close(fd) != 0 || !written || ::rename(source.c_str(), target.c_str()) != 0)
        {
            ::unlink(infoPath.c_str());
            return false;
        }
        return true;
    }
    return false;
}
} // namespace trash

bool moveToTrash(const juce::File& file)
{
    const auto path = file.getFullPathName();
    struct stat info = {};

    // lstat, so a dangling link can still be trashed.
    if (path.isEmpty() || ::lstat(path.toRawUTF8(), &info) != 0)
        return false;

    const auto home = trash::homeTrash();
    const auto homePath = home.getFullPathName().toStdString();
    dev_t homeDevice{};
    // The home trash is prepared before the device check, but its readiness matters only for a
    // file on the same device; deviceOf still works when creation failed, by using the nearest
    // existing parent.
    const bool homeReady = trash::ensureFolders(homePath) && trash::ensureTrashFolders(homePath, true);

    if (!trash::deviceOf(homePath, homeDevice))
        return false;

    if (info.st_dev == homeDevice)
        return homeReady && trash::moveInto(file, home, path);

    // Another file system: its own trash at its top folder, with the path relative to that folder.
    const auto folder = trash::realFolder(file.getParentDirectory().getFullPathName().toStdString());

    if (folder.empty())
        return false;

    const auto top = trash::mountPointOf(folder, info.st_dev);
    const auto trashDir = trash::topDirTrash(juce::File(juce::String::fromUTF8(top.c_str())));

    if (trashDir == juce::File())
        return false;

    // Built from the resolved parent, not the resolved file, so a link is trashed itself rather
    // than its target.
    const auto resolved = (folder == "/" ? std::string() : folder) + "/" + file.getFileName().toStdString();
    // Example: top "/mnt/usb" and "/mnt/usb/takes/a.wav" give "takes/a.wav"; with top "/" only the
    // leading slash is dropped.
    const auto relative = top == "/" ? resolved.substr(1) : resolved.substr(top.size() + 1);
    return trash::moveInto(file, trashDir, juce::String::fromUTF8(relative.c_str()));
}
#else
bool moveToTrash(const juce::File& file)
{
    return file.exists() && file.moveToTrash();
}
#endif
} // namespace hl72vault
