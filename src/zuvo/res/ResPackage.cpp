// SPDX-License-Identifier: GPL-3.0-or-later
#include "zuvo/res/ResPackage.h"

#include <zip.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "native/VorbisCodec.h"
#include "platform/Ascii.h"
#include "platform/audio/Sound.h"
#include "platform/codec/ImageDecoder.h"
#include "platform/vector/SvgDocument.h"
#include "zuvo/Console.h"

namespace zuvo {

using platform::Result;
using platform::Status;

namespace {

// "ui/logo.png" -> ("ui.logo", "png")
std::pair<std::string, std::string> splitPath(const std::string& path) {
    size_t slash = path.rfind('/');
    size_t dot = path.rfind('.');
    std::string ext;
    std::string stem = path;
    // The dot counts only inside the file name and not as its first character. In "a.b/readme" it
    // lies before the slash, and in "ui/.hidden" it starts the name, so neither has an extension.
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash) &&
        dot > (slash == std::string::npos ? 0 : slash + 1)) {
        ext = platform::lowerAscii(path.substr(dot + 1));
        stem = path.substr(0, dot);
    }
    // Different paths can end up with one name: "ui/logo.png" and "ui.logo.svg" both give
    // "ui.logo", and in a library the later member replaces the earlier.
    std::replace(stem.begin(), stem.end(), '/', '.');
    return {stem, ext};
}

std::string zipError(zip_error_t* e) {
    // The text belongs to the error object, so it is copied into a string before the caller
    // releases that object.
    return zip_error_strerror(e);
}
} // namespace

ResPackage::Kind ResPackage::kindOf(const std::string& path) {
    // The extension arrives lower-cased, so "LOGO.PNG" is a bitmap as well. Unknown or absent
    // extensions fall through to plain bytes.
    std::string ext = splitPath(path).second;
    if (ext == "png" || ext == "jpg" || ext == "jpeg" || ext == "jxr") return Kind::Bitmap;
    if (ext == "ogg") return Kind::Sound;
    if (ext == "svg") return Kind::Svg;
    if (ext == "json") return Kind::Data;
    if (ext == "txt") return Kind::Text;
    return Kind::Bytes;
}

Result<std::shared_ptr<ResPackage>> ResPackage::fromBytes(const std::uint8_t* bytes, std::size_t count) {
    using R = Result<std::shared_ptr<ResPackage>>;
    // libzip takes no bytes for an empty archive; a package always has its directory
    if (!bytes || count == 0) return R::failure("Package is empty");
    zip_error_t err;
    zip_error_init(&err);
    // The 0 leaves ownership with the caller and libzip reads the bytes in place. They must stay
    // valid until zip_discard below, but not after the return, as members hold copies.
    zip_source_t* src = zip_source_buffer_create(bytes, count, 0, &err);
    if (!src) {
        std::string m = zipError(&err);
        zip_error_fini(&err);
        return R::failure("Package cannot be opened: " + m);
    }
    zip_t* za = zip_open_from_source(src, ZIP_RDONLY, &err);
    if (!za) {
        std::string m = zipError(&err);
        zip_error_fini(&err);
        // libzip takes over the source only when opening succeeds, so here it is still ours to
        // free. After success zip_discard releases it.
        zip_source_free(src);
        return R::failure("Package is not a zip archive: " + m);
    }
    zip_error_fini(&err);
    auto pkg = std::make_shared<ResPackage>();
    // Errors from here on are noted in this string instead of returned at once, so that every path
    // reaches zip_discard. The caller gets a whole package or a failure, never part of one.
    std::string failure;
    zip_int64_t n = zip_get_num_entries(za, 0);
    if (n < 0 || std::size_t(n) > MAX_MEMBERS) failure = "Package has too many members: " + std::to_string(n);
    std::size_t total = 0;
    for (zip_int64_t i = 0; failure.empty() && i < n; ++i) {
        const char* name = zip_get_name(za, zip_uint64_t(i), 0);
        if (!name) {
            failure = "Package member without a name at " + std::to_string(i);
            break;
        }
        std::string path = name;
        if (path.empty() || path.back() == '/') continue; // a folder
        zip_file_t* f = zip_fopen_index(za, zip_uint64_t(i), 0);
        if (!f) {
            failure = "Package member cannot be read: " + path + ": " + zip_strerror(za);
            break;
        }
        // the sizes an archive declares are not trusted: read in steps, within the limits
        std::vector<std::uint8_t> data;
        std::uint8_t buf[65536];
        for (;;) {
            zip_int64_t got = zip_fread(f, buf, sizeof buf);
            if (got < 0) {
                failure = "Package member is damaged: " + path + ": " + zip_file_strerror(f);
                break;
            }
            if (got == 0) break;
            // Tested before the bytes are appended, so neither limit is ever exceeded in memory;
            // reaching one exactly is allowed. total runs across all members, while data covers
            // this one.
            if (data.size() + std::size_t(got) > MAX_MEMBER_BYTES || total + std::size_t(got) > MAX_TOTAL_BYTES) {
                failure = "Package member too large: " + path;
                break;
            }
            data.insert(data.end(), buf, buf + got);
            total += std::size_t(got);
        }
        zip_fclose(f);
        // The breaks above leave only the reading loop. The member is closed first, then this ends
        // the walk over the archive.
        if (!failure.empty()) break;
        auto [stem, ext] = splitPath(path);
        pkg->Members.push_back({stem, kindOf(path), std::move(data)});
    }
    zip_discard(za);
    if (!failure.empty()) return R::failure(failure);
    return pkg;
}

