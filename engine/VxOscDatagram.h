#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

/*  Reads one OSC datagram as it arrives from the network: anyone who can reach the port can send
    anything, so the whole datagram is checked before any part of it is used. A datagram is taken
    only when every message and bundle in it is well formed:

    - its size is a positive multiple of 4 and at most maxBytes;
    - an address is NUL-terminated inside the datagram, padded with NULs to a multiple of 4,
      starts with "/" and has only printable ASCII characters;
    - a type-tag string (optional, as older senders leave it out) starts with ",", has only known
      tags with balanced array brackets, and every argument it announces fits the datagram exactly
      (strings NUL-terminated and padded, blob sizes not negative and within what is left);
    - a bundle starts with "#bundle", a time tag and elements whose sizes are positive multiples of
      4 that fit what is left; bundles nest at most maxBundleDepth deep and hold at most
      maxMessages messages in all.

    Nothing is allocated and nothing recurses deeper than maxBundleDepth; any thread.
*/
class VxOscDatagram
{
public:
    static constexpr size_t maxBytes = 65536;
    static constexpr int maxBundleDepth = 8;
    static constexpr int maxMessages = 64;

    /** True when the datagram is well formed; then visitor (address, length) is called for each
        message's address in order, bundles flattened. A malformed datagram calls nothing. */
    template <typename Visitor>
    static bool forEachAddress (const void* data, size_t size, Visitor&& visitor)
    {
        int count = 0;
        if (! walk (static_cast<const char*> (data), size, 0, count, nullptr, nullptr))
            return false;
        count = 0;
        walk (static_cast<const char*> (data), size, 0, count, &callVisitor<Visitor>, &visitor);
        return true;
    }

    static bool isWellFormed (const void* data, size_t size)
    {
        int count = 0;
        return walk (static_cast<const char*> (data), size, 0, count, nullptr, nullptr);
    }

private:
    using Callback = void (*) (void* context, const char* address, size_t length);

    template <typename Visitor>
    static void callVisitor (void* context, const char* address, size_t length)
    {
        (*static_cast<Visitor*> (context)) (address, length);
    }

    static bool walk (const char* data, size_t size, int depth, int& count, Callback callback, void* context);
    static bool readMessage (const char* data, size_t size, Callback callback, void* context);

    VxOscDatagram() = delete;
};
