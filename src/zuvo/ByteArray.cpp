// SPDX-License-Identifier: GPL-3.0-or-later
#include "zuvo/ByteArray.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace zuvo {

ByteArray ByteArray::fromString(std::string_view bytes) {
    return ByteArray(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

void ByteArray::setLength(std::size_t n) {
    data_.resize(n);
    if (pos_ > n) pos_ = n;
}

void ByteArray::writeRaw(const void* src, std::size_t count) {
    // An empty write still fills the gap left by a position beyond the end; returning here also
    // keeps a null source away from memcpy.
    if (count == 0) {
        if (pos_ > data_.size()) data_.resize(pos_);
        return;
    }
    if (pos_ + count > data_.size()) data_.resize(pos_ + count);
    std::memcpy(data_.data() + pos_, src, count);
    pos_ += count;
}

void ByteArray::put(std::uint64_t v, int size) {
    std::uint8_t b[8];
    for (int i = 0; i < size; ++i) {
        // Big-endian puts the top byte first: 0x1234 with size 2 is shifted by 8, then 0, giving
        // 12 34; little-endian gives 34 12.
        int shift = endian_ == Endian::BIG_ENDIAN_ORDER ? (size - 1 - i) * 8 : i * 8;
        b[i] = static_cast<std::uint8_t>(v >> shift);
    }
    writeRaw(b, size);
}

void ByteArray::need(std::size_t n) const {
    // Subtracts rather than adding n to pos_, which could wrap round for a huge n. The first test
    // keeps the subtraction from wrapping and makes a position beyond the end fail even when n is
    // 0.
    if (pos_ > data_.size() || data_.size() - pos_ < n) throw EOFError();
}

std::uint64_t ByteArray::take(int size) {
    need(size);
    std::uint64_t v = 0;
    for (int i = 0; i < size; ++i) {
        int shift = endian_ == Endian::BIG_ENDIAN_ORDER ? (size - 1 - i) * 8 : i * 8;
        v |= std::uint64_t(data_[pos_ + i]) << shift;
    }
    pos_ += size;
    return v;
}

// Narrowing keeps the low bits, so writeByte(-1) stores FF and writeShort(65537) stores 1.
void ByteArray::writeByte(int v) { put(static_cast<std::uint8_t>(v), 1); }
void ByteArray::writeShort(int v) { put(static_cast<std::uint16_t>(v), 2); }
void ByteArray::writeInt(std::int32_t v) { put(static_cast<std::uint32_t>(v), 4); }
void ByteArray::writeUnsignedInt(std::uint32_t v) { put(v, 4); }
void ByteArray::writeFloat(float v) { put(std::bit_cast<std::uint32_t>(v), 4); }
void ByteArray::writeDouble(double v) { put(std::bit_cast<std::uint64_t>(v), 8); }

void ByteArray::writeUTF(std::string_view text) {
    if (text.size() > 65535) throw platform::RangeError("Text too long for a 16-bit length: " + std::to_string(text.size()));
    writeShort(static_cast<int>(text.size()));
    writeRaw(text.data(), text.size());
}

void ByteArray::writeBytes(const ByteArray& src, std::size_t offset, std::size_t length) {
    if (offset > src.length()) throw platform::RangeError("The offset lies beyond the source's end.");
    std::size_t avail = src.length() - offset;
    if (length == 0) length = avail;
    if (length > avail) throw platform::RangeError("The length reaches beyond the source's end.");
    if (&src == this) {
        // Growing data_ may reallocate it and leave a pointer into the source dangling, so a
        // buffer written into itself goes through a copy.
        std::vector<std::uint8_t> copy(src.data_.begin() + offset, src.data_.begin() + offset + length);
        writeRaw(copy.data(), copy.size());
    } else {
        writeRaw(src.data_.data() + offset, length);
    }
}

std::int8_t ByteArray::readByte() { return static_cast<std::int8_t>(take(1)); }
std::uint8_t ByteArray::readUnsignedByte() { return static_cast<std::uint8_t>(take(1)); }
std::int16_t ByteArray::readShort() { return static_cast<std::int16_t>(take(2)); }
std::uint16_t ByteArray::readUnsignedShort() { return static_cast<std::uint16_t>(take(2)); }
std::int32_t ByteArray::readInt() { return static_cast<std::int32_t>(take(4)); }
std::uint32_t ByteArray::readUnsignedInt() { return static_cast<std::uint32_t>(take(4)); }
float ByteArray::readFloat() { return std::bit_cast<float>(static_cast<std::uint32_t>(take(4))); }
double ByteArray::readDouble() { return std::bit_cast<double>(take(8)); }

std::string ByteArray::readUTF() {
    // Saved before the length is read, because that read already moves the position by two.
    std::size_t start = pos_;
    std::uint16_t n = readUnsignedShort();
    if (bytesAvailable() < n) {
        pos_ = start; // the failed read leaves the position unchanged
        throw EOFError();
    }
    return readUTFBytes(n);
}

std::string ByteArray::readUTFBytes(std::size_t count) {
    need(count);
    std::string s(reinterpret_cast<const char*>(data_.data() + pos_), count);
    pos_ += count;
    return s;
}

void ByteArray::readBytes(ByteArray& dst, std::size_t offset, std::size_t count) {
    if (count == 0) count = bytesAvailable();
    need(count);
    if (&dst == this) {
        // Within one buffer the two ranges may overlap, so the bytes are copied out before the
        // resize and the write.
        std::vector<std::uint8_t> copy(data_.begin() + pos_, data_.begin() + pos_ + count);
        pos_ += count;
        if (offset + count > data_.size()) data_.resize(offset + count);
        std::copy(copy.begin(), copy.end(), data_.begin() + offset);
        return;
    }
    if (offset + count > dst.data_.size()) dst.data_.resize(offset + count);
    std::copy(data_.begin() + pos_, data_.begin() + pos_ + count, dst.data_.begin() + offset);
    pos_ += count;
}

std::vector<std::uint8_t> ByteArray::readBytes(std::size_t count) {
    need(count);
    std::vector<std::uint8_t> out(data_.begin() + pos_, data_.begin() + pos_ + count);
    pos_ += count;
    return out;
}

} // namespace zuvo
