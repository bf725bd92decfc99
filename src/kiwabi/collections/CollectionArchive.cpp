// SPDX-License-Identifier: GPL-3.0-or-later
#include "kiwabi/collections/CollectionArchive.h"

#include <sys/stat.h>
#include <zip.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>

#include "kiwabi/collections/Collection.h"
#include "kiwabi/collections/CollectionDB.h"
#include "kiwabi/collections/CollectionMedia.h"
#include "kiwabi/collections/GameItem.h"
#include "platform/Ascii.h"
#include "platform/codec/JpegXr.h"
#include "zuvo/Console.h"

namespace kiwabi {

namespace fs = std::filesystem;
using platform::Bytes;
using platform::Files;
using platform::Result;
using platform::Status;
using Contents = CollectionArchive::Contents;

namespace {

// The app writes 512 x 512 pictures; any picture up to this side is shown, scaled.
constexpr int PICTURE_MAX_SIDE = 4096;
// The manifest is small and flat: deeper nesting is not ours.
constexpr int MAX_JSON_DEPTH = 8;

// Takes the code first and the message second, the reverse of failure(). The code is what lets a
// caller of read() tell a damaged file from one that is too large or too new.
Result<Contents> refuse(int why, const std::string& message) {
    return Result<Contents>::failure(message, why);
}

// Names follow from an item's place, counted from 1: the third item is "3.jxr" and, with a
// recording, "3.ogg". write() and read() both take them from here, so the two cannot drift apart.
std::string pictureName(std::size_t k) {
    return std::to_string(k) + ".jxr";
}
std::string recordingName(std::size_t k) {
    return std::to_string(k) + ".ogg";
}

// The members a file may hold: the manifest and "k.jxr" / "k.ogg" for k from 1 (no
// leading zero), k no more than MAX_ITEMS. Anything else, whatever it says about folders,
// is not a member of ours.
bool acceptedName(const std::string& name) {
    if (name == CollectionArchive::MANIFEST) return true;
    const auto dot = name.find('.');
    // The first dot counts, so "1.jxr.ogg" has the ending ".jxr.ogg" and is refused below. At most
    // three characters may stand before it, which also keeps k from overflowing.
    if (dot == 0 || dot == std::string::npos || dot > 3) return false;
    const std::string ext = name.substr(dot);
    if (ext != ".jxr" && ext != ".ogg") return false;
    // Without this "01.jxr" would be a second spelling of item 1's picture and get past the check
    // for duplicate names in members().
    if (name[0] == '0') return false;
    std::size_t k = 0;
    for (std::size_t i = 0; i < dot; ++i) {
        if (name[i] < '0' || name[i] > '9') return false;
        k = k * 10 + std::size_t(name[i] - '0');
    }
    return k >= 1 && k <= CollectionArchive::MAX_ITEMS;
}

// A name for the log: printable, and not too long.
std::string shown(const std::string& name) {
    // Cut by bytes, since this only goes into messages. Control characters become '?' so that a
    // name from the file cannot break up a log line.
    std::string out;
    for (unsigned char c : name.substr(0, 80)) out += c < 0x20 || c == 0x7f ? '?' : char(c);
    if (name.size() > 80) out += "...";
    return "\"" + out + "\"";
}

// Counts open brackets outside strings in one pass with no recursion, so it can run before the
// parser builds anything. {"items":[{"picture":"1.jxr"}]} gives 3. Brackets need not match here:
// malformed text is left for the parser to refuse.
int jsonDepth(const std::string& text) {
    int depth = 0, most = 0;
    bool inString = false, escaped = false;
    for (char c : text) {
        if (inString) {
            // The character after a backslash is skipped whatever it is, so \" does not end the
            // string and the second backslash of a pair does not escape what follows.
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"')
            inString = true;
        else if (c == '[' || c == '{')
            most = std::max(most, ++depth);
        else if (c == ']' || c == '}')
            --depth;
    }
    return most;
}

// Control characters out, the rest (valid UTF-8 or not, the display copes) as it is, cut
// to the limit at a character's start.
std::string cleanName(const std::string& name) {
    std::string out;
    for (unsigned char c : name)
        if (c >= 0x20 && c != 0x7f) out += char(c);
    if (out.size() > CollectionArchive::MAX_NAME_BYTES) {
        // out[cut] is the first byte to be dropped. While it is a UTF-8 continuation byte
        // (10xxxxxx) the cut would split a character, so it moves back to that character's lead
        // byte and drops the character whole.
        std::size_t cut = CollectionArchive::MAX_NAME_BYTES;
        while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
        out.resize(cut);
    }
    // Trimmed after the cut, because the cut can leave a space at the end. A name of nothing but
    // spaces comes back empty.
    const auto first = out.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    const auto last = out.find_last_not_of(' ');
    return out.substr(first, last - first + 1);
}

// The check read() falls back on when the caller gives none for pictures. Each side must lie
// between 1 and PICTURE_MAX_SIDE: 4096 x 1 passes, 4097 x 1 does not.
bool decodesAsPicture(const Bytes& bytes) {
    auto bitmap = platform::codec::JpegXr::decode(bytes.data(), bytes.size());
    return bitmap && bitmap->width() > 0 && bitmap->height() > 0 && bitmap->width() <= PICTURE_MAX_SIDE &&
           bitmap->height() <= PICTURE_MAX_SIDE;
}

// The fallback check for recordings. Where the media object cannot decode sound nothing can be
// confirmed, so a file with a recording is refused there unless the caller passes a check of its
// own.
bool decodesAsRecording(const Bytes& bytes) {
    auto& media = CollectionDB::media();
    if (!media.canDecodeSound()) return false;
    auto pcm = media.decodeSound(bytes);
    return pcm && pcm->length() > 0;
}

// Reads the archive's members, each within its limit and all within the total. Names
// and kinds are checked before a byte is read.
Result<std::map<std::string, Bytes>> members(zip_t* za) {
    using R = Result<std::map<std::string, Bytes>>;
    const zip_int64_t n = zip_get_num_entries(za, 0);
    if (n <= 0) return R::failure("the file holds nothing", CollectionArchive::NOT_A_COLLECTION);
    // One manifest plus a picture and a recording for each item is the most a file can need, so a
    // longer directory is turned away before its entries are looked at.
    if (std::size_t(n) > 1 + 2 * CollectionArchive::MAX_ITEMS)
        return R::failure("the file holds too many members: " + std::to_string(n), CollectionArchive::TOO_LARGE);
    std::map<std::string, Bytes> out;
    std::size_t total = 0;
    for (zip_int64_t i = 0; i < n; ++i) {
        // The raw flag gives the name's bytes as stored, with no guessing of a character set, so
        // the comparison is with exactly what the file says. A missing name becomes an empty one,
        // which has no dot and is refused.
        const char* raw = zip_get_name(za, zip_uint64_t(i), ZIP_FL_ENC_RAW);
        const std::string name = raw ? raw : "";
        if (!acceptedName(name))
            return R::failure("a member's name is not one of the format's: " + shown(name),
                              CollectionArchive::NOT_A_COLLECTION);
        // Otherwise emplace() below would silently keep the first of the two.
        if (out.count(name))
            return R::failure("the member " + shown(name) + " is there twice", CollectionArchive::NOT_A_COLLECTION);
        zip_uint8_t opsys = 0;
        zip_uint32_t attributes = 0;
        // Archives made on Unix keep the file mode in the upper 16 bits of the attributes. A mode
        // with no file type (0) passes, since some writers leave it out; a link, folder or device
        // does not.
        if (zip_file_get_external_attributes(za, zip_uint64_t(i), 0, &opsys, &attributes) == 0 &&
            opsys == ZIP_OPSYS_UNIX) {
            const unsigned mode = (attributes >> 16) & S_IFMT;
            if (mode != 0 && mode != S_IFREG)
                return R::failure("the member " + shown(name) + (mode == S_IFLNK ? " is a link" : " is not a file"),
                                  CollectionArchive::NOT_A_COLLECTION);
        }
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(za, zip_uint64_t(i), 0, &st) == 0 && (st.valid & ZIP_STAT_ENCRYPTION_METHOD) &&
            st.encryption_method != ZIP_EM_NONE)
            return R::failure("the member " + shown(name) + " is encrypted", CollectionArchive::NOT_A_COLLECTION);
        // acceptedName() has already let the name through, so whatever is neither the manifest nor
        // a ".jxr" is an ".ogg".
        const std::size_t limit = name == CollectionArchive::MANIFEST ? CollectionArchive::MAX_MANIFEST_BYTES
                                  : name.ends_with(".jxr")            ? CollectionArchive::MAX_PICTURE_BYTES
                                                                      : CollectionArchive::MAX_RECORDING_BYTES;
        zip_file_t* f = zip_fopen_index(za, zip_uint64_t(i), 0);
        if (!f)
            return R::failure("the member " + shown(name) + " cannot be read: " + zip_strerror(za),
                              CollectionArchive::NOT_A_COLLECTION);
        Bytes data;
        std::string failure;
        int why = 0;
        // Static to keep 64 KB off the stack, and one per thread so that two reads at once do not
        // share it. Each chunk is copied out before the next one overwrites it.
        static thread_local std::uint8_t buffer[65536];
        for (;;) {
            const zip_int64_t got = zip_fread(f, buffer, sizeof buffer);
            if (got < 0) {
                failure = "the member " + shown(name) + " is damaged: " + zip_file_strerror(f);
                why = CollectionArchive::NOT_A_COLLECTION;
                break;
            }
            if (got == 0) break;
            // Counts the bytes really unpacked, not the size the archive declares, and does so
            // before they are appended. A small member that unpacks to something huge stops at the
            // first chunk over its own limit or over the total for all members.
            if (data.size() + std::size_t(got) > limit || total + std::size_t(got) > CollectionArchive::MAX_TOTAL_BYTES) {
                failure = "the member " + shown(name) + " is larger than a collection's may be";
                why = CollectionArchive::TOO_LARGE;
                break;
            }
            data.insert(data.end(), buffer, buffer + got);
            total += std::size_t(got);
        }
        // Closed on both paths before returning. The failure text was built earlier because it
        // comes from f, which is gone after this.
        zip_fclose(f);
        if (!failure.empty()) return R::failure(failure, why);
        out.emplace(name, std::move(data));
    }
    return out;
}

} // namespace

// Builds the whole archive in memory and returns its bytes. The limits that read() enforces are
// not checked here: contentsOf() applies those on items, pictures and recordings.
Result<Bytes> CollectionArchive::write(const Contents& contents) {
    using R = Result<Bytes>;
    nlohmann::json manifest = {{"format", FORMAT_VERSION}, {"name", contents.Name}};
    auto items = nlohmann::json::array();
    // Holds pointers into contents, not copies. libzip reads them only when the archive is closed,
    // so contents and the manifest text must stay unchanged until then.
    std::vector<std::pair<std::string, const Bytes*>> files;
    for (std::size_t k = 1; k <= contents.Items.size(); ++k) {
        const Item& item = contents.Items[k - 1];
        nlohmann::json entry = {{"picture", pictureName(k)}};
        files.emplace_back(pictureName(k), &item.Picture);
        // An empty recording means there is none: neither the key nor the member is written, and
        // read() gives back an empty one for a missing key.
        if (!item.Recording.empty()) {
            entry["recording"] = recordingName(k);
            files.emplace_back(recordingName(k), &item.Recording);
        }
        items.push_back(std::move(entry));
    }
    manifest["items"] = std::move(items);
    // With the default handler dump() throws on a name that is not valid UTF-8; this one puts a
    // replacement character in place of the bad bytes.
    const std::string text = manifest.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";

    zip_error_t err;
    zip_error_init(&err);
    zip_source_t* out = zip_source_buffer_create(nullptr, 0, 0, &err);
    if (!out) {
        std::string m = zip_error_strerror(&err);
        zip_error_fini(&err);
        return R::failure("the file cannot be made: " + m);
    }
    // The opened archive takes over one reference to the source and gives it up when closed or
    // discarded. This second one keeps the finished bytes readable after zip_close().
    zip_source_keep(out);
    zip_t* za = zip_open_from_source(out, ZIP_TRUNCATE, &err);
    if (!za) {
        std::string m = zip_error_strerror(&err);
        zip_error_fini(&err);
        zip_source_free(out);
        return R::failure("the file cannot be made: " + m);
    }
    zip_error_fini(&err);
    // The buffer is neither copied nor freed by libzip. Once zip_file_add() succeeds the archive
    // owns the source; if it fails, the source is still ours to free.
    auto add = [&](const std::string& name, const void* data, std::size_t size, bool compress) {
        zip_source_t* s = zip_source_buffer(za, data, size, 0);
        if (!s) return false;
        const zip_int64_t at = zip_file_add(za, name.c_str(), s, ZIP_FL_ENC_UTF_8);
        if (at < 0) {
            zip_source_free(s);
            return false;
        }
        // Pictures and recordings are compressed already.
        zip_set_file_compression(za, zip_uint64_t(at), compress ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0);
        // Marks the member as a regular file with mode 0644, stored in the upper 16 bits where
        // members() looks for it.
        zip_file_set_external_attributes(za, zip_uint64_t(at), 0, ZIP_OPSYS_UNIX, zip_uint32_t(S_IFREG | 0644) << 16);
        return true;
    };
    bool ok = add(MANIFEST, text.data(), text.size(), true);
    // After the first failure nothing more is added, so the error reported below is still that of
    // the member that failed.
    for (const auto& [name, bytes] : files) ok = ok && add(name, bytes->data(), bytes->size(), false);
    // zip_close() does the actual writing and, when it fails, leaves the archive open. Hence the
    // discard, after the message has been copied out of za.
    if (!ok || zip_close(za) < 0) {
        std::string m = zip_strerror(za);
        zip_discard(za);
        zip_source_free(out);
        return R::failure("the file cannot be made: " + m);
    }
    Bytes bytes;
    // Reads the archive back out of the source, finding its size by seeking to the end. If
    // opening, sizing or reading fails, bytes stays empty or is cleared, and the single check
    // below reports it.
    if (zip_source_open(out) == 0) {
        zip_source_seek(out, 0, SEEK_END);
        const zip_int64_t size = zip_source_tell(out);
        zip_source_seek(out, 0, SEEK_SET);
        if (size > 0) {
            bytes.resize(std::size_t(size));
            if (zip_source_read(out, bytes.data(), zip_uint64_t(size)) != size) bytes.clear();
        }
        zip_source_close(out);
    }
    zip_source_free(out);
    if (bytes.empty()) return R::failure("the file cannot be made: the archive came out empty");
    return bytes;
}

// Goes from cheap checks to costly ones: size, archive structure, member names and limits,
// manifest, the match between manifest and members, and finally decoding. The first failure ends
// it, so a caller gets a whole collection or none of it.
Result<Contents> CollectionArchive::read(const std::uint8_t* data, std::size_t size, const Checks& checks) {
    if (!data || size == 0) return refuse(NOT_A_COLLECTION, "the file is empty");
    if (size > MAX_FILE_BYTES) return refuse(TOO_LARGE, "the file is larger than a collection's may be");
    zip_error_t err;
    zip_error_init(&err);
    // The source refers to data without copying it, so data must stay valid until the archive is
    // discarded below.
    zip_source_t* src = zip_source_buffer_create(data, size, 0, &err);
    if (!src) {
        std::string m = zip_error_strerror(&err);
        zip_error_fini(&err);
        return refuse(NOT_A_COLLECTION, "the file cannot be opened: " + m);
    }
    // ZIP_CHECKCONS: a directory that disagrees with the members (a file cut short) is damage.
    zip_t* za = zip_open_from_source(src, ZIP_RDONLY | ZIP_CHECKCONS, &err);
    if (!za) {
        std::string m = zip_error_strerror(&err);
        zip_error_fini(&err);
        zip_source_free(src);
        return refuse(NOT_A_COLLECTION, "the file is not a collection file (" + m + ")");
    }
    zip_error_fini(&err);
    auto read = members(za);
    // The members have been copied out by now. Discarding also releases src, which the archive
    // took over when it opened.
    zip_discard(za);
    if (!read) return refuse(read.code(), read.error());
    auto& files = *read;

    auto m = files.find(MANIFEST);
    if (m == files.end()) return refuse(NOT_A_COLLECTION, std::string("the file has no ") + MANIFEST);
    const std::string text(m->second.begin(), m->second.end());
    if (jsonDepth(text) > MAX_JSON_DEPTH) return refuse(NOT_A_COLLECTION, "its description is nested too deep");
    // The last argument turns exceptions off: text that does not parse gives a discarded value
    // instead.
    const auto manifest = nlohmann::json::parse(text, nullptr, false);
    if (manifest.is_discarded() || !manifest.is_object())
        return refuse(NOT_A_COLLECTION, "its description cannot be read");
    const auto format = manifest.find("format");
    // Only a whole number counts: "1" in quotes or 1.0 is refused.
    if (format == manifest.end() || !format->is_number_integer())
        return refuse(NOT_A_COLLECTION, "its description has no format version");
    const auto version = format->get<std::int64_t>();
    // Checked before the rest of the description is looked at, since a newer format may lay it out
    // differently. It has its own code so that the caller can tell it from damage.
    if (version > FORMAT_VERSION)
        return refuse(NEWER_FORMAT, "it was written in format " + std::to_string(version) +
                                        ", newer than this version of the app reads (" +
                                        std::to_string(FORMAT_VERSION) + ")");
    if (version < 1) return refuse(NOT_A_COLLECTION, "its format version " + std::to_string(version) + " is not one");

    Contents out;
    // The name is optional and stays empty when missing, but one of the wrong type refuses the
    // file.
    if (auto name = manifest.find("name"); name != manifest.end()) {
        if (!name->is_string()) return refuse(NOT_A_COLLECTION, "its name is not a text");
        out.Name = cleanName(name->get<std::string>());
    }
    const auto items = manifest.find("items");
    if (items == manifest.end() || !items->is_array() || items->empty())
        return refuse(NOT_A_COLLECTION, "it lists no items");
    if (items->size() > MAX_ITEMS)
        return refuse(TOO_LARGE, "it lists more items than a collection may have: " + std::to_string(items->size()));

    // Collects the members accounted for. The manifest is in from the start because no item names
    // it.
    std::set<std::string> used = {MANIFEST};
    for (std::size_t k = 1; k <= items->size(); ++k) {
        const auto& entry = (*items)[k - 1];
        if (!entry.is_object()) return refuse(NOT_A_COLLECTION, "item " + std::to_string(k) + " is not described");
        // Has three outcomes: a failure, a null pointer for an optional key that is absent, or a
        // pointer into files. The manifest may only repeat the name that follows from the item's
        // place, so item 2 must say "2.jxr"; two items can thus never share a member.
        auto named = [&](const char* key, const std::string& expected, bool required) -> Result<const Bytes*> {
            using RB = Result<const Bytes*>;
            const auto it = entry.find(key);
            if (it == entry.end()) {
                if (required)
                    return RB::failure("item " + std::to_string(k) + " has no " + key, NOT_A_COLLECTION);
                return static_cast<const Bytes*>(nullptr);
            }
            if (!it->is_string() || it->get<std::string>() != expected)
                return RB::failure("item " + std::to_string(k) + " names another " + key + " than " + expected,
                                   NOT_A_COLLECTION);
            const auto file = files.find(expected);
            if (file == files.end())
                return RB::failure("item " + std::to_string(k) + "'s " + key + " " + expected + " is missing",
                                   NOT_A_COLLECTION);
            used.insert(expected);
            return &file->second;
        };
        auto picture = named("picture", pictureName(k), true);
        if (!picture) return refuse(picture.code(), picture.error());
        auto recording = named("recording", recordingName(k), false);
        if (!recording) return refuse(recording.code(), recording.error());
        Item item;
        // The first star unwraps the result, the second follows the pointer. It cannot be null
        // here, because a required key that is missing has already failed.
        item.Picture = **picture;
        if (*recording) item.Recording = **recording;
        out.Items.push_back(std::move(item));
    }
    // The other direction of the match: a "3.ogg" in the archive is refused when item 3 does not
    // list a recording.
    for (const auto& [name, bytes] : files)
        if (!used.count(name)) return refuse(NOT_A_COLLECTION, "the member " + shown(name) + " belongs to no item");

    // Decoded last: only a file that is whole and ours costs the decoders' time.
    const auto picture = checks.Picture ? checks.Picture : decodesAsPicture;
    const auto recording = checks.Recording ? checks.Recording : decodesAsRecording;
    for (std::size_t k = 1; k <= out.Items.size(); ++k) {
        const Item& item = out.Items[k - 1];
        if (!picture(item.Picture))
            return refuse(BAD_PICTURE, "the picture of item " + std::to_string(k) + " does not decode");
        // Items without a recording, and those whose recording member is empty, have nothing to
        // decode and skip this check.
        if (!item.Recording.empty() && !recording(item.Recording))
            return refuse(BAD_RECORDING, "the recording of item " + std::to_string(k) + " does not decode");
    }
    return out;
}

Result<Contents> CollectionArchive::readFile(const fs::path& file, const Checks& checks) {
    auto bytes = Files::readBytes(file, MAX_FILE_BYTES);
    if (!bytes) {
        // A file over the limit is refused by its size, not by a read error.
        std::error_code ec;
        const auto size = fs::file_size(file, ec);
        // If the size cannot be found out either, the original read error is what gets reported.
        if (!ec && size > MAX_FILE_BYTES) return refuse(TOO_LARGE, "the file is larger than a collection's may be");
        return refuse(NOT_A_COLLECTION, bytes.error());
    }
    return read(bytes->data(), bytes->size(), checks);
}

// Takes pictures and recordings from the files on disk, so the collection need not be loaded.
// Items without a picture are left out and the rest close up: of items 1, 2 and 3 with no picture
// for 2, the file holds 1 and 3 as its first and second. Item IDs are not carried over.
Result<Contents> CollectionArchive::contentsOf(const Collection& collection) {
    Contents out;
    out.Name = collection.displayName();
    for (const auto& item : collection.Items) {
        const fs::path picture = item->userImageFile();
        if (!Files::isFile(picture)) {
            zuvo::Console::warning("Not writing item " + item->ID + " of collection " + collection.ID +
                                   " into the file: it has no picture");
            continue;
        }
        // Unlike a missing picture, one outside the collections' folders stops the export, so that
        // no unrelated file ends up in an archive meant to be passed on.
        if (!CollectionDB::isContentFile(picture))
            return Result<Contents>::failure("the picture of item " + item->ID + " lies outside the collections");
        auto bytes = Files::readBytes(picture, MAX_PICTURE_BYTES);
        if (!bytes) return Result<Contents>::failure(bytes.error(), bytes.code());
        Item entry;
        entry.Picture = std::move(*bytes);
        const fs::path sound = item->userSoundFile();
        if (Files::exists(sound)) {
            if (!CollectionDB::isContentFile(sound))
                return Result<Contents>::failure("the recording of item " + item->ID + " lies outside the collections");
            auto recorded = Files::readBytes(sound, MAX_RECORDING_BYTES);
            if (!recorded) return Result<Contents>::failure(recorded.error(), recorded.code());
            entry.Recording = std::move(*recorded);
        }
        out.Items.push_back(std::move(entry));
    }
    if (out.Items.empty()) return Result<Contents>::failure("the collection has no item with a picture");
    // Counted after the skipping above, so items without a picture do not use up the limit.
    if (out.Items.size() > MAX_ITEMS) return Result<Contents>::failure("the collection has too many items for a file");
    return out;
}

// The target file is not touched until the whole archive exists in memory; a failure before that
// leaves whatever was there as it was.
Status CollectionArchive::exportTo(const Collection& collection, const fs::path& file) {
    if (collection.Builtin) return Status::failure("built-in collections come with the app and are not written out");
    auto contents = contentsOf(collection);
    if (!contents) return contents.status();
    auto bytes = write(*contents);
    if (!bytes) return bytes.status();
    return Files::writeBytes(file, *bytes);
}

Result<fs::path> CollectionArchive::exportInto(const Collection& collection, const fs::path& folder) {
    using R = Result<fs::path>;
    if (auto made = Files::createDirectory(folder); !made) return R::failure(made);
    const std::string stem = fileNameFor(collection.displayName());
    fs::path file = folder / (stem + EXTENSION);
    // Tries the plain name first, then "Pets (2)", "Pets (3)" and so on up to "Pets (999)", so an
    // earlier export is not overwritten. When that last one is taken too, it gives up.
    for (int n = 2; Files::exists(file); ++n) {
        if (n > 999) return R::failure("no free file name for " + stem + " in " + folder.string());
        file = folder / (stem + " (" + std::to_string(n) + ")" + EXTENSION);
    }
    if (auto st = exportTo(collection, file); !st) return R::failure(st);
    return file;
}

fs::path CollectionArchive::exportFolder() {
    return ExportFolder.empty() ? Files::documentsFolder() : ExportFolder;
}

// Works byte by byte and leaves bytes above 0x7f alone, so UTF-8 letters survive. "Cats:
// big/small" becomes "Cats_ big_small", while ".." is trimmed away to nothing and becomes
// "collection".
std::string CollectionArchive::fileNameFor(const std::string& name) {
    std::string out;
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7f || c == '/' || c == '\\' || c == ':' || c == '*' || c == '?' || c == '"' ||
            c == '<' || c == '>' || c == '|')
            out += '_';
        else
            out += char(c);
    }
    // Not hidden, not "." or "..", and within a file name's length with the ending.
    while (!out.empty() && (out.front() == '.' || out.front() == ' ')) out.erase(out.begin());
    while (!out.empty() && (out.back() == '.' || out.back() == ' ')) out.pop_back();
    // Counted in bytes, and short enough to leave room for a number such as " (999)" and the
    // ending within the usual 255. The cut moves back to a character's start, as in cleanName().
    if (out.size() > 180) {
        std::size_t cut = 180;
        while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
        out.resize(cut);
    }
    return out.empty() ? std::string("collection") : out;
}

std::string CollectionArchive::nameFromFile(const fs::path& file) {
    std::string stem = file.filename().string();
    // Lowering ASCII letters does not change a name's length, so cutting by the length of
    // EXTENSION also fits an ending written in capitals.
    if (isArchiveName(file)) stem.resize(stem.size() - std::strlen(EXTENSION));
    return cleanName(stem);
}

bool CollectionArchive::isArchiveName(const fs::path& file) {
    const std::string name = platform::lowerAscii(file.filename().string());
    const std::string ext = EXTENSION;
    // The name must be longer than the ending, so a file called nothing but the ending does not
    // count. Only the file's name is lowered, so EXTENSION itself has to be in lower case.
    return name.size() > ext.size() && name.compare(name.size() - ext.size(), ext.size(), ext) == 0;
}

} // namespace kiwabi
