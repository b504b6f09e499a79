#include "VxAtomicFile.h"

#include "VxFolderListing.h"
#include "VxUtf8.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
constexpr const char* tempMarker = ".tmp-";
constexpr size_t tempDigits = 8;
// "." + target name + marker + digits: what the temporary name adds to the target's.
static_assert (1 + std::char_traits<char>::length (".tmp-") + tempDigits + VxAtomicFile::maxNameBytes == 255);
// A write takes well under this; an older temporary was left by a process that died.
constexpr int staleSeconds = 120;

juce::String tempNameFor (const juce::String& targetName)
{
    return "." + targetName + tempMarker + juce::String::toHexString (juce::Random::getSystemRandom().nextInt()).paddedLeft ('0', (int) tempDigits);
}

// "." + target name + ".tmp-" + up to eight hex digits (earlier versions wrote fewer).
bool isTempName (const juce::String& name)
{
    const int marker = name.lastIndexOf (tempMarker);
    if (! name.startsWithChar ('.') || marker < 2)
        return false;
    const auto suffix = name.substring (marker + (int) std::strlen (tempMarker));
    return suffix.length() >= 1 && suffix.length() <= 8 && suffix.containsOnly ("0123456789abcdef");
}

bool writeAll (int fd, const char* bytes, size_t size)
{
    while (size > 0)
    {
        const auto written = ::write (fd, bytes, size);
        if (written < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (written == 0)
            return false;
        bytes += written;
        size -= (size_t) written;
    }
    return true;
}

// What a link at `path` finally leads to, through every link on the way; nothing for a broken link,
// a loop, or a path whose bytes a string would not name faithfully.
std::optional<juce::File> linkTarget (const char* path)
{
    char* resolved = ::realpath (path, nullptr);
    if (resolved == nullptr)
        return std::nullopt;
    const auto length = std::strlen (resolved);
    std::optional<juce::File> file;
    if (VxUtf8::isValid (resolved, length))
        file = juce::File (juce::String::fromUTF8 (resolved, (int) length));
    std::free (resolved);
    return file;
}

// Where a write that keeps links and permissions lands, and the permission bits the new file takes
// (none for a file that does not exist yet). False when the write must not happen.
bool keptDestination (const juce::File& target, juce::File& destination, std::optional<mode_t>& permissions)
{
    destination = target;
    struct stat info {};
    if (::lstat (target.getFullPathName().toRawUTF8(), &info) != 0)
        return errno == ENOENT;

    if (S_ISLNK (info.st_mode))
    {
        const auto followed = linkTarget (target.getFullPathName().toRawUTF8());
        if (! followed || ::stat (followed->getFullPathName().toRawUTF8(), &info) != 0)
            return false;
        destination = *followed;
    }
    if (! S_ISREG (info.st_mode))
        return false;
    permissions = info.st_mode & 0777;
    return true;
}

// A temporary of a write of `targetName` in particular.
bool isTempNameOf (const juce::String& name, const juce::String& targetName)
{
    const auto prefix = "." + targetName + tempMarker;
    return name.startsWith (prefix) && isTempName (name) && name.length() - prefix.length() <= (int) tempDigits;
}

// Removes the plain files in `folder` whose names `isOurs` accepts and that are old enough that no
// write of another running instance can still be under way.
template <typename NamePredicate>
int removeStale (const juce::File& folder, NamePredicate&& isOurs)
{
    int removed = 0;
    const auto now = ::time (nullptr);
    for (const auto& file : VxFolderListing (folder, VxFolderListing::Kind::files, ".*").entries)
    {
        if (! isOurs (file.getFileName()))
            continue;

        // lstat: only a plain file, as the write creates it; a link of that name is left alone.
        struct stat info {};
        if (::lstat (file.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode))
            continue;
        if (now - info.st_mtime < staleSeconds)
            continue;
        if (::unlink (file.getFullPathName().toRawUTF8()) == 0)
            ++removed;
    }
    return removed;
}

// Makes the rename itself durable; a folder that cannot be synced does not undo a finished write.
void syncFolder (const juce::File& folder)
{
    const int fd = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY);
    if (fd >= 0)
    {
        ::fsync (fd);
        ::close (fd);
    }
}
} // namespace

bool VxAtomicFile::write (const juce::File& target, const void* data, size_t size, Existing existing)
{
    if (target == juce::File() || (data == nullptr && size > 0))
        return false;

    auto destination = target;
    std::optional<mode_t> permissions;
    if (existing == Existing::keepLinkAndPermissions && ! keptDestination (target, destination, permissions))
        return false;

    const auto folder = destination.getParentDirectory();
    if (! folder.isDirectory() && ! folder.createDirectory().wasOk())
        return false;

    // Created exclusively so that an existing file or link of the same name is never written through.
    // A file with permissions of its own is made private first and takes them before any byte is in:
    // its content is never readable to more people than the file it replaces.
    juce::File temp;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt)
    {
        temp = folder.getChildFile (tempNameFor (destination.getFileName()));
        fd = ::open (temp.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                     permissions ? 0600 : 0666);
        if (fd < 0 && errno != EEXIST)
            return false;
    }
    if (fd < 0)
        return false;

    // A file system without permission bits keeps the private mode the file was made with.
    if (permissions)
        (void) ::fchmod (fd, *permissions);

    bool ok = writeAll (fd, static_cast<const char*> (data), size);
    ok = ok && ::fsync (fd) == 0;
    ok = (::close (fd) == 0) && ok;
    ok = ok && std::rename (temp.getFullPathName().toRawUTF8(), destination.getFullPathName().toRawUTF8()) == 0;

    if (! ok)
    {
        ::unlink (temp.getFullPathName().toRawUTF8());
        return false;
    }

    syncFolder (folder);
    return true;
}

bool VxAtomicFile::writeText (const juce::File& target, const juce::String& text, Existing existing)
{
    const char* utf8 = text.toRawUTF8();
    return write (target, utf8, text.getNumBytesAsUTF8(), existing);
}

int VxAtomicFile::removeStaleTemporariesOf (const juce::File& target)
{
    if (target == juce::File())
        return 0;

    const auto path = target.getFullPathName();
    const auto temporariesOf = [] (const juce::File& file)
    {
        return removeStale (file.getParentDirectory(), [name = file.getFileName()] (const juce::String& n) { return isTempNameOf (n, name); });
    };
    int removed = temporariesOf (target);

    struct stat info {};
    if (::lstat (path.toRawUTF8(), &info) == 0 && S_ISLNK (info.st_mode))
        if (const auto followed = linkTarget (path.toRawUTF8()); followed && *followed != target)
            removed += temporariesOf (*followed);
    return removed;
}

int VxAtomicFile::removeStaleTemporaries (const juce::File& folder)
{
    return removeStale (folder, isTempName);
}
