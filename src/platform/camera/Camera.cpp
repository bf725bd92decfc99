// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/camera/Camera.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <regex>
#include <thread>

#include "platform/Loop.h"

namespace platform::camera {

namespace {
// Captures pictures from a GStreamer pipeline on a separate thread and hands the newest to the
// caller. start() makes a fresh State shared with that thread, State::run() pulls samples from the
// sink into Latest, and take() moves the picture out; one not taken in time is replaced. M guards
// what both sides change, apart from the atomic Stop. In a headless loop expectFrame() begins
// background work, which endWait() ends once, be it for a picture, a failure, the source's end, a
// stall or stop().
constexpr const char* SINK_NAME = "kiwabisink";

// Tried once per process. The error is kept, so a later camera gets the same answer instead of a
// new attempt; an empty string means success.
std::string initGStreamer() {
    static std::once_flag once;
    static std::string error;
    std::call_once(once, [] {
        GError* err = nullptr;
        if (!gst_init_check(nullptr, nullptr, &err)) {
            error = std::string("GStreamer would not start: ") + (err ? err->message : "no reason given");
            if (err) g_error_free(err);
        }
    });
    return error;
}

// Takes over err and frees it after copying the text, so a caller must read its domain and code
// beforehand. A null err gives the fallback.
std::string takeMessage(GError* err, const std::string& fallback) {
    std::string s = err && err->message ? err->message : fallback;
    if (err) g_error_free(err);
    return s;
}
} // namespace

CameraFrame::CameraFrame(void* sample, void* map, const std::uint8_t* data, int width, int height, int stride)
    : Sample(sample), Map(map), Data(data), Width(width), Height(height), Stride(stride) {}

// Undoes frameOf() in reverse: the mapping goes before the sample it reads. Data is therefore
// valid only while the frame lives.
CameraFrame::~CameraFrame() {
    if (Map) {
        gst_video_frame_unmap(static_cast<GstVideoFrame*>(Map));
        delete static_cast<GstVideoFrame*>(Map);
    }
    if (Sample) gst_sample_unref(static_cast<GstSample*>(Sample));
}

namespace {
// The sample's picture, mapped for reading; none when it is not BGRA video.
std::shared_ptr<CameraFrame> frameOf(GstSample* sample) {
    GstVideoInfo info;
    // The sample is now this function's to release: each early return does so, and on success the
    // CameraFrame takes over. Caps and buffer are only borrowed from it.
    GstCaps* caps = gst_sample_get_caps(sample);
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    if (!caps || !buffer || !gst_video_info_from_caps(&info, caps) ||
        GST_VIDEO_INFO_FORMAT(&info) != GST_VIDEO_FORMAT_BGRA) {
        gst_sample_unref(sample);
        return nullptr;
    }
    // On the heap because the mapping must outlast this function; the CameraFrame deletes it.
    auto* mapped = new GstVideoFrame;
    if (!gst_video_frame_map(mapped, &info, buffer, GST_MAP_READ)) {
        delete mapped;
        gst_sample_unref(sample);
        return nullptr;
    }
    auto frame = std::make_shared<CameraFrame>(
        sample, mapped, static_cast<const std::uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(mapped, 0)),
        GST_VIDEO_FRAME_WIDTH(mapped), GST_VIDEO_FRAME_HEIGHT(mapped), GST_VIDEO_FRAME_PLANE_STRIDE(mapped, 0));
    return frame;
}
} // namespace

struct Camera::State {
    std::mutex M;
    std::thread Thread;
    std::atomic<bool> Stop{false};
    std::shared_ptr<CameraFrame> Latest;
    std::optional<Failure> Failed;
    std::uint64_t Arrived = 0;
    bool Waiting = false; // a headless step waits for the next frame (its background work)
    bool Stalled = false; // nothing came for a while: steps no longer wait
    bool Ended = false;
    bool GotFrame = false;
    Loop* Target = nullptr;

    // With M held.
    void endWait() {
        // The flag pairs each begin with one end, so calling this from several places does no
        // harm.
        if (!Waiting) return;
        Waiting = false;
        Target->endBackgroundWork();
    }
    // Locks M itself, so it must not be called with M held. Only the first failure is kept, and
    // Ended makes run() leave its loop.
    void fail(FailureKind kind, std::string message) {
        std::lock_guard lock(M);
        if (!Failed) Failed = Failure{kind, std::move(message)};
        Ended = true;
        endWait();
    }
    void run(std::string description);
};

