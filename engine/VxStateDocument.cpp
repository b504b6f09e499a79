#include "VxStateDocument.h"

#include "VxLibraryFile.h"
#include "VxUtf8.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
constexpr juce::uint32 containerMagic = 0x21324356; // "VC2!"

bool startsWith (const char* text, size_t length, size_t at, const char* prefix)
{
    const auto n = std::strlen (prefix);
    return at + n <= length && std::memcmp (text + at, prefix, n) == 0;
}

constexpr size_t notFound = ~(size_t) 0;

// Where the terminator starts at or after `from`, or notFound.
size_t findFrom (const char* text, size_t length, size_t from, const char* terminator)
{
    const auto n = std::strlen (terminator);
    for (size_t i = from; i + n <= length; ++i)
        if (std::memcmp (text + i, terminator, n) == 0)
            return i;
    return notFound;
}

// Whether the '&' at `at` starts one of the references the parser knows: a predefined entity, or a
// decimal or hexadecimal character reference closed by ';' right after its digits.
bool isWrittenReference (const char* text, size_t length, size_t at)
{
    for (const char* name : { "amp;", "quot;", "apos;", "lt;", "gt;" })
    {
        const auto n = std::strlen (name);
        if (at + 1 + n <= length && juce::CharacterFunctions::compareIgnoreCaseUpTo (
                juce::CharPointer_ASCII (text + at + 1), juce::CharPointer_ASCII (name), (int) n) == 0)
            return true;
    }

    size_t i = at + 1;
    if (i >= length || text[i] != '#')
        return false;
    ++i;
    const bool hex = i < length && (text[i] == 'x' || text[i] == 'X');
    if (hex)
        ++i;
    const size_t digitsStart = i;
    const size_t maxDigits = hex ? 8 : 12;
    while (i < length && i - digitsStart < maxDigits
           && (hex ? std::isxdigit ((unsigned char) text[i]) : std::isdigit ((unsigned char) text[i])))
        ++i;
    return i > digitsStart && i < length && text[i] == ';';
}

// Whether a quote follows at `at` after the spaces the parser skips there. It takes an attribute's
// value only in quotes: after an '=' without one it ends the tag without a word, and reads the
// rest of the tag as content of the parent element, markup inside quotes included.
bool isQuotedAfterSpace (const char* text, size_t length, size_t at)
{
    while (at < length && (text[at] == ' ' || (text[at] >= 9 && text[at] <= 13)))
        ++at;
    return at < length && (text[at] == '"' || text[at] == '\'');
}

bool containsDoctype (const char* text, size_t length)
{
    static const char pattern[] = "<!doctype";
    const size_t n = sizeof (pattern) - 1;
    for (size_t i = 0; i + n <= length; ++i)
    {
        size_t k = 0;
        while (k < n && std::tolower ((unsigned char) text[i + k]) == pattern[k])
            ++k;
        if (k == n)
            return true;
    }
    return false;
}
} // namespace

juce::MemoryBlock VxStateDocument::encode (const juce::XmlElement& element)
{
    juce::MemoryBlock bytes;
    juce::AudioProcessor::copyXmlToBinary (element, bytes);
    return bytes;
}

