// The library folders under the documents folder and the installation of the built-in files.
#include "VxPluginAudioProcessor.h"

#include "BinaryData.h"
#include "VxAtomicFile.h"
#include "VxConstants.h"

#include <sys/stat.h>

namespace
{
struct BuiltInFile
{
    const char* fileName;
    const char* data;
    int size;
};

// Resources are made by separate tools; the ones not made yet are simply not installed.
const std::vector<BuiltInFile>& builtInFiles()
{
    static const std::vector<BuiltInFile> files {
#if TOLVEN_HAS_Default_xml
        { "Default.xml", BinaryData::Default_xml, BinaryData::Default_xmlSize },
#endif
#if TOLVEN_HAS_Funky_Clean_xml
        { "Funky_Clean.xml", BinaryData::Funky_Clean_xml, BinaryData::Funky_Clean_xmlSize },
#endif
#if TOLVEN_HAS_Jazz_Clean_xml
        { "Jazz_Clean.xml", BinaryData::Jazz_Clean_xml, BinaryData::Jazz_Clean_xmlSize },
#endif
#if TOLVEN_HAS_Dynamic_Overdrive_xml
        { "Dynamic_Overdrive.xml", BinaryData::Dynamic_Overdrive_xml, BinaryData::Dynamic_Overdrive_xmlSize },
#endif
#if TOLVEN_HAS_Hard_Rock_Rhythm_xml
        { "Hard_Rock_Rhythm.xml", BinaryData::Hard_Rock_Rhythm_xml, BinaryData::Hard_Rock_Rhythm_xmlSize },
#endif
#if TOLVEN_HAS_Hard_Rock_Lead_xml
        { "Hard_Rock_Lead.xml", BinaryData::Hard_Rock_Lead_xml, BinaryData::Hard_Rock_Lead_xmlSize },
#endif
#if TOLVEN_HAS_Heavy_Crunch_xml
        { "Heavy_Crunch.xml", BinaryData::Heavy_Crunch_xml, BinaryData::Heavy_Crunch_xmlSize },
#endif
#if TOLVEN_HAS_Modern_Metal_xml
        { "Modern_Metal.xml", BinaryData::Modern_Metal_xml, BinaryData::Modern_Metal_xmlSize },
#endif
#if TOLVEN_HAS_Rhytm_and_Lead_xml
        { "Rhytm_and_Lead.xml", BinaryData::Rhytm_and_Lead_xml, BinaryData::Rhytm_and_Lead_xmlSize },
#endif
#if TOLVEN_HAS_KRL_AmericanClassic_wav
        { "KRL_AmericanClassic.wav", BinaryData::KRL_AmericanClassic_wav, BinaryData::KRL_AmericanClassic_wavSize },
#endif
#if TOLVEN_HAS_KRL_AmericanModern_wav
        { "KRL_AmericanModern.wav", BinaryData::KRL_AmericanModern_wav, BinaryData::KRL_AmericanModern_wavSize },
#endif
#if TOLVEN_HAS_KRL_BritClassic_wav
        { "KRL_BritClassic.wav", BinaryData::KRL_BritClassic_wav, BinaryData::KRL_BritClassic_wavSize },
#endif
#if TOLVEN_HAS_KRL_TweedClassic_wav
        { "KRL_TweedClassic.wav", BinaryData::KRL_TweedClassic_wav, BinaryData::KRL_TweedClassic_wavSize },
#endif
#if TOLVEN_HAS_KRL_VocsClassic_wav
        { "KRL_VocsClassic.wav", BinaryData::KRL_VocsClassic_wav, BinaryData::KRL_VocsClassic_wavSize },
#endif
#if TOLVEN_HAS_StageMode_json
        { "StageMode.json", BinaryData::StageMode_json, BinaryData::StageMode_jsonSize },
#endif
    };
    return files;
}

const BuiltInFile* findBuiltIn (const juce::String& fileName)
{
    for (const auto& file : builtInFiles())
        if (fileName == file.fileName)
            return &file;
    return nullptr;
}

// Milliseconds since 1970 with the sub-second part the file system keeps; 0 when unreadable.
juce::int64 modificationMillis (const juce::File& file)
{
    struct stat info {};
    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return 0;
#if JUCE_MAC
    const auto& t = info.st_mtimespec;
#else
    const auto& t = info.st_mtim;
#endif
    return (juce::int64) t.tv_sec * 1000 + (juce::int64) t.tv_nsec / 1000000;
}

void ensureFolder (const juce::File& folder)
{
    if (! folder.isDirectory())
        folder.createDirectory();
}

// Missing files are written; files older than the refresh date are replaced whole. The write goes
// through a temporary file, so a failure leaves the old file (and its old date) in place and the
// next start tries again.
void install (const juce::File& target, const juce::String& fileName, juce::int64 refreshMillis)
{
    const auto* builtIn = findBuiltIn (fileName);
    if (builtIn == nullptr)
        return;

    if (target.exists() && modificationMillis (target) >= refreshMillis)
        return;

    VxAtomicFile::write (target, builtIn->data, (size_t) builtIn->size);
}
} // namespace

void VxPluginAudioProcessor::installLibrary()
{
    // Local midnight, with the daylight-saving question left to the calendar conversion.
    const auto refreshMillis = juce::Time (2024, 5, 16, 0, 0, 0, 0, true).toMilliseconds();

    ensureFolder (dataFolder);
    ensureFolder (presetFolder);

    // The player's scenes and mappings: only ever written when there is none.
    if (! stageModeFile.exists())
        if (const auto* stageMode = findBuiltIn (stageModeFile.getFileName()))
            VxAtomicFile::write (stageModeFile, stageMode->data, (size_t) stageMode->size);

    ensureFolder (presetFolder.getChildFile ("User"));
    ensureFolder (presetFolder.getChildFile ("Factory"));

    for (const auto& path : factoryPresetFiles)
    {
        const auto target = presetFolder.getChildFile (juce::String (path));
        install (target, target.getFileName(), refreshMillis);
    }

    ensureFolder (irFolder);

    for (const auto& name : builtInIrFiles)
        install (irFolder.getChildFile (juce::String (name)), juce::String (name), refreshMillis);

    // Writes cut short by a crash or a kill leave their temporaries behind.
    for (const auto& folder : { dataFolder, presetFolder, presetFolder.getChildFile ("User"),
                                presetFolder.getChildFile ("Factory"), irFolder })
        VxAtomicFile::removeStaleTemporaries (folder);

    defaultIrFile = irFolder.getChildFile (juce::String (builtInIrFiles[0]));
    currentIrFile.set (defaultIrFile);
}
