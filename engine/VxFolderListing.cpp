/*
 * Walks one folder with POSIX readdir. It drops dot-only names and names the case-ignoring
 * wildcard rejects, then sorts the rest into folders or files with fstatat. Names whose bytes are
 * not UTF-8 are counted; the rest become files through the library's child lookup.
 */
#include "VxFolderListing.h"

#include "VxLibraryFile.h"
#include "VxUtf8.h"

#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>

namespace
{
// True for "." and "..", but also for "..." and any longer run of dots.
bool onlyDots (const char* name) noexcept
{
    for (; *name != 0; ++name)
        if (*name != '.')
            return false;
    return true;
}

// Closes the folder however the listing ends.
struct OpenFolder
{
    explicit OpenFolder (const char* path) : dir (::opendir (path)) {}
    // A failed opendir leaves dir null, so the listing's early return has nothing to close.
    ~OpenFolder()
    {
        if (dir != nullptr)
            ::closedir (dir);
    }
    OpenFolder (const OpenFolder&) = delete;
    OpenFolder& operator= (const OpenFolder&) = delete;

    DIR* dir;
};
} // namespace

VxFolderListing::VxFolderListing (const juce::File& folder, Kind kind, const juce::String& pattern, Links links)
{
    if (folder == juce::File())
        return;

    OpenFolder open (folder.getFullPathName().toRawUTF8());
    if (open.dir == nullptr)
        return;

    const auto wildcard = pattern.toStdString();
    // With 0, fstatat looks through a link to its target; with AT_SYMLINK_NOFOLLOW it sees the
    // link itself, which is never a folder.
    const int statFlags = links == Links::followed ? 0 : AT_SYMLINK_NOFOLLOW;

    while (const auto* entry = ::readdir (open.dir))
    {
        const char* name = entry->d_name;
        if (onlyDots (name) || ::fnmatch (wildcard.c_str(), name, FNM_CASEFOLD) != 0)
            continue;

        // What cannot be looked at (a link that leads nowhere, an entry removed meanwhile) is no
        // folder, so it counts as a file.
        struct stat info {};
        // The name is looked up relative to the descriptor of the folder being read, not through a
        // path rebuilt from the folder's name.
        const bool isFolder = ::fstatat (::dirfd (open.dir), name, &info, statFlags) == 0 && S_ISDIR (info.st_mode);
        if (kind != Kind::filesAndFolders && isFolder != (kind == Kind::folders))
            continue;

        const auto length = std::strlen (name);
        if (! VxUtf8::isValid (name, length))
        {
            ++namesNotUtf8;
            continue;
        }

        const auto file = VxLibraryFile::child (folder, juce::String::fromUTF8 (name, (int) length));
        // An entry child refuses is dropped without being counted in namesNotUtf8.
        if (file != juce::File())
            entries.add (file);
    }
}
