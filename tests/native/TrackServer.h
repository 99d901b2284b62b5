#pragma once
// A loopback stand-in of the tracking server for the tracking tests: it
// records every request (method, raw target, body, headers) and answers
// the events and the install request with the status it is told.
#include <atomic>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/LoopbackServer.h"

// The tracking server's stand-in.
class TrackServer {
public:
    struct Request {
        std::string method, target, body;
        httplib::Headers headers;
    };

    TrackServer() {
        auto record = [this](const std::atomic<int>& status) {
            return [this, &status](const httplib::Request& req, httplib::Response& res) {
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    requests_.push_back({req.method, req.target, req.body, req.headers});
                }
                res.status = status.load();
                res.set_content("{}", "application/json");
            };
        };
        server.Handle("POST", "/track.do", record(eventStatus));
        server.Handle("GET", "/installs.do/hollow/app1", record(installStatus));
    }

    std::vector<Request> requests() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return requests_;
    }
    std::size_t count() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return requests_.size();
    }
    // The event names posted so far, in order.
    std::vector<std::string> actions() const {
        std::vector<std::string> out;
        for (const auto& r : requests())
            if (r.method == "POST") out.push_back(nlohmann::json::parse(r.body)["events"][0]["action"]);
        return out;
    }
    int installRequests() const {
        int n = 0;
        for (const auto& r : requests()) n += r.method == "GET";
        return n;
    }

    std::atomic<int> eventStatus{200};
    std::atomic<int> installStatus{200};

private:
    mutable std::mutex mutex_;
    std::vector<Request> requests_;

public:
    loopback::LoopbackServer server;  // last: stops before what its handlers use
};

