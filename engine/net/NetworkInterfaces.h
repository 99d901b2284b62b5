#pragma once
// The machine's network interfaces with their unicast addresses, as the
// system reports them now (getifaddrs), and whether IPv6 sockets can be made.
#include <string>
#include <vector>

#include "engine/core/EnumNames.h"

namespace engine {

enum class AddressFamily { InterNetwork, InterNetworkV6 };
VELOR_ENUM_NAMES(AddressFamily, "AddressFamily", {"InterNetwork", AddressFamily::InterNetwork},
                 {"InterNetworkV6", AddressFamily::InterNetworkV6})

struct NetworkInterfaceAddress {
    std::string name;     // "lo", "eth0"
    AddressFamily family = AddressFamily::InterNetwork;
    std::string address;  // "127.0.0.1", "::1", "fe80::1%eth0"
    bool isLoopback = false;
    bool isUp = false;
};

class NetworkInterfaces {
public:
    // One entry per interface and address (an interface with two addresses
    // is listed twice), IPv4 and IPv6 only, in the system's order.
    static std::vector<NetworkInterfaceAddress> GetAll();
    static bool SupportsIPv6();
};

}  // namespace engine
