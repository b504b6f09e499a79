#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

namespace uitest
{
// Every entry below the test's HOME with its kind, size and modification time, links not followed,
// leaving out the folders given (the library an import may change, the test's own source files).
// Two listings are equal when nothing else below HOME was created, removed or written.
inline std::vector<std::string> homeListing (std::initializer_list<juce::File> except)
{
    namespace fs = std::filesystem;
    const fs::path home (juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName().toStdString());
    std::vector<std::string> skipped;
    for (const auto& f : except)
        skipped.push_back (f.getFullPathName().toStdString());

    std::vector<std::string> listing;
    std::error_code error;
    for (fs::recursive_directory_iterator it (home, fs::directory_options::skip_permission_denied, error), end;
         ! error && it != end; it.increment (error))
    {
        const auto path = it->path().string();
        bool skip = false;
        for (const auto& s : skipped)
            skip = skip || path == s || path.rfind (s + "/", 0) == 0;
        if (skip)
        {
            if (it->is_directory (error) && ! it->is_symlink (error))
                it.disable_recursion_pending();
            continue;
        }

        const auto status = it->symlink_status (error);
        std::string entry = path + (fs::is_symlink (status) ? " link" : fs::is_directory (status) ? " folder" : " file");
        if (fs::is_regular_file (status))
        {
            const auto file = juce::File (juce::String (path));
            entry += " " + std::to_string (file.getSize()) + " "
                     + std::to_string (file.getLastModificationTime().toMilliseconds());
        }
        listing.push_back (entry);
    }
    std::sort (listing.begin(), listing.end());
    return listing;
}
} // namespace uitest
