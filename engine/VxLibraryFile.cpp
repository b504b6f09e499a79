#include "VxLibraryFile.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool VxLibraryFile::read (const juce::File& file, juce::MemoryBlock& bytes, size_t maxBytes)
{
    bytes.reset();
    if (file == juce::File())
        return false;

    // Non-blocking, so that opening a FIFO returns at once; the type is checked on what was opened.
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;

    struct stat info {};
    bool ok = ::fstat (fd, &info) == 0 && S_ISREG (info.st_mode) && (size_t) info.st_size <= maxBytes;

    if (ok)
    {
        // One byte more than the file's size tells a file that grew after the check.
        bytes.setSize ((size_t) info.st_size + 1, false);
        size_t total = 0;
        while (ok && total < bytes.getSize())
        {
            const auto n = ::read (fd, static_cast<char*> (bytes.getData()) + total, bytes.getSize() - total);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                ok = false;
            else if (n == 0)
                break;
            else
                total += (size_t) n;
        }
        ok = ok && total <= (size_t) info.st_size;
        bytes.setSize (ok ? total : 0);
    }

    ::close (fd);
    return ok;
}

juce::File VxLibraryFile::child (const juce::File& folder, const juce::String& name)
{
    if (folder == juce::File() || name.isEmpty() || name == "." || name == ".." || name.containsChar ('/'))
        return {};

    auto path = folder.getFullPathName();
    if (! path.endsWithChar ('/'))
        path += "/";
    // An absolute path: the framework only tidies its spelling, it expands nothing.
    const juce::File file (path + name);
    return file.getParentDirectory() == folder && file.getFileName() == name ? file : juce::File();
}

juce::File VxLibraryFile::descendant (const juce::File& folder, const juce::StringArray& components)
{
    if (components.isEmpty())
        return {};
    auto file = folder;
    for (const auto& component : components)
        if ((file = child (file, component)) == juce::File())
            return {};
    return file;
}

juce::File VxLibraryFile::setAside (const juce::File& file)
{
    if (file == juce::File())
        return {};

    const auto from = file.getFullPathName();
    for (int n = 1; n <= 1000; ++n)
    {
        const auto kept = file.getSiblingFile (file.getFileName() + ".invalid" + (n == 1 ? juce::String() : "." + juce::String (n)));
        const auto to = kept.getFullPathName();

        // Refused by the kernel when the name is taken, so that two programs setting files aside at
        // once cannot replace each other's; a file system that cannot refuse is asked first.
        if (::renameat2 (AT_FDCWD, from.toRawUTF8(), AT_FDCWD, to.toRawUTF8(), RENAME_NOREPLACE) == 0)
            return kept;
        if (errno == EEXIST)
            continue;
        if (errno != EINVAL && errno != ENOSYS)
            return {};

        struct stat info {};
        if (::lstat (to.toRawUTF8(), &info) == 0 || errno != ENOENT)
            continue;
        return std::rename (from.toRawUTF8(), to.toRawUTF8()) == 0 ? kept : juce::File();
    }
    return {};
}