// The sink holds one buffer and drops the older one, so a slow reader gets the newest picture.
// BGRA is the one format frameOf() accepts, and run() finds the sink by its name.
std::string Camera::pipelineFor(const std::string& source) {
    return source + " ! videoconvert ! video/x-raw,format=BGRA ! appsink name=" + SINK_NAME +
           " max-buffers=1 drop=true sync=true enable-last-sample=false";
}

void Camera::State::run(std::string description) {
    if (auto error = initGStreamer(); !error.empty()) {
        fail(FailureKind::Busy, error);
        return;
    }
    GError* err = nullptr;
    GstElement* pipeline = gst_parse_launch(description.c_str(), &err);
    // The parser can return a pipeline along with an error; that counts as a failure too, and the
    // pipeline is released.
    if (!pipeline || err) {
        if (pipeline) gst_object_unref(pipeline);
        fail(FailureKind::Busy, "Camera pipeline: " + takeMessage(err, "cannot be made"));
        return;
    }
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), SINK_NAME);
    GstBus* bus = gst_element_get_bus(pipeline);
    // From here on failures do not return: they set Ended, so the loop below breaks at its first
    // check and the cleanup after it still runs.
    if (!sink) {
        fail(FailureKind::Busy, "Camera pipeline has no picture sink");
    } else if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        // The element that failed says why on the bus.
        GstMessage* msg = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR);
        FailureKind kind = FailureKind::Busy;
        std::string why = "the camera would not start";
        if (msg) {
            GError* e = nullptr;
            gst_message_parse_error(msg, &e, nullptr);
            if (e && e->domain == GST_RESOURCE_ERROR && e->code == GST_RESOURCE_ERROR_NOT_FOUND)
                kind = FailureKind::Missing;
            why = takeMessage(e, why);
            gst_message_unref(msg);
        }
        fail(kind, why);
    }
    using Clock = std::chrono::steady_clock;
    auto lastFrame = Clock::now();
    while (!Stop) {
        {
            // Checked before the sink is used, which is null when the pipeline has none.
            std::lock_guard lock(M);
            if (Ended) break;
        }
        const auto asked = Clock::now();
        // Waits 40 ms at most, so a stop request or a bus message is noticed soon even when no
        // picture comes.
        if (GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 40 * GST_MSECOND)) {
            auto frame = frameOf(sample);
            std::lock_guard lock(M);
            if (frame) {
                Latest = std::move(frame);
                ++Arrived;
                GotFrame = true;
                Stalled = false;
                endWait();
            }
            lastFrame = Clock::now();
        } else if (Clock::now() - asked < std::chrono::milliseconds(10)) {
            // Not playing (yet): the sink answers at once.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        while (GstMessage* msg = gst_bus_pop_filtered(bus, GstMessageType(GST_MESSAGE_ERROR | GST_MESSAGE_EOS))) {
            if (GST_MESSAGE_TYPE(msg) == GST_MESSAGE_ERROR) {
                GError* e = nullptr;
                gst_message_parse_error(msg, &e, nullptr);
                const bool notFound = e && e->domain == GST_RESOURCE_ERROR && e->code == GST_RESOURCE_ERROR_NOT_FOUND;
                // Read in a scope of its own, because fail() locks M again.
                bool gotFrame;
                {
                    std::lock_guard lock(M);
                    gotFrame = GotFrame;
                }
                // An error after the first picture means that a working camera went away; before
                // it, the error code tells a missing camera from one that cannot be used.
                fail(gotFrame   ? FailureKind::Vanished
                     : notFound ? FailureKind::Missing
                                : FailureKind::Busy,
                     takeMessage(e, "camera error"));
            } else {
                // The source ended: no more pictures come (the view notices they stopped).
                std::lock_guard lock(M);
                Ended = true;
                endWait();
            }
            gst_message_unref(msg);
        }
        std::lock_guard lock(M);
        // The limit before the first picture is separate from the one between pictures. Stalled
        // then keeps expectFrame() from opening new waits until a picture arrives.
        const auto quiet = Clock::now() - lastFrame;
        if (Waiting && quiet > std::chrono::milliseconds(GotFrame ? STALL_MS : FIRST_FRAME_STALL_MS)) {
            Stalled = true;
            endWait();
        }
    }
    // GStreamer wants an element in the NULL state before its last reference goes.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    if (sink) gst_object_unref(sink);
    gst_object_unref(bus);
    gst_object_unref(pipeline);
    std::lock_guard lock(M);
    // Also covers leaving through Stop, where nothing else has ended the wait.
    Ended = true;
    endWait();
}

