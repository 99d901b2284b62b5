/*
 * Checks how one address is picked for an address family, first on hand-made interface lists,
 * where the result is fixed, then on the machine's own interfaces. The second test recomputes the
 * answer from the full interface list, so it holds on a machine with different addresses.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/net/NetworkInterfaces.h"
#include "resources/NetWorkUtils.h"

using engine::AddressFamily;
using engine::NetworkInterfaceAddress;
using VESKO::NetWorkUtils;
using F = NetWorkUtils::ADDRESSFAM;

namespace {

// Fills in the last field as true for each entry, so the cases differ only in name, family,
// address and loopback mark.
NetworkInterfaceAddress A(const char* name, AddressFamily f, const char* address, bool loopback = false) {
    return {name, f, address, loopback, true};
}

TEST(NetWorkUtils, TheLastAddressOfTheFamilyOverAllInterfacesWins) {
    const auto v4 = AddressFamily::InterNetwork;
    const auto v6 = AddressFamily::InterNetworkV6;
    const std::vector<NetworkInterfaceAddress> loopbackOnly = {A("lo", v4, "127.0.0.1", true), A("lo", v6, "::1", true)};
    const std::vector<NetworkInterfaceAddress> several = {
        A("eth0", v4, "192.168.1.20"), A("eth0", v6, "fe80::1%eth0"), A("eth0", v4, "10.0.0.5"),
        A("lo", v4, "127.0.0.1", true), A("wlan0", v6, "2001:db8::7"), A("lo", v6, "::1", true)};
    const std::vector<NetworkInterfaceAddress> onlyV6 = {A("eth0", v6, "2001:db8::9")};
    struct Case {
        const std::vector<NetworkInterfaceAddress>* list;
        F family;
        std::string expected;
    };
    // A family with no entry gives an empty string, as for IPv4 on onlyV6.
    const std::vector<Case> cases = {
        {&loopbackOnly, F::IPv4, "127.0.0.1"}, {&loopbackOnly, F::IPv6, "::1"},
        {&several, F::IPv4, "127.0.0.1"},      {&several, F::IPv6, "::1"},
        {&onlyV6, F::IPv4, ""},                {&onlyV6, F::IPv6, "2001:db8::9"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NetWorkUtils::LastAddressOf(c.family, *c.list), c.expected) << c.expected;
}

TEST(NetWorkUtils, GetIPReadsTheSystemsInterfaces) {
    const auto all = engine::NetworkInterfaces::GetAll();
    const std::optional<std::string> v4 = NetWorkUtils::GetIP(F::IPv4);
    ASSERT_TRUE(v4.has_value()) << "IPv4 is always supported";
    EXPECT_EQ(*v4, NetWorkUtils::LastAddressOf(F::IPv4, all));
    EXPECT_FALSE(v4->empty()) << "the loopback interface has an IPv4 address";
    const std::optional<std::string> v6 = NetWorkUtils::GetIP(F::IPv6);
    // Having a value depends on IPv6 support, not on an address being found.
    EXPECT_EQ(v6.has_value(), engine::NetworkInterfaces::SupportsIPv6());
}

}  // namespace
