// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A growable byte buffer with a read/write position. Numbers are big-endian unless the
// buffer is switched to little-endian (the vector picture format). Writing at the
// position overwrites and extends; reading past the end throws EOFError and leaves the
// position where it was, so a reader of outside bytes can catch it and give up cleanly.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Error.h"

namespace zuvo {

// The end-of-data failure of a stream.
class EOFError : public platform::RangeError {
public:
    EOFError() : platform::RangeError("End of file was encountered.", 2030) {}
    const char* name() const noexcept override { return "EOFError"; }
};

class ByteArray {
public:
    enum class Endian { BIG_ENDIAN_ORDER, LITTLE_ENDIAN_ORDER };

    ByteArray() = default;
    explicit ByteArray(std::vector<std::uint8_t> bytes) : data_(std::move(bytes)) {}
    ByteArray(const std::uint8_t* bytes, std::size_t count) : data_(bytes, bytes + count) {}
    static ByteArray fromString(std::string_view bytes);

    std::size_t length() const { return data_.size(); }
    // Shrinking moves the position back to the new end when it lay beyond it.
    void setLength(std::size_t n);
    std::size_t position() const { return pos_; }
    // The position may be set beyond the end; the next write fills the gap with zeros.
    void setPosition(std::size_t p) { pos_ = p; }
    std::size_t bytesAvailable() const { return pos_ < data_.size() ? data_.size() - pos_ : 0; }
    Endian endian() const { return endian_; }
    void setEndian(Endian e) { endian_ = e; }
    void clear() {
        data_.clear();
        pos_ = 0;
    }

    const std::vector<std::uint8_t>& bytes() const { return data_; }
    std::vector<std::uint8_t>& bytes() { return data_; }
    const std::uint8_t* data() const { return data_.data(); }
    std::uint8_t operator[](std::size_t i) const { return data_.at(i); }
    std::uint8_t& operator[](std::size_t i) { return data_.at(i); }
    // The whole buffer as a byte string (not moving the position).
    std::string toRawString() const { return std::string(data_.begin(), data_.end()); }
    bool operator==(const ByteArray& o) const { return data_ == o.data_; }

    void writeByte(int v);
    void writeBoolean(bool v) { writeByte(v ? 1 : 0); }
    void writeShort(int v);
    void writeInt(std::int32_t v);
    void writeUnsignedInt(std::uint32_t v);
    void writeFloat(float v);
    void writeDouble(double v);
    // A 16-bit byte count, then the UTF-8 bytes; throws RangeError above 65535 bytes.
    void writeUTF(std::string_view text);
    void writeUTFBytes(std::string_view text) { writeRaw(text.data(), text.size()); }
    // Bytes of another buffer from offset; length 0 means up to its end.
    void writeBytes(const ByteArray& src, std::size_t offset = 0, std::size_t length = 0);
    void writeBytes(const std::uint8_t* src, std::size_t count) { writeRaw(src, count); }
    void writeRaw(const void* src, std::size_t count);

    std::int8_t readByte();
    std::uint8_t readUnsignedByte();
    // Any non-zero byte reads as true.
    bool readBoolean() { return readUnsignedByte() != 0; }
    std::int16_t readShort();
    std::uint16_t readUnsignedShort();
    std::int32_t readInt();
    std::uint32_t readUnsignedInt();
    float readFloat();
    double readDouble();
    std::string readUTF();
    std::string readUTFBytes(std::size_t count);
    // Reads count bytes (0: all that are available) into dst at offset, growing dst.
    void readBytes(ByteArray& dst, std::size_t offset = 0, std::size_t count = 0);
    std::vector<std::uint8_t> readBytes(std::size_t count);

private:
    void need(std::size_t n) const;
    void put(std::uint64_t v, int size);
    std::uint64_t take(int size);

    std::vector<std::uint8_t> data_;
    std::size_t pos_ = 0;
    Endian endian_ = Endian::BIG_ENDIAN_ORDER;
};

} // namespace zuvo