bool VxStateDocument::nestsDeeperThan (const char* text, size_t length, int limit)
{
    // Reads the structure as the framework's parser does: comments, processing instructions and
    // character data are skipped whole (a "</" inside them closes nothing), a start tag runs to
    // its first '>' outside quotes. Anything this reading cannot place (an unterminated section,
    // a declaration, a '<' inside a tag, an attribute value not in quotes, more closing than
    // opening tags) is refused, so a document passes only when both readings agree on its depth.
    const auto isNameStart = [] (char c)
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || (unsigned char) c >= 0x80;
    };

    // The framework's text ends at the first NUL while this reading would go on past it, so the
    // two could disagree about where the document stops. A NUL is no XML character at all.
    if (std::memchr (text, 0, length) != nullptr)
        return true;

    // Every '&' must start a reference as writers make them. The parser expands a name it does not
    // know into the name itself and reads that as markup, which this reading cannot follow (an
    // entity can hold elements of any depth); and it steps one character past whatever ends the
    // digits of a hexadecimal reference, past the text itself when the text ends there.
    for (size_t k = 0; k < length; ++k)
        if (text[k] == '&' && ! isWrittenReference (text, length, k))
            return true;

    // Inside the document the framework's parser loops for ever on text that follows a processing
    // instruction. The documents have none past their declaration, and a writer escapes '<' in
    // values, so any "<?" after the first element starts is refused, quoted or not: a reading of
    // broken quotes can then never disagree with the parser about where one stands.
    for (size_t k = 0; k + 1 < length; ++k)
    {
        if (text[k] == '<' && isNameStart (text[k + 1]))
        {
            if (findFrom (text, length, k, "<?") != notFound)
                return true;
            break;
        }
    }

    int depth = 0;
    bool seenElement = false;
    size_t i = 0;
    // Text inside an element becomes a child of it in the parsed tree, one level further down.
    // Whitespace alone does not; anything else this reading counts, whatever the parser may drop.
    const auto textFits = [&] { return depth == 0 || depth + 1 <= limit; };
    while (i < length)
    {
        if (text[i] != '<')
        {
            const char c = text[i];
            if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && ! textFits())
                return true;
            ++i;
            continue;
        }

        const char* terminator = nullptr;
        size_t skip = 0;
        if (startsWith (text, length, i, "<!--"))
            terminator = "-->", skip = 4;
        else if (startsWith (text, length, i, "<![CDATA["))
            terminator = "]]>", skip = 9;
        else if (startsWith (text, length, i, "<?"))
            terminator = "?>", skip = 2;

        // Inside the document the framework's parser loops for ever on text that follows a
        // processing instruction; the documents have none past their declaration.
        if (skip == 2 && seenElement)
            return true;

        if (skip == 9 && ! textFits())
            return true;

        if (terminator != nullptr)
        {
            const size_t end = findFrom (text, length, i + skip, terminator);
            if (end == notFound)
                return true;
            i = end + std::strlen (terminator);
            continue;
        }

        const bool closing = i + 1 < length && text[i + 1] == '/';
        if (! closing && (i + 1 >= length || ! isNameStart (text[i + 1])))
            return true;

        // The end of this tag; a '>' inside a quoted attribute value does not end it.
        size_t j = i + 1;
        char quote = 0;
        for (; j < length; ++j)
        {
            const char c = text[j];
            if (quote != 0)
            {
                if (c == quote)
                    quote = 0;
            }
            else if (c == '"' || c == '\'')
                quote = closing ? 0 : c;
            else if (c == '<')
                return true;
            else if (c == '>')
                break;
            else if (c == '=' && ! closing && ! isQuotedAfterSpace (text, length, j + 1))
                return true;
        }
        if (j >= length)
            return true;

        seenElement = true;
        if (closing)
        {
            if (--depth < 0)
                return true;
        }
        else if (text[j - 1] == '/' ? depth + 1 > limit : ++depth > limit)
        {
            // An element without children still stands one level below its parent.
            return true;
        }
        i = j + 1;
    }
    return false;
}

std::unique_ptr<juce::XmlElement> VxStateDocument::decode (const void* data, size_t size)
{
    if (data == nullptr || size < 9 || size > maxDocumentBytes)
        return nullptr;

    const auto* bytes = static_cast<const char*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != containerMagic)
        return nullptr;

    // Read as the framework does: a length beyond 2^31 - 1 is not positive.
    const auto length = (juce::int32) juce::ByteOrder::littleEndianInt (bytes + 4);
    if (length <= 0)
        return nullptr;

    // Fewer bytes than the header promises is a cut-off document. The framework's parser accepts
    // some of those (one cut inside the closing tag reads as whole), so none is taken.
    if ((size_t) length > size - 8)
        return nullptr;

    const size_t textLength = (size_t) length;
    const char* text = bytes + 8;

    // The framework's parser recurses per element and per entity: deep nesting or a DTD whose
    // entities refer to each other overflows the stack. Neither belongs in these documents.
    if (! VxUtf8::isValid (text, textLength) || nestsDeeperThan (text, textLength, maxNesting)
        || containsDoctype (text, textLength))
        return nullptr;

    return juce::parseXML (juce::String::fromUTF8 (text, (int) textLength));
}

