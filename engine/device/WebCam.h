#pragma once
// The device camera as the program sees it: the list of camera devices, the
// user's permission to use them, and camera feeds shown as textures.
//
// On the desktop (and in tests) the cameras are a stand-in kept by the
// runtime's WebCamModule: a configured list of devices with their
// front-facing flags, a permission answer given after a number of frames,
// and feeds of generated frames (a moving colour pattern) of a configured
// size, rotation and mirroring. Tests script it through
// WebCamModule::Get().standIn().
//
// What a caller may rely on:
//   - a feed reads 16 x 16 until its first frame arrives, as a phone's does;
//     the first frame comes `framesBeforeFirst` frames after Play, and from
//     then on one new frame every frame while playing;
//   - a feed for a device name that is not in the list (or a list without
//     devices) never delivers a frame;
//   - the permission request is answered through an asynchronous operation
//     that is done after `permissionFrames` frames, never inside the call.
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/Texture2D.h"
#include "engine/core/Coroutine.h"
#include "engine/core/Module.h"

namespace engine {

class Runtime;

struct WebCamDevice {
    std::string name;
    bool isFrontFacing = false;
    friend bool operator==(const WebCamDevice&, const WebCamDevice&) = default;
};

// A camera feed. Made with a device name (empty: the first device) and a
// requested size and rate; Play starts it, Pause holds its last frame, Stop
// ends it.
class WebCamTexture : public Texture2D {
public:
    static constexpr int kIdleSize = 16;

    WebCamTexture();
    WebCamTexture(std::string deviceName, int requestedWidth, int requestedHeight, int requestedFPS);
    ~WebCamTexture() override;
    std::string_view GetTypeName() const override { return "WebCamTexture"; }

    // The current runtime's camera devices.
    static std::vector<WebCamDevice> devices();

    const std::string& deviceName() const { return deviceName_; }
    void set_deviceName(std::string name) { deviceName_ = std::move(name); }
    int requestedWidth() const { return requestedWidth_; }
    int requestedHeight() const { return requestedHeight_; }
    float requestedFPS() const { return requestedFPS_; }

    void Play();
    void Pause();
    void Stop();
    bool isPlaying() const { return playing_; }
    // A new frame arrived in the current frame.
    bool didUpdateThisFrame() const;
    // Clockwise degrees the picture must be turned back by to stand upright.
    int videoRotationAngle() const { return rotationAngle_; }
    // The rows arrive bottom to top mirrored (flip vertically to show).
    bool videoVerticallyMirrored() const { return verticallyMirrored_; }
    // Frames delivered since the texture was made.
    int frameCount() const { return frameCount_; }

protected:
    void OnDestroyAsset() override;

private:
    friend class WebCamModule;
    // One frame of the module's stand-in (main thread, Input stage).
    void Step(int runtimeFrame);

    std::string deviceName_;
    int requestedWidth_ = 640;
    int requestedHeight_ = 480;
    float requestedFPS_ = 30;
    bool playing_ = false;
    int framesPlayed_ = 0;     // frames since Play
    int frameCount_ = 0;       // frames delivered
    int lastUpdateFrame_ = -1;  // the runtime frame of the last delivered frame
    int rotationAngle_ = 0;
    bool verticallyMirrored_ = false;
    bool registered_ = false;
};

// The runtime's camera layer: the stand-in's configuration, the permission
// state and the feeds that are alive.
class WebCamModule final : public Module {
public:
    struct StandIn {
        // Default: one rear camera.
        std::vector<WebCamDevice> devices{{"Desktop Camera", false}};
        bool permissionGranted = true;
        int permissionFrames = 1;  // frames before the answer (at least 1)
        // The size of the frames (0: the requested size, else 640 x 480).
        int frameWidth = 0;
        int frameHeight = 0;
        int framesBeforeFirst = 2;  // frames after Play before the first frame (at least 1)
        int rotationAngle = 0;
        bool verticallyMirrored = false;
    };

    WebCamModule();
    ~WebCamModule() override;
    void Start(Runtime& runtime) override;
    void Stop(Runtime& runtime) override;
    void OnFrameStage(FrameStage stage) override;

    static WebCamModule& Get();

    StandIn& standIn() { return standIn_; }

    // Asks the user for the camera. Done after the stand-in's delay; from
    // then on HasUserAuthorization tells the answer (a refusal can be asked
    // again: the stand-in answers anew).
    std::shared_ptr<AsyncOperation> RequestUserAuthorization();
    bool HasUserAuthorization() const { return granted_; }
    // How many times permission was asked in this run.
    int authorizationRequests() const { return requests_; }
    // Feeds made in this run / playing now.
    int feedsCreated() const { return feedsCreated_; }
    int feedsPlaying() const;

    int frame() const { return frame_; }

private:
    friend class WebCamTexture;
    void Register(WebCamTexture* feed);
    void Unregister(WebCamTexture* feed);
    const WebCamDevice* FindDevice(const std::string& name) const;

    struct Pending {
        std::shared_ptr<AsyncOperation> op;
        int frames;
        bool answer;
    };
    StandIn standIn_;
    std::vector<WebCamTexture*> feeds_;
    std::vector<Pending> pending_;
    bool granted_ = false;
    int requests_ = 0;
    int feedsCreated_ = 0;
    int frame_ = 0;
};

}  // namespace engine
