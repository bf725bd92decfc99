// SPDX-License-Identifier: GPL-3.0-or-later
// FVG pictures and FVL picture libraries. The same bytes are read as a picture and, from
// the start again, as a library. What reads is written, and what was written reads again
// and writes the same bytes: from the first writing on, a picture is a fixed point.
#include <cstdint>
#include <vector>

#include "FuzzSupport.h"
#include "zuvo/ByteArray.h"
#include "zuvo/graphic/ImageDataFVG.h"

using zuvo::ByteArray;
using zuvo::ImageData;
using zuvo::ImageDataFVG;

namespace {
std::vector<std::uint8_t> bytesOf(const ByteArray& b) {
    return std::vector<std::uint8_t>(b.data(), b.data() + b.length());
}
} // namespace

// Every refused file logs an error, and an error captures the caller's stack first: with
// the log thrown away that capture is all the time a run spends on most inputs. Here no
// stack can be captured, so errors are written without one.
extern "C" int backtrace(void**, int) {
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ByteArray b(data, size);
    auto picture = ImageDataFVG::read(b);
    fuzz::check(bool(picture));
    b.setPosition(0);
    auto library = ImageDataFVG::readLibrary(b);

    b.setPosition(0);
    auto first = ImageData::create();
    if (ImageDataFVG::readTo(b, *first)) {
        // read() and readTo() are one reader
        fuzz::check(bytesOf(ImageDataFVG::write(*picture)) == bytesOf(ImageDataFVG::write(*first)));
        ByteArray written = ImageDataFVG::write(*first);
        written.setPosition(0);
        auto second = ImageData::create();
        fuzz::check(ImageDataFVG::readTo(written, *second));
        fuzz::check(written.bytesAvailable() == 0);
        fuzz::check(bytesOf(ImageDataFVG::write(*second)) == bytesOf(written));
    }

    if (!library.empty()) {
        ByteArray written = ImageDataFVG::writeLibrary(library);
        written.setPosition(0);
        auto again = ImageDataFVG::readLibrary(written);
        fuzz::check(again.size() == library.size());
        fuzz::check(bytesOf(ImageDataFVG::writeLibrary(again)) == bytesOf(written));
    }
    return 0;
}