Status ResPackage::writeFile(const std::string& path,
                             const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& files) {
    int code = 0;
    // Existing contents of the file are ignored, not merged. The archive is written out only by
    // zip_close.
    zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!za) {
        // zip_open reports a bare code, so an error object is built from it to get a readable
        // message.
        zip_error_t err;
        zip_error_init_with_code(&err, code);
        std::string m = zipError(&err);
        zip_error_fini(&err);
        return Status::failure("Package cannot be created: " + path + ": " + m);
    }
    for (const auto& [name, data] : files) {
        // The data is not copied, so the caller's vectors must stay unchanged until zip_close has
        // read them.
        zip_source_t* s = zip_source_buffer(za, data.data(), data.size(), 0);
        // With the overwrite flag, a name given twice keeps the later data instead of failing.
        if (!s || zip_file_add(za, name.c_str(), s, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
            // The archive owns a source only once it was added, so a rejected one is freed here.
            // The message is read before zip_discard destroys the archive that holds it.
            if (s) zip_source_free(s);
            std::string m = zip_strerror(za);
            zip_discard(za);
            return Status::failure("Package member cannot be added: " + name + ": " + m);
        }
    }
    if (zip_close(za) < 0) {
        std::string m = zip_strerror(za);
        // A failed zip_close leaves the archive open, so it still has to be discarded.
        zip_discard(za);
        return Status::failure("Package cannot be written: " + path + ": " + m);
    }
    return Status::success();
}

// Decodes anew on each call and keeps nothing in the member. Failures are logged here and give
// none, which addLibrary skips without a second message. The type names set on objects are the
// ones ResManager compares, so both sides must change together.
Value ResPackage::instanceOf(const Member& m) {
    switch (m.MemberKind) {
    case Kind::Text:
        return Value(std::string(m.Data.begin(), m.Data.end()));
    case Kind::Bytes:
        return Value(m.Data);
    case Kind::Data: {
        // The final false turns exceptions off: bad JSON comes back as a discarded value, tested
        // next.
        auto j = nlohmann::json::parse(m.Data.begin(), m.Data.end(), nullptr, false);
        if (j.is_discarded()) {
            Console::error("Package member is not JSON: " + m.Name);
            return Value();
        }
        auto value = Value::readJson(j);
        if (!value) {
            Console::error("Package member cannot be read: " + m.Name + ": " + value.error());
            return Value();
        }
        return std::move(*value);
    }
    case Kind::Bitmap: {
        auto r = platform::codec::ImageDecoder::decode(m.Data);
        if (!r) {
            Console::error("Package picture does not decode: " + m.Name + ": " + r.error());
            return Value();
        }
        // The decoded picture is moved into a shared object, so the Value does not depend on the
        // package staying alive.
        return Value::object(std::make_shared<platform::Bitmap>(std::move(*r)), "Bitmap");
    }
    case Kind::Sound: {
        auto samples = native::VorbisCodec::decode(m.Data.data(), m.Data.size());
        if (!samples) {
            Console::error("Package sound does not decode: " + m.Name + ": " + samples.error());
            return Value();
        }
        return Value::object(platform::audio::Sound::fromSamples(std::move(*samples), m.Name), "Sound");
    }
    case Kind::Svg: {
        auto doc = platform::vector::SvgDocument::fromBytes(
            std::string_view(reinterpret_cast<const char*>(m.Data.data()), m.Data.size()));
        if (!doc) {
            Console::error("Package picture does not parse: " + m.Name + ": " + doc.error());
            return Value();
        }
        return Value::object(*doc, "SvgDocument");
    }
    }
    return Value();
}

} // namespace zuvo
