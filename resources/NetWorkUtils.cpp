#include "resources/NetWorkUtils.h"

namespace VESKO {

std::string NetWorkUtils::LastAddressOf(ADDRESSFAM family, const std::vector<engine::NetworkInterfaceAddress>& list) {
    const engine::AddressFamily wanted =
        family == ADDRESSFAM::IPv6 ? engine::AddressFamily::InterNetworkV6 : engine::AddressFamily::InterNetwork;
    std::string result;
    for (const auto& entry : list)
        if (entry.family == wanted) result = entry.address;
    return result;
}

std::optional<std::string> NetWorkUtils::GetIP(ADDRESSFAM family) {
    // Support is checked for IPv6 alone, so IPv4 without a match gives "".
    if (family == ADDRESSFAM::IPv6 && !engine::NetworkInterfaces::SupportsIPv6()) return std::nullopt;
    return LastAddressOf(family, engine::NetworkInterfaces::GetAll());
}

}  // namespace VESKO
