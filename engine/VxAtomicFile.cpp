#include "VxAtomicFile.h"

#include "VxFolderListing.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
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

bool VxAtomicFile::write (const juce::File& target, const void* data, size_t size)
{
    if (target == juce::File() || (data == nullptr && size > 0))
        return false;

    const auto folder = target.getParentDirectory();
    if (! folder.isDirectory() && ! folder.createDirectory().wasOk())
        return false;

    // Created exclusively so that an existing file or link of the same name is never written through.
    juce::File temp;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt)
    {
        temp = folder.getChildFile (tempNameFor (target.getFileName()));
        fd = ::open (temp.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return false;
    }
    if (fd < 0)
        return false;

    bool ok = writeAll (fd, static_cast<const char*> (data), size);
    ok = ok && ::fsync (fd) == 0;
    ok = (::close (fd) == 0) && ok;
    ok = ok && std::rename (temp.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0;

    if (! ok)
    {
        ::unlink (temp.getFullPathName().toRawUTF8());
        return false;
    }

    syncFolder (folder);
    return true;
}

bool VxAtomicFile::writeText (const juce::File& target, const juce::String& text)
{
    const char* utf8 = text.toRawUTF8();
    return write (target, utf8, text.getNumBytesAsUTF8());
}

int VxAtomicFile::removeStaleTemporaries (const juce::File& folder)
{
    int removed = 0;
    const auto now = ::time (nullptr);
    for (const auto& file : VxFolderListing (folder, VxFolderListing::Kind::files, ".*").entries)
    {
        if (! isTempName (file.getFileName()))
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
