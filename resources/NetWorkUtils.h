#pragma once
// The device's local address of one family, as text: the last unicast
// address of that family over all network interfaces, in the order the
// system lists them (loopback interfaces included).
#include <optional>
#include <string>
#include <vector>

#include "engine/net/NetworkInterfaces.h"

namespace VESKO {

class NetWorkUtils {
public:
    enum class ADDRESSFAM { IPv4 = 0, IPv6 = 1 };

    // Dotted decimal or the IPv6 text form; "" when no address of the family
    // is there; nullopt (nil in scripts) for IPv6 on a system without it.
    static std::optional<std::string> GetIP(ADDRESSFAM family);

    // The pick itself over a given list: the last address of the family, or "".
    static std::string LastAddressOf(ADDRESSFAM family, const std::vector<engine::NetworkInterfaceAddress>& list);
};

}  // namespace VESKO
