#pragma once
// The promotion UI's static entry. InitCallback wires the visibility
// bookkeeping to the native ad events on the "GOOGLE_PLAY" channel: each
// banner, interstitial and more-games event sets its flag and recounts the
// ads on screen (showCount).
//
// InitCallback subscribes its handlers on every call: call it once (the
// boot does), or the ads are counted twice.
namespace MoreGame {

class PromoteUIManager {
public:
    static constexpr const char* kChannelWithBookkeeping = "GOOGLE_PLAY";

    static void InitCallback();
    // Recounts what is on screen and logs "PROMOTE: showing count = N".
    static void CheckAdStatus();

    static inline bool isBannerShow = false;
    static inline bool isInterstitialShow = false;
    static inline bool isMoreGameShow = false;
    static inline int showCount = 0;
};

}  // namespace MoreGame
