/*
 * Checks whether an IPv4 host answers. It first sends one ICMP echo over an unprivileged datagram
 * socket and waits for any echo reply. Only when no such socket can be opened does a non-blocking
 * TCP connect to one port decide, and there a refusal also counts as an answer. Fd closes each
 * socket on every return path, and the results are TNetPing's codes 0, 1 and 2.
 */
#include "network/unt_ping.h"

#include <QElapsedTimer>
#include <QHostAddress>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const char EchoData[] = "Ping Digital Data";  // 17 bytes
constexpr int EchoTtl = 100;

// Owns one socket descriptor and closes it when it leaves scope, so each early return in the
// probes releases the socket; copying is deleted so two owners never close the same descriptor.
class Fd
{
public:
    explicit Fd(int fd)
        : m_fd(fd)
    {}
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// -1: no ICMP socket may be opened here; 0 reachable; 1 no answer.
int icmpEcho(const sockaddr_in &to, int timeoutMs)
{
    Fd fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP));
    if (fd.get() < 0)
        return -1;
    const int ttl = EchoTtl;
    ::setsockopt(fd.get(), IPPROTO_IP, IP_TTL, &ttl, sizeof ttl);
    // The packet is the ICMP header followed by the echo text without its terminating NUL; sizeof
    // EchoData counts the NUL, hence the minus one.
    unsigned char packet[sizeof(icmphdr) + sizeof EchoData - 1] = {};
    icmphdr header{};
    header.type = ICMP_ECHO;
    header.un.echo.sequence = htons(1);
    std::memcpy(packet, &header, sizeof header);
    std::memcpy(packet + sizeof header, EchoData, sizeof EchoData - 1);
    // The kernel fills in the identifier and the checksum of a datagram ICMP socket.
    if (::sendto(fd.get(), packet, sizeof packet, 0, reinterpret_cast<const sockaddr *>(&to), sizeof to) < 0)
        return 1;
    QElapsedTimer t;
    t.start();
    // The remaining time is recomputed on each pass, so an interrupted poll or a datagram that is
    // not an echo reply never stretches the total wait: with 1000 ms and a stray datagram after
    // 300 ms, the next poll gets 700 ms.
    for (;;) {
        const int left = timeoutMs - int(t.elapsed());
        if (left <= 0)
            return 1;
        pollfd p{fd.get(), POLLIN, 0};
        const int r = ::poll(&p, 1, left);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return 1;
        unsigned char reply[68];
        const ssize_t n = ::recv(fd.get(), reply, sizeof reply, 0);
        if (n >= ssize_t(sizeof(icmphdr))) {
            icmphdr h;
            std::memcpy(&h, reply, sizeof h);
            if (h.type == ICMP_ECHOREPLY)
                return 0;
        }
    }
}

// The address is taken by value so the port can be set without touching the caller's copy.
int tcpConnect(sockaddr_in to, quint16 port, int timeoutMs)
{
    Fd fd(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (fd.get() < 0)
        return 1;
    to.sin_port = htons(port);
    if (::connect(fd.get(), reinterpret_cast<const sockaddr *>(&to), sizeof to) == 0)
        return 0;
    // A refusal means the host sent a reset, so it is there and counts as reachable just like a
    // completed connect.
    if (errno == ECONNREFUSED)
        return 0;
    if (errno != EINPROGRESS)
        return 1;
    // Writability within the timeout means the pending connect finished; SO_ERROR then tells
    // success or refusal (both reachable) from any other failure.
    pollfd p{fd.get(), POLLOUT, 0};
    if (::poll(&p, 1, timeoutMs) <= 0)
        return 1;
    int error = 0;
    socklen_t len = sizeof error;
    ::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &len);
    return error == 0 || error == ECONNREFUSED ? 0 : 1;
}

}  // namespace

int TNetPing::Ping(const QString &ip, int timeoutMs) const
{
    // Only a dotted IPv4 address is a lock's address.
    QHostAddress address;
    // Text without exactly three dots is refused before parsing, so only the full dotted form is a
    // lock's address.
    if (ip.count(QLatin1Char('.')) != 3 || !address.setAddress(ip.trimmed()) ||
        address.protocol() != QAbstractSocket::IPv4Protocol)
        return NotAnAddress;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(address.toIPv4Address());
    // Only icmpEcho's -1 (no ICMP socket here) hands the decision to the TCP connect; 0 and 1 are
    // returned as Reachable and NoAnswer.
    const int echo = icmpEcho(to, timeoutMs);
    if (echo >= 0)
        return echo;
    return tcpConnect(to, m_tcpPort, timeoutMs);
}
