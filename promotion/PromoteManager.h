#pragma once
// The cross-promotion service: a component singleton that, once created,
// runs its start-up (DoInit) and answers the promotion UI and the native
// bridge. Its more-games entry list is filled by the entry fetch.
#include <memory>
#include <vector>

#include "app/MonoSingleton.h"

class RuntimeDebug;

namespace MoreGame {

// One entry icon of the promotion server's entry reply.
class MoreGameEntryData {};

class PromoteManager : public MonoSingleton<PromoteManager> {
public:
    // The tap sequence of the hidden "PromoteLogSwitcher" switch.
    static const std::vector<int>& PromoteLogSequence();

    // Start-up, once per instance: registers the hidden switch
    // "PromoteLogSwitcher" that toggles isPromoteLogEnabled. Later calls do
    // nothing.
    void DoInit();
    void Init() override { DoInit(); }

    // The entry fetch has finished and its list is not empty.
    bool isMoreGameEnabled() const { return isMoreGameEntryDataFetchFinished && !mMoreGameEntryDataList.empty(); }

    // Promotion logging ("PROMOTE: " lines); off until the start-up turns it on.
    static inline bool isPromoteLogEnabled = false;

    std::vector<std::shared_ptr<MoreGameEntryData>> mMoreGameEntryDataList;
    bool isInited = false;
    bool isMoreGameEntryDataFetchFinished = false;
};

}  // namespace MoreGame
