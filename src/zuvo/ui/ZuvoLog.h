// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A scrolling log of coloured lines: a panel, a multi-line text and a vertical scroll bar.
// New lines scroll it to the end unless the user holds the scroll bar's thumb.
#include <deque>
#include <memory>

#include "zuvo/ui/ZuvoPanel.h"
#include "zuvo/ui/ZuvoScrollbar.h"
#include "zuvo/ui/ZuvoStaticText.h"

namespace zuvo {

class ZuvoLog : public ZuvoPanel {
public:
    // The oldest lines go once the log holds this many, so a long run stays quick to draw.
    static inline std::size_t MaxItems = 1000;

    ZuvoLog(double width, double height, const Value& style = "log");
    void addItem(const std::string& text, uint32_t color = 0xFFFFFFFF);
    void clear();
    void resize(double width, double height);
    void redraw() override;

    bool Pinned = false;
    std::shared_ptr<ZuvoStaticText> Text;
    std::shared_ptr<ZuvoScrollbar> Scrollbar;
    double VisibleWidth = 0;

private:
    void onScrolled(platform::Event&);
    void textScrolled();
    std::deque<int> ItemLengths; // characters of each entry, its newline included
    bool Syncing = false;
};

} // namespace zuvo
