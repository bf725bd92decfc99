// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// An image that darkens (or shows its pressed face) while pressed and calls a handler on click.
//
//   auto button = std::make_shared<GlimButton>(labelTexture, normal, pressed);
//   button->ClickHandler = [](const std::optional<zuvo::Value>& context) { ... };
//   button->ClickContext = zuvo::Value("memory");   // optional: passed to the handler
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "glim/display/GlimImage.h"
#include "glim/display/GlimObjectContainer.h"
#include "zuvo/Value.h"

namespace glim {

class GlimTexture;

class GlimButton : public GlimObjectContainer {
public:
    // The handler gets the click context when one is set, and no argument (nullopt) otherwise.
    using Handler = std::function<void(const std::optional<zuvo::Value>&)>;

    GlimButton(std::shared_ptr<GlimTexture> label, std::shared_ptr<GlimTexture> normal,
               std::shared_ptr<GlimTexture> down = nullptr, bool smoothing = true);

    std::shared_ptr<GlimImage> ButtonImage;
    std::shared_ptr<GlimImage> LabelImage; // none without a label
    std::shared_ptr<GlimTexture> NormalState;
    std::shared_ptr<GlimTexture> DownState;
    std::uint32_t DownTint = 0x999999;
    Handler ClickHandler;
    std::optional<zuvo::Value> ClickContext;

    void showPressed();
    void showNormal();

private:
    void onDown(platform::Event&);
    void onUp(platform::Event&);
    void onClick(platform::Event&);
};

} // namespace glim
