#include "platform/codec/ImageDecoder.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/Files.h"
#include "platform/Loop.h"
#include "platform/codec/Jpeg.h"
#include "platform/codec/JpegXr.h"
#include "platform/codec/Png.h"

namespace platform::codec {

namespace {
// One worker thread decodes requests in order. It starts with the first request and is
// stopped and joined when the program ends.
class Worker {
public:
    static Worker& get() {
        static Worker w;
        return w;
    }
    void run(std::function<void()> job) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            jobs_.push_back(std::move(job));
            if (!thread_.joinable()) thread_ = std::thread([this] { loop(); });
        }
        cv_.notify_one();
    }
    // True once the program is ending: results are no longer delivered (the loop they
    // would go to may be gone).
    bool stopping() {
        std::lock_guard<std::mutex> lock(mutex_);
        return stop_;
    }
    ~Worker() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        cv_.notify_one();
        if (thread_.joinable()) thread_.join();
    }

private:
    void loop() {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                cv_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
                if (stop_) return;
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            job();
        }
    }
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> jobs_;
    std::thread thread_;
    bool stop_ = false;
};

// Regular files only (a FIFO would block the worker for ever), and none above the cap.
Result<std::vector<uint8_t>> readFile(const std::string& path) {
    return Files::readBytes(path, ImageDecoder::MAX_FILE_BYTES);
}

void deliver(Loop* loop, ImageDecoder::Done done, Result<Bitmap> result) {
    if (Worker::get().stopping()) return;
    Loop& target = loop ? *loop : Loop::main();
    // the bitmap travels in a shared holder: posted functions must be copyable
    auto held = std::make_shared<Result<Bitmap>>(std::move(result));
    auto fn = std::make_shared<ImageDecoder::Done>(std::move(done));
    target.post([held, fn] {
        if (*fn) (*fn)(std::move(*held));
    });
}
} // namespace

ImageFormat ImageDecoder::sniff(const uint8_t* data, size_t size) {
    if (Png::looksLike(data, size)) return ImageFormat::Png;
    if (Jpeg::looksLike(data, size)) return ImageFormat::Jpeg;
    if (JpegXr::looksLike(data, size)) return ImageFormat::JpegXr;
    return ImageFormat::Unknown;
}

Result<Bitmap> ImageDecoder::decode(const uint8_t* data, size_t size) {
    switch (sniff(data, size)) {
    case ImageFormat::Png:
        return Png::decode(data, size);
    case ImageFormat::Jpeg:
        return Jpeg::decode(data, size);
    case ImageFormat::JpegXr:
        return JpegXr::decode(data, size);
    default:
        return Result<Bitmap>::failure(size == 0 ? "No image data" : "Not an image in a known format");
    }
}

Result<Bitmap> ImageDecoder::decodeFile(const std::string& path) {
    auto bytes = readFile(path);
    if (!bytes) return Result<Bitmap>::failure(bytes.error());
    auto r = decode(*bytes);
    if (!r) return Result<Bitmap>::failure(r.error() + ": " + path);
    return r;
}

void ImageDecoder::decodeAsync(std::vector<uint8_t> bytes, Done done, Loop* loop) {
    auto data = std::make_shared<std::vector<uint8_t>>(std::move(bytes));
    auto fn = std::make_shared<Done>(std::move(done));
    Worker::get().run([data, fn, loop] { deliver(loop, std::move(*fn), decode(*data)); });
}

void ImageDecoder::decodeFileAsync(std::string path, Done done, Loop* loop) {
    auto fn = std::make_shared<Done>(std::move(done));
    Worker::get().run([path, fn, loop] { deliver(loop, std::move(*fn), decodeFile(path)); });
}

} // namespace platform::codec
