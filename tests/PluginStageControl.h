// Stage control as a foot controller sends it, for the plug-in test hosts (tests/lv2, tests/vst3):
// a stage-mode document with this process's own OSC addresses, and OSC messages to 127.0.0.1:9093.
// Header-only.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace stagecontrol
{
constexpr int oscPort = 9093;

// Other programs on the machine may listen on the same port: the stage-mode document gives this
// process its own OSC addresses, so that neither acts on the other's messages.
inline std::string privateOscPrefix (const char* name)
{
    return "/" + std::string (name) + std::to_string ((int) ::getpid());
}

inline sockaddr_in oscDestination()
{
    sockaddr_in to {};
    to.sin_family = AF_INET;
    to.sin_port = htons (oscPort);
    to.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    return to;
}

// A well-formed message without arguments: the address padded to four bytes, an empty type tag
// string.
inline std::string oscPacket (const std::string& prefix, const std::string& action)
{
    std::string packet = "/TOLVEN" + prefix + "/" + action;
    packet.append (4 - packet.size() % 4, '\0');
    packet.append (",\0\0\0", 4);
    return packet;
}

// The actions' messages, one after another without a pause.
inline bool sendOsc (const std::string& prefix, const std::vector<std::string>& actions)
{
    const int fd = ::socket (AF_INET, SOCK_DGRAM, 0);
    if (fd < 0)
        return false;
    const auto to = oscDestination();
    bool sent = true;
    for (const auto& action : actions)
    {
        const auto packet = oscPacket (prefix, action);
        sent = ::sendto (fd, packet.data(), packet.size(), 0, reinterpret_cast<const sockaddr*> (&to), sizeof (to))
                   == (ssize_t) packet.size()
               && sent;
    }
    ::close (fd);
    return sent;
}

// Whether the OSC port can be bound now, as the plug-in binds it (without address reuse).
inline bool oscPortIsFree()
{
    const int fd = ::socket (AF_INET, SOCK_DGRAM, 0);
    if (fd < 0)
        return false;
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons (oscPort);
    address.sin_addr.s_addr = htonl (INADDR_ANY);
    const bool bound = ::bind (fd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) == 0;
    ::close (fd);
    return bound;
}

// The built-in stage-mode document with every OSC address under `prefix`, as the player's file in
// the library folder.
inline bool writePrivateStageModeDocument (const std::filesystem::path& builtIn, const std::filesystem::path& library,
                                           const std::string& prefix)
{
    std::FILE* in = std::fopen (builtIn.c_str(), "rb");
    if (in == nullptr)
        return false;
    std::string text;
    char chunk[4096];
    for (size_t n; (n = std::fread (chunk, 1, sizeof (chunk), in)) > 0;)
        text.append (chunk, n);
    std::fclose (in);

    const std::string from = "\": \"/", to = "\": \"" + prefix + "/";
    for (size_t at = text.find (from); at != std::string::npos; at = text.find (from, at + to.size()))
        text.replace (at, from.size(), to);

    std::error_code ignored;
    std::filesystem::create_directories (library / "Presets", ignored);
    std::FILE* out = std::fopen ((library / "Presets" / "StageMode.json").c_str(), "wb");
    if (out == nullptr)
        return false;
    const bool written = std::fwrite (text.data(), 1, text.size(), out) == text.size();
    return std::fclose (out) == 0 && written;
}

// Stage-mode messages to the OSC port, one a millisecond, the actions in turn, for as long as it
// lives.
class OscSender
{
public:
    OscSender (std::string prefix, std::vector<std::string> actions)
    {
        thread = std::thread ([this, prefix = std::move (prefix), actions = std::move (actions)]
        {
            const int fd = ::socket (AF_INET, SOCK_DGRAM, 0);
            if (fd < 0)
                return;
            std::vector<std::string> packets;
            for (const auto& action : actions)
                packets.push_back (oscPacket (prefix, action));
            const auto to = oscDestination();
            for (size_t i = 0; running.load(); ++i)
            {
                const auto& packet = packets[i % packets.size()];
                ::sendto (fd, packet.data(), packet.size(), 0, reinterpret_cast<const sockaddr*> (&to), sizeof (to));
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            }
            ::close (fd);
        });
    }

    ~OscSender()
    {
        running = false;
        thread.join();
    }

private:
    std::atomic<bool> running { true };
    std::thread thread;
};
} // namespace stagecontrol
