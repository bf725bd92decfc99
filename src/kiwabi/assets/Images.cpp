// SPDX-License-Identifier: GPL-3.0-or-later
#include "kiwabi/assets/Images.h"

#include "glim/texture/GlimTexture.h"
#include "glim/texture/GlimTexturePage.h"
#include "kiwabi/app/App.h"
#include "platform/Files.h"
#include "platform/vector/Group.h"
#include "platform/vector/SvgPicture.h"
#include "platform/vector/SvgSheet.h"
#include "platform/vector/TextField.h"
#include "zuvo/Console.h"
#include "zuvo/ZuvoUtil.h"
#include "zuvo/strings/Localize.h"

namespace kiwabi {

namespace {

Images::TexturePtr* member(std::string_view name) {
    static const std::pair<std::string_view, Images::TexturePtr*> members[] = {
        {"Background", &Images::Background},
        {"Title", &Images::Title},
        {"ContinueButton", &Images::ContinueButton},
        {"BackButton", &Images::BackButton},
        {"SettingsButton", &Images::SettingsButton},
        {"PlayIcon", &Images::PlayIcon},
        {"RecordIcon", &Images::RecordIcon},
        {"StopIcon", &Images::StopIcon},
        {"ClearButton", &Images::ClearButton},
        {"PlusButton", &Images::PlusButton},
        {"MicButtonsBackground", &Images::MicButtonsBackground},
        {"Card", &Images::Card},
        {"CardBack", &Images::CardBack},
        {"Ribbon", &Images::Ribbon},
        {"Dot", &Images::Dot},
        {"NextDot", &Images::NextDot},
        {"Panel", &Images::Panel},
        {"Star", &Images::Star},
        {"Sparkle", &Images::Sparkle},
        {"Confetti", &Images::Confetti},
        {"SpinnerBG", &Images::SpinnerBG},
        {"Spinner", &Images::Spinner},
        {"ToggleOn", &Images::ToggleOn},
        {"ToggleOff", &Images::ToggleOff},
        {"ConfirmDialog", &Images::ConfirmDialog},
        {"ConfirmButton", &Images::ConfirmButton},
        {"CancelButton", &Images::CancelButton},
        {"RetryButton", &Images::RetryButton},
        {"DeleteButton", &Images::DeleteButton},
        {"Dim", &Images::Dim},
    };
    for (const auto& [n, m] : members)
        if (n == name) return m;
    return nullptr;
}

std::string appPath(const std::string& relative) { return (platform::Files::appFolder() / relative).string(); }

} // namespace

std::shared_ptr<platform::vector::Group> Images::drawSheet(int sheet) {
    if (sheet < 1 || sheet > ImageTable::SHEETS) return nullptr;
    auto& kept = Sheets[sheet - 1];
    std::shared_ptr<platform::vector::SvgSheet> source = kept;
    if (!source) { // read again: the pixels are needed anew (a lost context, new strings)
        const auto path = appPath(ImageTable::sheetPath(sheet));
        auto loaded = platform::vector::SvgSheet::fromFile(path);
        if (!loaded) {
            zuvo::Console::error("Error loading sheet: " + path + ": " + loaded.error());
            return nullptr;
        }
        source = *loaded;
    }
    auto drawn = source->makeSheet();
    ImageTable::localize(
        sheet, *drawn, [](std::string_view key) { return zuvo::L[std::string(key)]; },
        [](platform::vector::TextField& field, const std::string& text) { zuvo::ZuvoUtil::setText(field, text); });
    // Once its page is laid out, the parsed document is needed only until this drawing is
    // rasterised (the drawing holds it): then it is freed.
    if (Pages[sheet - 1]) kept.reset();
    return drawn;
}

void Images::init() { init(App::BackgroundDensityAdjust); }

void Images::reset() {
    for (auto& p : Pages) p = nullptr;
    TitlePage = nullptr;
    for (auto& s : Sheets) s = nullptr;
    Background = nullptr;
    for (const auto& e : ImageTable::entries()) *member(e.Member) = nullptr;
}

void Images::init(double backgroundDensityAdjust) {
    reset();

    // The atlas pages; a factory source draws the sheet anew (localized) whenever pixels are needed.
    for (int s = 1; s <= ImageTable::SHEETS; ++s) {
        const auto path = appPath(ImageTable::sheetPath(s));
        auto sheet = platform::vector::SvgSheet::fromFile(path);
        if (!sheet) {
            zuvo::Console::error("Error loading sheet: " + path + ": " + sheet.error());
            continue;
        }
        Sheets[s - 1] = *sheet;
        Pages[s - 1] = glim::GlimTexturePage::fromDisplayObject(
            glim::TextureFactory([s] { return glim::TextureSource(drawSheet(s)); }));
        // Screens use the sheets by turns: a page none shows lets its pixels go.
        if (Pages[s - 1]) Pages[s - 1]->ReleaseWhenUnused = true;
    }

    // The title alone, from its sheet drawn without the other parts, each part where it lies
    // on the sheet's page: the same pixels on a page fitted to them.
    for (const auto& e : ImageTable::entries()) {
        if (e.Member != "Title" || !Pages[e.Sheet - 1]) continue;
        const int sheet = e.Sheet;
        const std::string part(e.Part);
        TitlePage = glim::GlimTexturePage::fromDisplayObject(glim::TextureFactory([sheet, part] {
            auto drawn = drawSheet(sheet);
            if (drawn)
                for (int i = drawn->numChildren(); i-- > 0;)
                    if (drawn->getChildAt(i)->name() != part) drawn->removeChildAt(i);
            return glim::TextureSource(drawn);
        }));
        if (TitlePage) {
            // Room for the unit of margin the atlas leaves round each part.
            TitlePage->SourceBounds.width += 2;
            TitlePage->SourceBounds.height += 2;
            TitlePage->fitToPixels();
            TitlePage->ReleaseWhenUnused = true;
        }
    }
    // The background, opaque, as tall as the screen.
    const auto scale = ImageTable::backgroundScale(backgroundDensityAdjust);
    auto background = platform::vector::SvgPicture::load(appPath(ImageTable::drawingPath("background")));
    Background = glim::GlimTexture::fromAnything(
        glim::TextureSource(background),
        glim::Rectangle{0, 0, ImageTable::BACKGROUND_WIDTH, ImageTable::BACKGROUND_HEIGHT}, false, scale.PixelDensity);
    // It fills the screen: a power-of-two texture would be a third larger for nothing.
    if (Background) Background->Page->fitToPixels();

    // The members, by part name.
    for (const auto& e : ImageTable::entries()) {
        auto& page = Pages[e.Sheet - 1];
        *member(e.Member) = page ? page->find(std::string(e.Part)) : nullptr;
        if (e.Member == "Title" && TitlePage) Title = TitlePage->find(std::string(e.Part));
        if (page && !*member(e.Member)) zuvo::Console::error("Missing built-in picture: " + std::string(e.Part));
    }

    // The built-in items' drawings.
    BuiltinCollections = ItemPictureTable::builtinCollections();
}

// Null stands for both an unknown name and a member that is empty, either before init or because
// its picture was not found.
Images::TexturePtr Images::byName(std::string_view name) {
    auto* m = member(name);
    return m ? *m : nullptr;
}

} // namespace kiwabi
