/*
 * Holds the libcurl and OpenSSL groundwork for HTTP transfers: one-time set-up, options common to
 * transfers, extra trusted certificates, and the reading of response heads. The process-wide
 * certificate path lives behind a mutex and is handed out as a copy, so a caller keeps its own
 * string and passes it to the option set-up. While connecting, curl calls back to load that file
 * into the connection's trust store. Header lines are fed in one at a time and gather in a list
 * owned by the caller, which is reset at each status line.
 */
#include "engine/net/CurlSupport.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <cctype>
#include <mutex>

namespace engine::net {

namespace {

std::mutex& TrustMutex() {
    // Process-wide like the library set-up it goes with; never destroyed, so
    // a transfer thread may still read it while the process exits.
    static auto* m = new std::mutex;
    return *m;
}
std::string& TrustPath() {
    static auto* path = new std::string;
    return *path;
}

// Adds the certificates of a PEM file to the connection's trust store, on
// top of what the system trusts.
CURLcode AddTrusted(CURL*, void* sslctx, void* userdata) {
    const auto* pem = static_cast<const std::string*>(userdata);
    // With no path the store is left as it is and the transfer goes on.
    if (pem == nullptr || pem->empty()) return CURLE_OK;
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslctx));
    if (X509_STORE_load_file(store, pem->c_str()) != 1) {
        // OpenSSL keeps its errors in a per-thread queue; entries left here could be taken for the
        // failure of a later TLS call on this thread.
        ERR_clear_error();
        return CURLE_SSL_CACERT_BADFILE;
    }
    return CURLE_OK;
}

}  // namespace

void EnsureCurl() {
    static std::once_flag once;
    // Callers that arrive during the first call block until it is done, so nobody goes on with
    // curl half set up.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

void SetProcessTrustedCertificates(std::string pemPath) {
    std::lock_guard<std::mutex> lock(TrustMutex());
    TrustPath() = std::move(pemPath);
}

std::string ProcessTrustedCertificates() {
    std::lock_guard<std::mutex> lock(TrustMutex());
    // The copy is made while the lock is held, so a later change of the path does not touch the
    // caller's string.
    return TrustPath();
}

void ApplyCommonOptions(CURL* easy, const std::string* trustedPem) {
    // Without this curl may use signals for timeouts, which does not suit a process with several
    // threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    // The value 2 demands that the certificate matches the host name; the peer check above only
    // covers the certificate chain.
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, "Velor");
    if (trustedPem != nullptr && !trustedPem->empty()) {
        // A shared, cached store would keep certificates added for one
        // transfer for the next: each connection builds its own.
        curl_easy_setopt(easy, CURLOPT_CA_CACHE_TIMEOUT, 0L);
        // Nor may a connection verified with these be reused by a transfer
        // that trusts other certificates: it closes after its transfer.
        curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
        curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &AddTrusted);
        // Curl stores the bare pointer and hands it to AddTrusted as userdata. The cast only
        // satisfies the void pointer type; AddTrusted reads the string as const.
        curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, const_cast<std::string*>(trustedPem));
    }
}

bool HeaderNameEquals(std::string_view a, std::string_view b) {
    // Equal lengths are settled first, which keeps b[i] in range in the loop below.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

const std::string* FindHeader(const HeaderList& headers, std::string_view name) {
    // With duplicates the earliest entry wins. The pointer refers into the list, so it lasts only
    // until the list is changed.
    for (const auto& [n, v] : headers)
        if (HeaderNameEquals(n, name)) return &v;
    return nullptr;
}

namespace {
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    // Line ends are stripped at the back only; the result is a view into the caller's characters.
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}
}  // namespace

bool ParseHeaderLine(std::string_view line, HeaderList& headers, long& status, std::string& reason) {
    const std::string_view text = Trim(line);
    if (text.empty()) return true;
    if (text.size() > 5 && text.substr(0, 5) == "HTTP/") {
        // After a redirect or an interim answer a second head follows, and its headers must not
        // mix with those of the first.
        headers.clear();
        status = 0;
        reason.clear();
        const auto sp = text.find(' ');
        if (sp != std::string_view::npos) {
            std::string_view rest = text.substr(sp + 1);
            const auto sp2 = rest.find(' ');
            // For "HTTP/1.1 404 Not Found" rest is "404 Not Found" and code is "404", which builds
            // up as 4, 40, 404. For "HTTP/2 200" there is no second space, so code takes all of
            // rest and reason stays empty.
            const std::string_view code = rest.substr(0, sp2);
            for (char c : code)
                if (c >= '0' && c <= '9') status = status * 10 + (c - '0');
            if (sp2 != std::string_view::npos) reason = std::string(Trim(rest.substr(sp2 + 1)));
        }
        return false;
    }
    const auto colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    // Only the first colon splits: "Host: a:80" gives "Host" and "a:80". Repeated names are kept
    // as separate entries.
    headers.emplace_back(std::string(Trim(text.substr(0, colon))), std::string(Trim(text.substr(colon + 1))));
    return false;
}

std::string_view ReasonPhrase(long status) {
    // The results are string literals, so the returned view stays valid for good.
    switch (status) {
        case 100: return "Continue";
        case 200: return "OK";
        case 201: return "Created";
        case 202: return "Accepted";
        case 204: return "No Content";
        case 206: return "Partial Content";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 303: return "See Other";
        case 304: return "Not Modified";
        case 307: return "Temporary Redirect";
        case 308: return "Permanent Redirect";
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 408: return "Request Timeout";
        case 409: return "Conflict";
        case 410: return "Gone";
        case 413: return "Payload Too Large";
        case 416: return "Range Not Satisfiable";
        case 429: return "Too Many Requests";
        case 500: return "Internal Server Error";
        case 501: return "Not Implemented";
        case 502: return "Bad Gateway";
        case 503: return "Service Unavailable";
        case 504: return "Gateway Timeout";
        default: return "";
    }
}

std::string CurlMessage(CURLcode code, const char* errorBuffer) {
    // The buffer text is preferred because it describes this transfer, while the code's text is
    // generic.
    if (errorBuffer != nullptr && errorBuffer[0] != '\0') return errorBuffer;
    return curl_easy_strerror(code);
}

}  // namespace engine::net
