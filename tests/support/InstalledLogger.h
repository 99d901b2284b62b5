#pragma once
// A logger of the test's own, installed while it lives and kept off stderr.
#include "engine/log/Debug.h"

struct InstalledLogger {
    InstalledLogger() {
        logger.set_echo(false);
        engine::Debug::Install(&logger);
    }
    ~InstalledLogger() { engine::Debug::Install(nullptr); }
    InstalledLogger(const InstalledLogger&) = delete;
    InstalledLogger& operator=(const InstalledLogger&) = delete;

    engine::Logger logger;
};
