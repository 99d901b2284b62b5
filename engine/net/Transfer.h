#pragma once
// One web request's transfer, shared by the request (main thread) and the
// network worker. Internal to engine/net.
#include <curl/curl.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/net/CurlSupport.h"
#include "engine/net/WebRequest.h"

namespace engine::net {

class TransferWorker;

struct Transfer {
    // Set on the main thread before the worker sees it; read-only after.
    std::string url;
    std::string method;
    HeaderList requestHeaders;
    std::vector<std::uint8_t> body;
    bool hasBody = false;
    long timeoutMs = 0;
    long redirectLimit = 32;
    std::string trustedPem;
    std::shared_ptr<DownloadHandler> download;
    bool local = false;  // a file read on the worker
    std::string localPath;
    std::weak_ptr<WebRequest> owner;
    std::weak_ptr<TransferWorker> worker;

    // Progress, written by the worker.
    std::atomic<std::uint64_t> downloaded{0};
    std::atomic<std::uint64_t> uploaded{0};
    std::atomic<std::int64_t> downloadTotal{-1};
    std::atomic<std::int64_t> uploadTotal{0};
    std::atomic<bool> progressPosted{false};
    std::atomic<bool> abortRequested{false};

    // The outcome, written by the worker under the mutex before `finished`.
    std::mutex mutex;
    std::condition_variable finishedCv;
    bool finished = false;
    WebRequestResult result = WebRequestResult::InProgress;
    std::string error;
    long status = 0;
    HeaderList headers;
    // Set while a promise waits for the request: the completion message
    // holds the request alive until it is applied.
    std::shared_ptr<WebRequest> keepAlive;

    // Worker only.
    TransferWorker* runner = nullptr;
    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    long liveStatus = 0;
    std::string liveReason;
    HeaderList liveHeaders;
    bool begun = false;
    bool handlerFailed = false;
    std::string handlerError;
    int fd = -1;
};

// Wakes the worker running the transfer (any thread), if it still runs.
void WakeWorker(Transfer& t);

}  // namespace engine::net
