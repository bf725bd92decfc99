// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The computer's camera, live: a GStreamer pipeline from the camera's source (v4l2src for a
// V4L2 device, or any source description given on the command line) into an appsink that
// hands over BGRA frames. The pipeline runs on a thread of its own, opened by start() and
// closed at once by stop() or the destructor. The event thread asks for the newest frame
// with take() (once per drawn frame: a frame is never copied on the way, and one that is
// never drawn is simply dropped) and for what went wrong with failure().
//
// A headless run steps its frames in lockstep with the camera: while the camera runs, each
// stepped frame waits (as for a picture being decoded) until the next camera frame has come,
// the camera has failed or ended, or it has sent nothing for STALL_MS of real time.
//
//   Camera camera(Camera::list().front());
//   camera.start();
//   ... each frame: if (auto f = camera.take()) upload(f->data(), f->width(), f->height(), f->stride());
//                   if (auto why = camera.failure()) tell(why->Kind);
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class Loop;
}

namespace platform::camera {

struct CameraDevice {
    std::string Name;   // what the parent sees ("Integrated Camera")
    std::string Source; // the GStreamer description of the source part of the pipeline
};

// One camera frame: width x height pixels, rows `stride` bytes apart, 4 bytes each in the
// order blue, green, red, alpha (opaque). It holds the camera's own buffer until released.
class CameraFrame {
public:
    CameraFrame(void* sample, void* map, const std::uint8_t* data, int width, int height, int stride);
    ~CameraFrame();
    CameraFrame(const CameraFrame&) = delete;
    CameraFrame& operator=(const CameraFrame&) = delete;
    const std::uint8_t* data() const { return Data; }
    int width() const { return Width; }
    int height() const { return Height; }
    int stride() const { return Stride; }

private:
    void* Sample; // GstSample
    void* Map;    // GstVideoFrame, mapped for reading
    const std::uint8_t* Data;
    int Width, Height, Stride;
};

class Camera {
public:
    enum class FailureKind {
        Missing, // no such device (unplugged before it opened)
        Busy,    // it would not start: another program holds it, or it cannot give pictures
        Vanished // it failed after it had given pictures (unplugged while shown)
    };
    struct Failure {
        FailureKind Kind;
        std::string Message; // GStreamer's words, for the log
    };

    // Real time without a frame after which a headless step stops waiting for one.
    static constexpr int STALL_MS = 1000;
    // The same before the first frame (opening a camera, and GStreamer's first start, take longer).
    static constexpr int FIRST_FRAME_STALL_MS = 8000;

    // The cameras to offer: the pipelines given on the command line when there are any;
    // otherwise, once turned on (a windowed app), the machine's V4L2 capture devices. Off
    // until then, so that nothing but the app itself depends on the machine's cameras.
    static void setPipelines(std::vector<std::string> sources) { Pipelines = std::move(sources); }
    static void useDevices(bool use) { UseDevices = use; }
    static std::vector<CameraDevice> list();
    // The V4L2 devices among the names of a /dev folder that can capture video.
    static std::vector<CameraDevice> devices(const std::string& folder = "/dev");
    static void reset() {
        Pipelines.clear();
        UseDevices = false;
    }

    explicit Camera(CameraDevice device, Loop* loop = nullptr);
    ~Camera();
    Camera(const Camera&) = delete;
    Camera& operator=(const Camera&) = delete;

    // Opens the camera on its thread; what comes of it shows in take() and failure().
    void start();
    // Closes it now (waits for its thread); no frame or failure comes after.
    void stop();
    bool running() const { return Running; }
    const CameraDevice& device() const { return Device; }

    // The newest frame not taken yet, or none.
    std::shared_ptr<CameraFrame> take();
    // Set once the camera failed (it stays so until stopped).
    std::optional<Failure> failure();
    // Frames the camera gave, and of them those take() handed over.
    std::uint64_t framesArrived();
    std::uint64_t framesTaken() const { return Taken; }
    // The full pipeline description for a source.
    static std::string pipelineFor(const std::string& source);

private:
    struct State;
    static inline std::vector<std::string> Pipelines;
    static inline bool UseDevices = false;

    void expectFrame(); // headless: the next step waits for the next frame
    CameraDevice Device;
    Loop* Target;
    std::shared_ptr<State> S;
    bool Running = false;
    std::uint64_t Taken = 0;
};

} // namespace platform::camera