bool VxStateDocument::readFile (const juce::File& file, juce::MemoryBlock& bytes)
{
    return VxLibraryFile::read (file, bytes, maxFileBytes);
}

std::unique_ptr<juce::XmlElement> VxStateDocument::decodeFile (const juce::File& file)
{
    juce::MemoryBlock bytes;
    if (! readFile (file, bytes))
        return nullptr;
    return decode (bytes.getData(), bytes.getSize());
}

void VxStateDocument::dropNonFiniteValues (juce::XmlElement& root)
{
    for (auto* param : root.getChildWithTagNameIterator ("PARAM"))
        if (param->hasAttribute ("value"))
            // As the framework converts it: text to double to float.
            if (! std::isfinite ((float) param->getStringAttribute ("value").getDoubleValue()))
                param->removeAttribute ("value");
}

void VxStateDocument::fillInDefaults (juce::ValueTree& tree, juce::AudioProcessorValueTreeState& apvts)
{
    for (auto child : tree)
        if (child.hasType ("PARAM") && ! child.hasProperty ("value"))
            if (auto* parameter = apvts.getParameter (child.getProperty ("id").toString()))
                child.setProperty ("value", valueText (parameter->convertFrom0to1 (parameter->getDefaultValue())), nullptr);
}

juce::String VxStateDocument::valueText (float value)
{
    return juce::var ((double) value).toString();
}

void VxStateDocument::keepCurrentValues (juce::XmlElement& root, const juce::StringArray& ids,
                                         juce::AudioProcessorValueTreeState& apvts)
{
    for (const auto& id : ids)
    {
        auto* raw = apvts.getRawParameterValue (id);
        if (raw == nullptr)
            continue;

        auto* param = root.getChildByAttribute ("id", id);
        if (param == nullptr || ! param->hasTagName ("PARAM"))
        {
            param = root.createNewChildElement ("PARAM");
            param->setAttribute ("id", id);
        }
        param->setAttribute ("value", valueText (raw->load()));
    }
}

juce::File VxStateDocument::resolveImpulseResponse (const juce::String& reference, const juce::File& irFolder)
{
    if (reference.isEmpty() || irFolder == juce::File())
        return {};

    juce::StringArray components;
    for (const auto& part : juce::StringArray::fromTokens (reference, "/", ""))
    {
        if (part == "." || part == "..")
            return {};
        if (part.isNotEmpty())
            components.add (part);
    }

    // A relative reference is built one name at a time, so that "~cab.wav" or a folder "~" is an
    // entry of irFolder like any other, never the home folder.
    const auto file = reference.startsWithChar ('/') ? juce::File (reference)
                                                     : VxLibraryFile::descendant (irFolder, components);
    return file != juce::File() && file.isAChildOf (irFolder) ? file : juce::File();
}

bool VxStateDocument::isRegularFile (const juce::File& file)
{
    if (file == juce::File())
        return false;
    struct stat info {};
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
}

int VxStateDocument::parseEditorSize (const juce::String& text, int fallback, int minimum, int maximum)
{
    auto p = text.getCharPointer();
    while (p.isWhitespace())
        ++p;

    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = (p.getAndAdvance() == '-');

    juce::int64 value = 0;
    bool anyDigit = false;
    while (p.isDigit())
    {
        anyDigit = true;
        value = juce::jmin ((juce::int64) INT_MAX, value * 10 + (juce::int64) (p.getAndAdvance() - '0'));
    }

    if (! anyDigit || negative || value <= 0)
        return fallback;
    return (int) juce::jlimit ((juce::int64) minimum, (juce::int64) maximum, value);
}
