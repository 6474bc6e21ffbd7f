#pragma once

#include <QString>

// Reachability of a networked lock by ICMP echo. An unprivileged ICMP
// datagram socket sends the echo; where the system allows none, a TCP
// connection attempt to the lock decides (an answer of any kind, even a
// refusal, means the lock is there).
//
// Only a site that turns the ICMP probe on uses this; the default probe asks
// the device server, so demonstration and test runs never send a packet to
// the locks' (LAN) addresses.
class TNetPing
{
public:
    enum Result { Reachable = 0, NoAnswer = 1, NotAnAddress = 2 };

    // Port of the TCP fallback.
    explicit TNetPing(quint16 tcpPort = 80)
        : m_tcpPort(tcpPort)
    {}

    int Ping(const QString &ip, int timeoutMs) const;

private:
    quint16 m_tcpPort;
};
