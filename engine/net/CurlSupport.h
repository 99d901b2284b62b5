#pragma once
// What the web request and the streaming HTTP client share over libcurl:
// one-time library set-up, the certificate rules, response-head parsing and
// reason phrases. Internal to engine/net.
#include <curl/curl.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine::net {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// curl_global_init, once per process, from any thread.
void EnsureCurl();

// The process-wide extra trusted certificates (a PEM file of one or more
// certificates, added to the system's trust store); empty for none.
void SetProcessTrustedCertificates(std::string pemPath);
std::string ProcessTrustedCertificates();

// Sets the options every transfer has: http and https only (redirects
// too), no signals, peer and host name verification on, and the extra
// certificates of `trustedPem` (a string the caller keeps alive for the
// transfer; empty: the system's store alone). Nothing turns verification off.
void ApplyCommonOptions(CURL* easy, const std::string* trustedPem);

// "Content-Length" and "content-length" are one name.
bool HeaderNameEquals(std::string_view a, std::string_view b);
// The value of the first header of that name, or nullptr.
const std::string* FindHeader(const HeaderList& headers, std::string_view name);

// Reads one header line as curl hands it over. A status line ("HTTP/1.1
// 404 Not Found") starts a new response: the list is cleared and `status`
// and `reason` are set. Returns true for the empty line that ends a head.
bool ParseHeaderLine(std::string_view line, HeaderList& headers, long& status, std::string& reason);

// "Not Found" for 404; "" for codes without a standard phrase.
std::string_view ReasonPhrase(long status);

// curl's message for a failed transfer: the error buffer when set, else the
// code's text.
std::string CurlMessage(CURLcode code, const char* errorBuffer);

}  // namespace engine::net
