#pragma once
// A plain message for the parent, over everything: a panel with the text and an OK button,
// the whole screen blocked below it. OK plays the click, takes the message away and calls
// back. Like the confirmation dialog it leaves the back key to whoever holds it.
//
//   MessageDialog::show(zuvo::L["NoSpaceForPicture"]);
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "glim/display/GlimObjectContainer.h"
#include "platform/Result.h"

namespace glim {
class GlimButton;
class GlimImage;
class GlimTapTarget;
} // namespace glim

namespace kiwabi {

class MessageDialog : public glim::GlimObjectContainer {
public:
    using Done = std::function<void()>;

    static constexpr double PANEL_WIDTH = 520, PANEL_HEIGHT = 280;
    static constexpr double TEXT_WIDTH = 460, TEXT_SIZE = 34;

    // Makes a message and adds it on top of Kiwabi::GameStage.
    static std::shared_ptr<MessageDialog> show(const std::string& text, Done onDone = nullptr);
    // Tells the parent that something was not saved: the text of noSpaceKey when the disk
    // (or the user's quota) is full, of otherKey for any other reason.
    static std::shared_ptr<MessageDialog> showFailure(const platform::Status& failure, const std::string& noSpaceKey,
                                                      const std::string& otherKey, Done onDone = nullptr);

    MessageDialog(std::string text, Done onDone);

    std::string Text;
    Done OnDone;
    std::shared_ptr<glim::GlimTapTarget> Blocker;
    std::shared_ptr<glim::GlimObjectContainer> Panel;
    std::vector<std::shared_ptr<glim::GlimImage>> Lines;
    std::shared_ptr<glim::GlimButton> OKButton;

private:
    void build();
    void dismiss();
    bool Dismissed = false;
};

} // namespace kiwabi
