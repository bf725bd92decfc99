// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/codec/Exif.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include <libexif/exif-data.h>

#include "platform/codec/Jpeg.h"

namespace platform::codec {

namespace {
// Reads the primary directory (IFD0) of EXIF data through libexif and hands it out as a map from
// tag name to readable text and raw numbers. Input is a JPEG file or a bare block starting with
// the six-byte EXIF signature; libexif parses both. Each entry is turned into text by libexif and
// into numbers by a helper that knows the numeric formats. The orientation lookup is built on that
// map and narrows one tag to 1…8. The libexif data is held by a smart pointer with this deleter,
// so early returns release it too.
struct Unref {
    void operator()(ExifData* d) const { exif_data_unref(d); }
};

std::vector<double> numbersOf(const ExifEntry* e, ExifByteOrder order) {
    std::vector<double> out;
    // A format without a known size gives 0, which would otherwise be the divisor below.
    unsigned size = exif_format_get_size(e->format);
    if (!size || !e->data) return out;
    // The file states the component count and the byte size separately, so the smaller one rules:
    // 3 rationals of 8 bytes claimed in 16 bytes of data give 2.
    size_t count = std::min<size_t>(e->components, e->size / size);
    for (size_t i = 0; i < count; ++i) {
        const unsigned char* p = e->data + i * size;
        switch (e->format) {
        case EXIF_FORMAT_BYTE: out.push_back(p[0]); break;
        case EXIF_FORMAT_SBYTE: out.push_back(static_cast<signed char>(p[0])); break;
        case EXIF_FORMAT_SHORT: out.push_back(exif_get_short(p, order)); break;
        case EXIF_FORMAT_SSHORT: out.push_back(exif_get_sshort(p, order)); break;
        case EXIF_FORMAT_LONG: out.push_back(exif_get_long(p, order)); break;
        case EXIF_FORMAT_SLONG: out.push_back(exif_get_slong(p, order)); break;
        case EXIF_FORMAT_RATIONAL: {
            ExifRational r = exif_get_rational(p, order);
            // A rational such as 72/1 becomes 72; a zero denominator becomes 0 rather than
            // infinity.
            out.push_back(r.denominator ? double(r.numerator) / r.denominator : 0);
            break;
        }
        case EXIF_FORMAT_SRATIONAL: {
            ExifSRational r = exif_get_srational(p, order);
            out.push_back(r.denominator ? double(r.numerator) / r.denominator : 0);
            break;
        }
        // Text and undefined data have no numbers, so the caller keeps only the readable form.
        default: return {};
        }
    }
    return out;
}
} // namespace

Result<std::map<std::string, ExifValue>> Exif::readPrimaryTags(const uint8_t* data, size_t size) {
    using R = Result<std::map<std::string, ExifValue>>;
    // A JPEG file, or an EXIF block taken out of another container (HEIF, WebP)
    const bool block = data && size >= 6 && std::memcmp(data, "Exif\0\0", 6) == 0;
    if (!block && !Jpeg::looksLike(data, size)) return R::failure("EXIF data can only be read from a JPEG file");
    std::unique_ptr<ExifData, Unref> exif(exif_data_new());
    if (!exif) return R::failure("EXIF reader: out of memory");
    // report what the file holds: libexif's option 1 << 1 adds missing mandatory tags and
    // repairs others, so it is turned off
    exif_data_unset_option(exif.get(), static_cast<ExifDataOption>(1 << 1));
    // The length parameter is an unsigned int; larger sizes are capped instead of wrapping round
    // to a small number.
    exif_data_load_data(exif.get(), data, unsigned(std::min<size_t>(size, 0xFFFFFFFFu)));
    ExifContent* ifd0 = exif->ifd[EXIF_IFD_0];
    if (!ifd0 || ifd0->count == 0) return R::failure("The JPEG file carries no EXIF data");
    ExifByteOrder order = exif_data_get_byte_order(exif.get());
    std::map<std::string, ExifValue> tags;
    for (unsigned i = 0; i < ifd0->count; ++i) {
        ExifEntry* e = ifd0->entries[i];
        if (!e) continue;
        const char* name = exif_tag_get_name_in_ifd(e->tag, EXIF_IFD_0);
        // A tag unknown to libexif is keyed by its number, for example "Tag0xC4A5", so it is not
        // lost.
        std::string key = name ? name : "Tag0x" + [&] {
            char hex[8];
            std::snprintf(hex, sizeof hex, "%04X", unsigned(e->tag));
            return std::string(hex);
        }();
        char buf[1024] = {};
        exif_entry_get_value(e, buf, sizeof buf);
        // Entries with the same name share a key, and the last one in the directory wins.
        tags[key] = ExifValue{buf, numbersOf(e, order)};
    }
    return tags;
}

Result<int> Exif::orientation(const uint8_t* data, size_t size) {
    auto tags = readPrimaryTags(data, size);
    if (!tags) return Result<int>::failure(tags.error());
    auto it = tags->find("Orientation");
    // An entry stored in a non-numeric format has an empty list and counts as no orientation.
    if (it == tags->end() || it->second.numbers.empty()) return 1;
    double v = it->second.numbers[0];
    // 6 stays 6, while 0 and 9 both become 1, the upright position.
    return v >= 1 && v <= 8 ? int(v) : 1;
}

} // namespace platform::codec
