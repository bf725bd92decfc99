// SPDX-License-Identifier: GPL-3.0-or-later
#include "zuvo/ext/Vorbis.h"

#include "native/ExtensionRegistry.h"
#include "zuvo/Console.h"

namespace zuvo {

// Hands sound data to the codec extension and turns its answers into byte arrays, sizes or status
// values. Decoding and encoding first pass through open(), which reaches init() by way of
// isAvailable() on first use and logs when there is no codec. Context, Version and Tried are
// shared by all calls, and Tried keeps a failed opening from being repeated each time. A standard
// exception from the codec is logged and becomes a null or -1 result.
bool Vorbis::Tried = false;

namespace {
// An answer that is not bytes gives null, so callers see it just like a failed call.
std::shared_ptr<ByteArray> pcmOf(const native::NativeValue& v) {
    auto* bytes = std::get_if<native::Bytes>(&v);
    if (!bytes) return nullptr;
    return std::make_shared<ByteArray>(*bytes);
}
} // namespace

int Vorbis::init() {
    if (Context) return Version;
    // Set before the attempt so that a failure is remembered too. Calling init() directly still
    // tries again, while isAvailable() waits for reset().
    Tried = true;
    Context = native::ExtensionRegistry::createExtensionContext(EXTENSION_ID);
    Version = 0;
    if (!Context) return 0;
    try {
        const auto v = Context->call("version");
        if (auto* d = std::get_if<double>(&v)) Version = int(*d);
    } catch (...) {
        Context.reset();
        Version = 0;
    }
    return Version;
}

bool Vorbis::isAvailable() {
    if (!Context && !Tried) init();
    return Context != nullptr;
}

bool Vorbis::open(const char* operation) {
    if (isAvailable()) return true;
    Console::error(std::string("Vorbis codec not available for ") + operation);
    return false;
}

std::shared_ptr<ByteArray> Vorbis::decodeBytesToPCM(const ByteArray& bytes) {
    return decodeBytesToPCM(bytes.bytes());
}

std::shared_ptr<ByteArray> Vorbis::decodeBytesToPCM(const std::vector<std::uint8_t>& bytes) {
    if (!open("decodeBytesToPCM")) return nullptr;
    try {
        return pcmOf(Context->call("decodeBytesToPCM", {bytes}));
    } catch (const std::exception& e) {
        Console::error("Vorbis decodeBytesToPCM failed: ", e);
        return nullptr;
    }
}

int Vorbis::encodePCMToFile(const ByteArray& data, const std::string& path, double quality, int frequency) {
    if (!open("encodePCMtoFile")) return -1;
    try {
        const auto r = Context->call("encodePCMtoFile", {data.bytes(), path, quality, double(frequency)});
        // An answer that is not a number counts as -1 and is reported like a failed write.
        const int size = std::holds_alternative<double>(r) ? int(std::get<double>(r)) : -1;
        // The caller ignores the result, so a lost recording must at least be in the log.
        if (size < 0) Console::error("Vorbis could not write " + path + ": " + lastWriteError().error());
        return size;
    } catch (const std::exception& e) {
        Console::error("Vorbis encodePCMtoFile failed: ", e);
        return -1;
    }
}

// Checks Context directly instead of using open(), so asking for a reason does not open the codec.
// The status is a failure in every case, so it has meaning only after a failed write.
platform::Status Vorbis::lastWriteError() {
    if (!Context) return platform::Status::failure("the Vorbis codec is not available");
    try {
        const auto text = Context->call("lastError");
        const auto code = Context->call("lastErrorCode");
        const std::string why = std::holds_alternative<std::string>(text) ? std::get<std::string>(text) : "";
        return platform::Status::failure(why.empty() ? "the encoder gave no reason" : why,
                                         std::holds_alternative<double>(code) ? int(std::get<double>(code)) : 0);
    } catch (const std::exception& e) {
        return platform::Status::failure(e.what());
    }
}

std::shared_ptr<ByteArray> Vorbis::decodeFileToPCM(const std::string& path) {
    if (!open("decodeFileToPCM")) return nullptr;
    try {
        return pcmOf(Context->call("decodeFileToPCM", {path}));
    } catch (const std::exception& e) {
        Console::error("Vorbis decodeFileToPCM failed: ", e);
        return nullptr;
    }
}

void Vorbis::reset() {
    Context.reset();
    Version = 0;
    // Cleared as well, or isAvailable() would not try to open the codec again.
    Tried = false;
}

} // namespace zuvo