Camera::Camera(CameraDevice device, Loop* loop) : Device(std::move(device)), Target(loop ? loop : &Loop::main()) {}

Camera::~Camera() {
    stop();
}

// A camera that failed still counts as running here, so it needs stop() before it can start again.
void Camera::start() {
    if (Running) return;
    Running = true;
    Taken = 0;
    S = std::make_shared<State>();
    S->Target = Target;
    // Opened before the thread exists, so even an immediate failure finds the wait and ends it.
    expectFrame();
    S->Thread = std::thread([state = S, description = pipelineFor(Device.Source)] { state->run(description); });
}

void Camera::stop() {
    if (!S) return;
    S->Stop = true;
    // Joined without holding M, which run() needs to finish.
    if (S->Thread.joinable()) S->Thread.join();
    {
        std::lock_guard lock(S->M);
        S->endWait();
        S->Latest.reset();
    }
    // From here failure() and framesArrived() answer as if nothing had happened, so they must be
    // read before stopping. Pictures already taken stay valid through their own pointers.
    S.reset();
    Running = false;
}

void Camera::expectFrame() {
    if (!S || !Target->headless()) return;
    std::lock_guard lock(S->M);
    // One wait at a time, and none for a picture that may never come, which would hold up a
    // headless run.
    if (S->Waiting || S->Stalled || S->Ended || S->Failed) return;
    // Flag and begin stay under one lock; otherwise the thread could end the work before it was
    // begun.
    S->Waiting = true;
    Target->beginBackgroundWork();
}

std::shared_ptr<CameraFrame> Camera::take() {
    if (!S) return nullptr;
    std::shared_ptr<CameraFrame> frame;
    {
        std::lock_guard lock(S->M);
        frame = std::move(S->Latest);
        S->Latest.reset();
    }
    if (frame) {
        ++Taken;
        // Called after the lock is released, since expectFrame() takes M itself.
        expectFrame();
    }
    return frame;
}

std::optional<Camera::Failure> Camera::failure() {
    if (!S) return std::nullopt;
    std::lock_guard lock(S->M);
    return S->Failed;
}

// Counts usable pictures since start(), including those replaced before anyone took them.
std::uint64_t Camera::framesArrived() {
    if (!S) return 0;
    std::lock_guard lock(S->M);
    return S->Arrived;
}

std::vector<CameraDevice> Camera::devices(const std::string& folder) {
    std::vector<std::pair<int, CameraDevice>> found;
    std::error_code ec;
    static const std::regex name("video([0-9]{1,4})");
    // With the error code, a folder that cannot be opened gives an empty list instead of an
    // exception.
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const std::string file = entry.path().filename().string();
        std::smatch m;
        // At most four digits, which keeps the later conversion to int in range.
        if (!std::regex_match(file, m, name)) continue;
        const int fd = ::open(entry.path().c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        v4l2_capability cap{};
        const bool ok = ::ioctl(fd, VIDIOC_QUERYCAP, &cap) == 0;
        ::close(fd);
        if (!ok) continue;
        // A camera's metadata node answers too: only a node that captures video is a camera.
        const std::uint32_t caps = (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
        if (!(caps & (V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_VIDEO_CAPTURE_MPLANE))) continue;
        // The name sits in a fixed array, so its length is bounded by the array in case no
        // terminator is found.
        std::string card(reinterpret_cast<const char*>(cap.card),
                         strnlen(reinterpret_cast<const char*>(cap.card), sizeof cap.card));
        if (card.empty()) card = file;
        // The path is one this folder listed and the pattern above allows: nothing of it can
        // change what the description does.
        found.push_back({std::stoi(m[1]), CameraDevice{card, "v4l2src device=" + entry.path().string()}});
    }
    // Directory order is unspecified, and sorting as text would put video10 before video2.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<CameraDevice> out;
    for (auto& [n, d] : found) out.push_back(std::move(d));
    return out;
}

// Configured pipelines replace the real devices and are named by position, starting at "Camera 1".
// Without them the devices are searched only if UseDevices allows it.
std::vector<CameraDevice> Camera::list() {
    if (!Pipelines.empty()) {
        std::vector<CameraDevice> out;
        for (std::size_t i = 0; i < Pipelines.size(); ++i)
            out.push_back({"Camera " + std::to_string(i + 1), Pipelines[i]});
        return out;
    }
    if (!UseDevices) return {};
    return devices();
}

} // namespace platform::camera
