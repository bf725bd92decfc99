// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A resource library package: a zip archive of named members. A member's name is its path
// in the archive without the file's extension, folders joined by "." ("ui/logo.png" is
// "ui.logo"); its kind comes from the extension:
//
//   .png .jpg .jpeg .jxr   bitmap (decoded)         .svg   vector picture
//   .ogg                   sound (Ogg Vorbis)       .json  data (a Dict or a list)
//   .txt                   text                     other  bytes, as they are
//
// A name ending in "_" and a three-letter type (logo_fvg.bin, strings_str.json) asks the
// resource manager to decode the member with that type's decoder.
//
// Packages come from outside: archives are read from memory with libzip, each member and
// the whole are held to size limits, and a damaged archive is an error, never a crash.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Result.h"
#include "zuvo/Value.h"

namespace zuvo {

class ResPackage {
public:
    static constexpr const char* TYPE_NAME = "ResPackage";
    static constexpr std::size_t MAX_MEMBERS = 4096;
    static constexpr std::size_t MAX_MEMBER_BYTES = std::size_t(64) << 20;
    static constexpr std::size_t MAX_TOTAL_BYTES = std::size_t(256) << 20;

    enum class Kind { Bytes, Text, Data, Bitmap, Sound, Svg };
    struct Member {
        std::string Name;
        Kind MemberKind = Kind::Bytes;
        std::vector<std::uint8_t> Data;
    };

    std::vector<Member> Members; // in archive order

    static platform::Result<std::shared_ptr<ResPackage>> fromBytes(const std::uint8_t* bytes, std::size_t count);
    // Writes files (path in the archive, bytes) into a new zip archive at path.
    static platform::Status writeFile(const std::string& path,
                                      const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& files);

    // The member as a value: a text, a Dict or list, bytes, or an object (Bitmap, Sound, or
    // a display class for SVG). None, logged, when the member does not decode.
    static Value instanceOf(const Member& member);
    static Kind kindOf(const std::string& path);
};

} // namespace zuvo
