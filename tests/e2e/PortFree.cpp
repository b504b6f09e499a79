// Exit status 0 when no program has UDP PORT on this machine bound (so that OSC messages sent there
// reach the application the end-to-end test starts next, not another one), 1 when one has.
//
//   tolven_port_free PORT
#include <cstdlib>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

int main (int argc, char** argv)
{
    if (argc != 2)
        return 2;
    const int fd = ::socket (AF_INET, SOCK_DGRAM, 0);
    if (fd < 0)
        return 2;
    // Without SO_REUSEADDR the bind fails while any other socket holds the port.
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons ((uint16_t) std::atoi (argv[1]));
    address.sin_addr.s_addr = htonl (INADDR_ANY);
    const bool free = ::bind (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) == 0;
    ::close (fd);
    return free ? 0 : 1;
}
