/*
 * Validates a whole OSC datagram in place, without allocating, and reports each message's address
 * through a plain function pointer. walk counts a datagram that starts with '/' as a message and
 * hands it to readMessage; anything else it reads as a bundle, recursing into each sized element
 * one level deeper and sharing a single message count across the recursion. readMessage checks the
 * address, then steps an offset through the arguments the type tags announce. It accepts only when
 * the arguments end exactly at the datagram's end.
 */
#include "VxOscDatagram.h"

namespace
{
constexpr char bundleTag[8] = { '#', 'b', 'u', 'n', 'd', 'l', 'e', '\0' };

// Length of the padded OSC string starting at `at`, or 0 when it has no NUL inside [at, size) or
// its padding is not all NUL or runs past the end.
size_t paddedStringLength (const char* data, size_t size, size_t at)
{
    const void* nul = std::memchr (data + at, 0, size - at);
    if (nul == nullptr)
        return 0;
    const size_t text = (size_t) (static_cast<const char*> (nul) - (data + at));
    // Rounds up past the NUL, which always needs its own byte: 3 characters give (3+4)&~3 = 4
    // bytes, 4 characters give 8.
    const size_t padded = (text + 4) & ~(size_t) 3;
    if (padded > size - at)
        return 0;
    // Every byte from the NUL to the padded end must be NUL.
    for (size_t i = at + text; i < at + padded; ++i)
        if (data[i] != 0)
            return 0;
    return padded;
}

// Big-endian, as OSC stores integers; assembled from unsigned bytes so the top byte shifts without
// sign extension.
int32_t readInt32 (const char* data)
{
    const auto* b = reinterpret_cast<const unsigned char*> (data);
    return (int32_t) (((uint32_t) b[0] << 24) | ((uint32_t) b[1] << 16) | ((uint32_t) b[2] << 8) | (uint32_t) b[3]);
}
} // namespace

bool VxOscDatagram::readMessage (const char* data, size_t size, Callback callback, void* context)
{
    const size_t addressBytes = paddedStringLength (data, size, 0);
    if (addressBytes == 0 || data[0] != '/')
        return false;

    // The padded-length check found a NUL inside the datagram, so strlen stops there; the length
    // leaves out the NUL and padding.
    const size_t addressLength = std::strlen (data);
    for (size_t i = 0; i < addressLength; ++i)
        if (data[i] < 0x21 || data[i] > 0x7e)
            return false;

    // A datagram ending right after its address has no type-tag string and so no arguments.
    size_t at = addressBytes;
    if (at < size)
    {
        const size_t tagBytes = paddedStringLength (data, size, at);
        if (tagBytes == 0 || data[at] != ',')
            return false;

        // Skips the comma; the loop below stops at the tag string's NUL, which lies inside the
        // datagram.
        const char* tags = data + at + 1;
        at += tagBytes;
        int arrayDepth = 0;

        for (const char* tag = tags; *tag != 0; ++tag)
        {
            size_t argumentBytes = 0;
            switch (*tag)
            {
                case 'i': case 'f': case 'c': case 'r': case 'm':
                    argumentBytes = 4;
                    break;
                case 'h': case 't': case 'd':
                    argumentBytes = 8;
                    break;
                // These tags carry no argument bytes.
                case 'T': case 'F': case 'N': case 'I':
                    break;
                case '[':
                    // Array nesting shares the bundle depth limit.
                    if (++arrayDepth > maxBundleDepth)
                        return false;
                    break;
                case ']':
                    if (--arrayDepth < 0)
                        return false;
                    break;
                case 's': case 'S':
                    // Testing at >= size first keeps paddedStringLength from starting at or past
                    // the end.
                    if (at >= size || (argumentBytes = paddedStringLength (data, size, at)) == 0)
                        return false;
                    break;
                case 'b':
                {
                    if (size - at < 4)
                        return false;
                    const int32_t blobSize = readInt32 (data + at);
                    if (blobSize < 0)
                        return false;
                    // A 5-byte blob pads to 8, so with its size field it takes 12 bytes.
                    const size_t padded = ((size_t) blobSize + 3) & ~(size_t) 3;
                    // size - at >= 4 was checked, so this subtraction cannot wrap.
                    if (padded > size - at - 4)
                        return false;
                    argumentBytes = 4 + padded;
                    break;
                }
                default:
                    return false;
            }

            // Bounds the fixed-size arguments; strings and blobs already passed this test.
            if (argumentBytes > size - at)
                return false;
            at += argumentBytes;
        }

        if (arrayDepth != 0)
            return false;
    }

    // Bytes after the last argument are not part of any message.
    if (at != size)
        return false;

    if (callback != nullptr)
        callback (context, data, addressLength);
    return true;
}

bool VxOscDatagram::walk (const char* data, size_t size, int depth, int& count, Callback callback, void* context)
{
    if (data == nullptr || size == 0 || size % 4 != 0 || size > maxBytes)
        return false;

    if (data[0] == '/')
    {
        // count is shared by reference through the recursion, so the limit covers the whole
        // datagram.
        if (++count > maxMessages)
            return false;
        return readMessage (data, size, callback, context);
    }

    // Anything else must be a bundle: the tag and an 8-byte time tag, then sized elements.
    if (size < 16 || std::memcmp (data, bundleTag, sizeof (bundleTag)) != 0 || depth >= maxBundleDepth)
        return false;

    // Elements start after the 8-byte tag and the 8-byte time tag.
    size_t at = 16;
    while (at < size)
    {
        if (size - at < 4)
            return false;
        const int32_t elementSize = readInt32 (data + at);
        at += 4;
        // A positive size that is not a multiple of 4 is refused by the recursive walk.
        if (elementSize <= 0 || (size_t) elementSize > size - at)
            return false;
        if (! walk (data + at, (size_t) elementSize, depth + 1, count, callback, context))
            return false;
        at += (size_t) elementSize;
    }
    return true;
}
