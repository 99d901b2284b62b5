/*
 * Lists the machine's IPv4 and IPv6 addresses by walking the system's linked list once and copying
 * each entry, and tests for IPv6 by opening a socket. Nothing is cached, so each call reflects the
 * present state.
 */
#include "engine/net/NetworkInterfaces.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace engine {

std::vector<NetworkInterfaceAddress> NetworkInterfaces::GetAll() {
    std::vector<NetworkInterfaceAddress> out;
    ifaddrs* list = nullptr;
    // A failure gives an empty list, the same as a machine without addresses.
    if (::getifaddrs(&list) != 0) return out;
    for (ifaddrs* a = list; a != nullptr; a = a->ifa_next) {
        // getifaddrs also lists interfaces that have no address.
        if (a->ifa_addr == nullptr) continue;
        const int family = a->ifa_addr->sa_family;
        if (family != AF_INET && family != AF_INET6) continue;
        NetworkInterfaceAddress entry;
        entry.name = a->ifa_name ? a->ifa_name : "";
        entry.isLoopback = (a->ifa_flags & IFF_LOOPBACK) != 0;
        entry.isUp = (a->ifa_flags & IFF_UP) != 0;
        // The IPv6 length is the longer of the two, so one buffer serves both families.
        char text[INET6_ADDRSTRLEN] = {};
        if (family == AF_INET) {
            entry.family = AddressFamily::InterNetwork;
            ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr, text, sizeof text);
            entry.address = text;
        } else {
            entry.family = AddressFamily::InterNetworkV6;
            const auto* in6 = reinterpret_cast<const sockaddr_in6*>(a->ifa_addr);
            ::inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text);
            entry.address = text;
            // A link-local address means nothing without its interface.
            if (in6->sin6_scope_id != 0 && IN6_IS_ADDR_LINKLOCAL(&in6->sin6_addr)) entry.address += "%" + entry.name;
        }
        out.push_back(std::move(entry));
    }
    ::freeifaddrs(list);
    return out;
}

bool NetworkInterfaces::SupportsIPv6() {
    // Nothing is sent: success shows that the system can make such sockets, not that an IPv6
    // network is reachable.
    const int fd = ::socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

}  // namespace engine
