// The host's side of a stream: a block of memory read and written from a position, as a host hands
// a plug-in when it saves or restores a state. Header-only, for the test hosts in this folder.
#pragma once

#include "Vst3Module.h"

#include <pluginterfaces/base/ibstream.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace vst3host
{
class MemoryStream final : public Steinberg::IBStream
{
public:
    using Bytes = std::vector<uint8_t>;

    explicit MemoryStream (Bytes initial = {}) : data (std::move (initial)) {}

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** object) override
    {
        return answerQuery (*this, Steinberg::IBStream_iid, iid, object);
    }

    // Lives on the test's stack; the plug-in may hold references only while a call lasts.
    Steinberg::uint32 PLUGIN_API addRef() override { return ++references; }
    Steinberg::uint32 PLUGIN_API release() override { return --references; }

    Steinberg::tresult PLUGIN_API read (void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesRead) override
    {
        const auto available = data.size() - position;
        const auto count = numBytes < 0 ? 0 : std::min<size_t> ((size_t) numBytes, available);
        std::memcpy (buffer, data.data() + position, count);
        position += count;
        if (numBytesRead != nullptr)
            *numBytesRead = (Steinberg::int32) count;
        return Steinberg::kResultOk;
    }

    Steinberg::tresult PLUGIN_API write (void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesWritten) override
    {
        if (numBytes < 0)
            return Steinberg::kInvalidArgument;
        if (data.size() < position + (size_t) numBytes)
            data.resize (position + (size_t) numBytes);
        std::memcpy (data.data() + position, buffer, (size_t) numBytes);
        position += (size_t) numBytes;
        if (numBytesWritten != nullptr)
            *numBytesWritten = numBytes;
        return Steinberg::kResultOk;
    }

    Steinberg::tresult PLUGIN_API seek (Steinberg::int64 pos, Steinberg::int32 mode, Steinberg::int64* result) override
    {
        const Steinberg::int64 base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? (Steinberg::int64) position : (Steinberg::int64) data.size();
        if (base + pos < 0 || base + pos > (Steinberg::int64) data.size())
            return Steinberg::kResultFalse;
        position = (size_t) (base + pos);
        if (result != nullptr)
            *result = (Steinberg::int64) position;
        return Steinberg::kResultOk;
    }

    Steinberg::tresult PLUGIN_API tell (Steinberg::int64* pos) override
    {
        if (pos == nullptr)
            return Steinberg::kInvalidArgument;
        *pos = (Steinberg::int64) position;
        return Steinberg::kResultOk;
    }

    const Bytes& bytes() const noexcept { return data; }

private:
    Bytes data;
    size_t position = 0;
    Steinberg::uint32 references = 1;
};
} // namespace vst3host
