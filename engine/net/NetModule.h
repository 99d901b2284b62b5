#pragma once
// The runtime's network state: the worker thread that runs web transfers
// (a curl multi handle, started with the first request) and the runtime's
// extra trusted certificates. Stopping the runtime aborts the transfers
// still running.
#include <memory>
#include <string>

#include "engine/core/Module.h"

namespace engine {

namespace net {
struct Transfer;
class TransferWorker;
}  // namespace net

class NetModule final : public Module {
public:
    NetModule();
    ~NetModule() override;
    void Stop(Runtime&) override;

    // A PEM file whose certificates this runtime's requests trust besides
    // the system's (and the process-wide ones); empty: none.
    const std::string& trustedCertificates() const { return trusted_; }
    void set_trustedCertificates(std::string pemPath) { trusted_ = std::move(pemPath); }
    // What a request sent now trusts besides the system's store: this
    // runtime's setting, else the process-wide one.
    std::string EffectiveTrustedCertificates() const;

    // Hands a transfer to the worker (main thread).
    void Send(const std::shared_ptr<net::Transfer>& transfer);
    // Transfers running now.
    std::size_t activeCount() const;

private:
    std::string trusted_;
    std::shared_ptr<net::TransferWorker> worker_;
};

}  // namespace engine
