// SPDX-License-Identifier: GPL-3.0-or-later
#include "kiwabi/editors/PreferencesEditor.h"

#include <algorithm>
#include <cmath>

#include "glim/controls/GlimButton.h"
#include "glim/controls/GlimTouchScroller.h"
#include "glim/display/GlimImage.h"
#include "glim/display/GlimStage.h"
#include "glim/texture/GlimTexture.h"
#include "glim/texture/GlimTexturePage.h"
#include "kiwabi/app/ChildLock.h"
#include "kiwabi/assets/Images.h"
#include "kiwabi/assets/Sounds.h"
#include "kiwabi/collections/Collection.h"
#include "kiwabi/collections/CollectionDB.h"
#include "kiwabi/collections/GameItem.h"
#include "kiwabi/editors/EditorPage.h"
#include "kiwabi/app/App.h"
#include "platform/Files.h"
#include "platform/Loop.h"
#include "platform/Window.h"
#include "platform/vector/Shape.h"
#include "zuvo/Console.h"
#include "zuvo/sound/SoundManager.h"
#include "zuvo/strings/Localize.h"

namespace kiwabi {

namespace {
// PALE is the resting face of volume steps and language pills. CHOSEN is the face laid over it
// while a control is lit, and LEVEL colours the bars on the volume steps.
constexpr std::uint32_t PANEL_COLOUR = 0xFFFFFF, PALE = 0xE6EBF2, CHOSEN = 0x9CC7F5, LEVEL = 0x3B4A6B;
constexpr double PANEL_ALPHA = 0.88;
// Five steps of 60 with four gaps of 10 take 340 of the panel's 668; two pills of 300 with their
// gap take 610. Wider sizes or more steps eat into the room left for the row's title.
constexpr double STEP_SIZE = 60, STEP_GAP = 10, PILL_W = 300, PILL_H = 56, PILL_GAP = 10;
constexpr double TEXT_X = 24, ROW_HEIGHT = 80;

// The shape starts at 0,0, so a caller that renders it to a texture passes a rectangle of the same
// w and h.
std::shared_ptr<platform::vector::Shape> roundRect(double w, double h, double corner, std::uint32_t colour) {
    auto shape = platform::vector::Shape::create("Face");
    auto& g = shape->graphics();
    g.beginFill(colour);
    g.drawRoundRect(0, 0, w, h, corner);
    g.endFill();
    return shape;
}

std::shared_ptr<glim::GlimImage> roundImage(double w, double h, double corner, std::uint32_t colour) {
    auto image = glim::GlimImage::fromDisplayObject(roundRect(w, h, corner, colour), true, glim::Rectangle{0, 0, w, h});
    // These images lie on top of buttons as their children, so they stay out of tap handling and
    // leave the tap to the button.
    image->interactive = false;
    return image;
}

std::string percent(int step) {
    // Multiplying before dividing keeps the whole-number result right: step 3 gives 300 / 4 = 75,
    // where 3 / 4 first would give 0.
    return std::to_string(step * 100 / (PreferencesEditor::VOLUME_STEPS - 1));
}
} // namespace

// A control that shows one choice: its look for "chosen" (and, for volume steps, "lit":
// at or below the level), and what it says it stands for, ending in " on" or " off".
struct PreferencesEditor::Choice {
    std::string Base;
    // Asked again on each show(). It reads Settings::Prefs itself, so a control keeps no copy of
    // the choice that could go stale.
    std::function<bool()> Chosen;
    std::function<bool()> Lit; // none: the same as Chosen
    // The objects whose Represents show() rewrites. A switch has two, its on button and its off
    // button; a volume step or language pill has one.
    std::vector<std::shared_ptr<glim::GlimObject>> Targets;
    // OnLook is visible while the control is lit and OffLook while it is not. Steps and pills have
    // no OffLook: hiding the lit face uncovers the pale one of the button.
    std::shared_ptr<glim::GlimObject> OnLook, OffLook;
};

// While a page is open, a second call returns that page as it stands and builds nothing again.
std::shared_ptr<PreferencesEditor> PreferencesEditor::open() {
    if (Singleton) return Singleton;
    auto page = std::make_shared<PreferencesEditor>();
    Singleton = page;
    if (App::GameStage) App::GameStage->addChild(page);
    // This can't move into the constructor: build() takes weak_from_this(), which is empty until a
    // shared_ptr owns the page, and the tap handlers would then find no page.
    page->build();
    return page;
}

// Rounds to the nearest step: 0.6 * 4 = 2.4 shows step 2, 0.65 * 4 = 2.6 shows step 3. Values
// outside 0 to 1 are clamped first, so 1.7 shows step 4. NaN and the infinities, which can't be
// rounded usefully, show the top step.
int PreferencesEditor::stepOf(double volume) {
    if (!std::isfinite(volume)) return VOLUME_STEPS - 1;
    return int(std::lround(std::clamp(volume, 0.0, 1.0) * (VOLUME_STEPS - 1)));
}

PreferencesEditor::PreferencesEditor() {
    ID = "PreferencesEditor";
    Represents = "preferences";
}

// After close() the list is already empty. The loop serves a page that goes without it, such as
// one whose last reference reset() drops.
PreferencesEditor::~PreferencesEditor() {
    for (auto& t : Textures)
        if (t && t->Page) t->Page->dispose();
}

// Notes a texture so that clearContent() or the destructor disposes of its page, and hands the
// same pointer back so that the call can wrap the creation. A null texture passes through
// unrecorded.
std::shared_ptr<glim::GlimTexture> PreferencesEditor::keep(std::shared_ptr<glim::GlimTexture> texture) {
    if (texture) Textures.push_back(texture);
    return texture;
}

// Runs once from open() and again after each change of language, then on a page that
// clearContent() has emptied. Each row method draws at the y it is given and returns the y for the
// next row, so the order of the calls is the order on the page.
void PreferencesEditor::build() {
    // The handlers live in controls that the page itself owns. A strong pointer in them would make
    // a cycle, and the page would never be freed.
    std::weak_ptr<glim::GlimObject> weak = weak_from_this();
    // The list and the back button stay through a rebuild; what follows refills the list's
    // content.
    if (!Scroller) {
        Scroller = EditorPage::addList(*this, "preferences list");
        BackButton = EditorPage::addBackButton(*this, "back to the settings", [weak] {
            if (auto self = std::static_pointer_cast<PreferencesEditor>(weak.lock())) self->close();
        });
    }
    double y = EditorPage::TOP_MARGIN - 64;
    auto title = EditorPage::label(zuvo::L["Preferences"], 40, PANEL_WIDTH - 120, 0xFFFFFF);
    title->Represents = "preferences title";
    // Centred over the panels: a title 300 wide starts at 20 + (668 - 300) / 2 = 204.
    title->setX(PANEL_X + (PANEL_WIDTH - title->width()) / 2);
    title->setY(y);
    Scroller->Content->addChild(title);
    y = EditorPage::TOP_MARGIN;
    // Each control shows the choice as Settings::Prefs holds it (show(), below).
    y = addVolumeRow(y, zuvo::L["PrefEffectsVolume"], "effects", &PreferencesEditor::chooseEffectsVolume);
    y = addVolumeRow(y, zuvo::L["PrefNamesVolume"], "names", &PreferencesEditor::chooseNamesVolume);
    y = addSwitchRow(y, zuvo::L["PrefMute"], "mute", &PreferencesEditor::setMuted);
    y = addLanguageRow(y);
    y = addSwitchRow(y, zuvo::L["PrefFullScreen"], "full screen", &PreferencesEditor::setStartFullScreen);
    y = addSwitchRow(y, zuvo::L["PrefChildLock"], "child lock", &PreferencesEditor::setStartChildLock,
                     zuvo::L["PrefChildLockHint"]);
    // The last row's y already includes the gap of 12 below it, so the content ends 16 under the
    // last panel, less the fraction the cast drops.
    Scroller->ContentHeight = int(y + 4);
    // Must come after the rows: until it runs, the lit faces are all visible, both halves of each
    // switch lie on top of each other, and the choice controls have no Represents.
    show();
}

// Empties the list but leaves the scroller and the back button. The controls come out before their
// texture pages are disposed of, so nothing still on the page draws from a disposed one.
void PreferencesEditor::clearContent() {
    Choices.clear();
    if (Scroller) Scroller->Content->removeChildren();
    for (auto& t : Textures)
        if (t && t->Page) t->Page->dispose();
    // Forgetting them here keeps the destructor, or the next clearing, from disposing of the same
    // pages twice.
    Textures.clear();
}

// A white panel behind a row, `h` high, at y.
static std::shared_ptr<glim::GlimImage> panel(double y, double h) {
    auto image = roundImage(PreferencesEditor::PANEL_WIDTH, h, 28, PANEL_COLOUR);
    image->alpha = PANEL_ALPHA;
    image->setX(PreferencesEditor::PANEL_X);
    image->setY(y);
    return image;
}

// The row is measured from the right: the steps take the width they need and the title gets what
// is left. `choose` is what a tap calls, while `what` selects the setting the steps read, so the
// two must name the same volume.
double PreferencesEditor::addVolumeRow(double y, const std::string& title, const std::string& what,
                                       void (PreferencesEditor::*choose)(int)) {
    auto& content = *Scroller->Content;
    content.addChild(panel(y, ROW_HEIGHT));
    const double stepsWidth = VOLUME_STEPS * STEP_SIZE + (VOLUME_STEPS - 1) * STEP_GAP;
    // 20 + 668 - 24 - 340 = 324, which leaves the title 324 - 20 - 48 = 256 before it has to fit
    // itself in.
    const double stepsX = PANEL_X + PANEL_WIDTH - TEXT_X - stepsWidth;
    auto text = EditorPage::label(title, 28, stepsX - PANEL_X - 2 * TEXT_X);
    text->Represents = "preferences label " + what;
    text->setX(PANEL_X + TEXT_X);
    text->setY(y + (ROW_HEIGHT - text->height()) / 2);
    content.addChild(text);

    // One texture serves the five buttons of the row, so it is made and kept once, outside the
    // loop.
    auto face = keep(glim::GlimTexture::fromDisplayObject(roundRect(STEP_SIZE, STEP_SIZE, 18, PALE),
                                                          glim::Rectangle{0, 0, STEP_SIZE, STEP_SIZE}));
    std::weak_ptr<glim::GlimObject> weak = weak_from_this();
    // Any `what` other than "effects" reads the names volume.
    const bool effects = what == "effects";
    for (int i = 0; i < VOLUME_STEPS; ++i) {
        auto button = std::make_shared<glim::GlimButton>(nullptr, face, nullptr, true);
        button->ID = "VolumeStep";
        button->setX(stepsX + i * (STEP_SIZE + STEP_GAP));
        button->setY(y + (ROW_HEIGHT - STEP_SIZE) / 2);
        auto lit = roundImage(STEP_SIZE, STEP_SIZE, 18, CHOSEN);
        // Added before the bar, so that the bar is drawn above the lit face and not hidden by it.
        button->addChild(lit);
        // A staircase of bars: the silent step has the thinnest.
        const double barH = 6 + i * 10;
        auto bar = roundImage(12, barH, 6, LEVEL);
        bar->setX((STEP_SIZE - 12) / 2);
        // The bars share a bottom edge at 50 of the 60: the first, 6 high, starts at 44 and the
        // last, 46 high, starts at 4.
        bar->setY(STEP_SIZE - 10 - barH);
        button->addChild(bar);
        button->ClickHandler = [weak, choose, i](const std::optional<zuvo::Value>&) {
            if (auto self = std::static_pointer_cast<PreferencesEditor>(weak.lock())) ((*self).*choose)(i);
        };
        content.addChild(button);
        auto choice = std::make_shared<Choice>();
        choice->Base = "preferences " + what + " volume " + percent(i);
        // Compares steps and not volumes, so a stored volume that falls between two steps still
        // marks exactly one of them.
        choice->Chosen = [effects, i] {
            return stepOf(effects ? Settings::Prefs.EffectsVolume : Settings::Prefs.NamesVolume) == i;
        };
        // Lights the steps up to the level, like a meter. At volume 0.5 the level is step 2: steps
        // 0, 1 and 2 are lit, but step 2 alone is chosen and says " on".
        choice->Lit = [effects, i] {
            return stepOf(effects ? Settings::Prefs.EffectsVolume : Settings::Prefs.NamesVolume) >= i;
        };
        choice->Targets = {button};
        choice->OnLook = lit;
        Choices.push_back(choice);
    }
    return y + ROW_HEIGHT + ROW_GAP;
}

// The switch is two buttons in the same place, of which show() leaves one visible; each sets a
// fixed value instead of flipping the present one. A hint makes the panel taller, while the title
// and the switch stay centred in the first ROW_HEIGHT of it.
double PreferencesEditor::addSwitchRow(double y, const std::string& title, const std::string& what,
                                       void (PreferencesEditor::*set)(bool), const std::string& hint) {
    auto& content = *Scroller->Content;
    // The off picture is placed by the size of the on picture too. The fixed size keeps the layout
    // defined when that picture isn't there.
    const double toggleW = Images::ToggleOn ? Images::ToggleOn->Width : 120;
    const double toggleH = Images::ToggleOn ? Images::ToggleOn->Height : 60;
    const double toggleX = PANEL_X + PANEL_WIDTH - TEXT_X - toggleW;
    // The hint one sentence a line, so that it stays large enough to read.
    std::vector<std::shared_ptr<glim::GlimImage>> hintLines;
    double h = ROW_HEIGHT;
    // Cuts after each full stop that a space follows, keeping the stop and skipping the space.
    // "One. Two." finds the stop at 3, gives "One." with end 4, goes on from 5 and gives "Two.".
    // An empty hint makes no lines.
    for (std::size_t from = 0; from < hint.size();) {
        std::size_t end = hint.find(". ", from);
        end = end == std::string::npos ? hint.size() : end + 1;
        auto line = EditorPage::label(hint.substr(from, end - from), 22, PANEL_WIDTH - 2 * TEXT_X,
                                      EditorPage::TEXT_COLOUR, false);
        // The first line starts 10 above the bottom of the plain row. From there h grows with each
        // line: one 25 high takes it from 80 to 107, and the next starts at y + 97.
        line->setY(y + h - 10);
        h += line->height() + 2;
        hintLines.push_back(line);
        from = end + 1;
    }
    if (!hintLines.empty()) h += 6;
    // The panel needs the full height, so the lines are made first, but it has to lie behind them,
    // so they wait in hintLines until it is added.
    content.addChild(panel(y, h));
    auto text = EditorPage::label(title, 28, toggleX - PANEL_X - 2 * TEXT_X);
    text->Represents = "preferences label " + what;
    text->setX(PANEL_X + TEXT_X);
    text->setY(y + (ROW_HEIGHT - text->height()) / 2);
    content.addChild(text);
    for (auto& line : hintLines) {
        line->Represents = "preferences hint " + what;
        line->setX(PANEL_X + TEXT_X);
        content.addChild(line);
    }
    std::weak_ptr<glim::GlimObject> weak = weak_from_this();
    auto choice = std::make_shared<Choice>();
    choice->Base = "preferences " + what;
    // This lambda may capture locals by reference because it is called only inside this method.
    // The handler in it outlives the method and so holds copies.
    auto toggle = [&](const Images::TexturePtr& texture, const char* id, bool to) {
        auto button = std::make_shared<glim::GlimButton>(nullptr, texture, nullptr, false);
        button->ID = id;
        button->setX(toggleX);
        button->setY(y + (ROW_HEIGHT - toggleH) / 2);
        button->ClickHandler = [weak, set, to](const std::optional<zuvo::Value>&) {
            if (auto self = std::static_pointer_cast<PreferencesEditor>(weak.lock())) ((*self).*set)(to);
        };
        content.addChild(button);
        choice->Targets.push_back(button);
        return button;
    };
    // The switch shown on goes off when tapped, and the other way round.
    choice->OnLook = toggle(Images::ToggleOn, "ToggleOn", false);
    choice->OffLook = toggle(Images::ToggleOff, "ToggleOff", true);
    // `what` is matched as text: any name but these two reads the child lock's preference, so a
    // further switch needs a branch of its own here.
    if (what == "mute")
        choice->Chosen = [] { return Settings::Prefs.Muted; };
    else if (what == "full screen")
        choice->Chosen = [] { return Settings::Prefs.StartFullScreen; };
    else
        choice->Chosen = [] { return Settings::Prefs.StartChildLock; };
    Choices.push_back(choice);
    return y + h + ROW_GAP;
}

double PreferencesEditor::addLanguageRow(double y) {
    auto& content = *Scroller->Content;
    // The desktop's choice comes first, then the app's languages in the order Localize::Named
    // holds them.
    std::vector<std::pair<std::string, std::string>> options = {{"", zuvo::L["PrefLanguageDesktop"]}};
    for (const auto& n : zuvo::Localize::Named) options.emplace_back(n.Locale, n.OwnName);
    // Two to a row, rounded up: 6 options give 7 / 2 = 3 rows, 7 give 4. Three rows make a panel
    // of 58 + 3 * 66 + 12 = 268.
    const int rows = int(options.size() + 1) / 2;
    const double top = 58;
    const double h = top + rows * (PILL_H + PILL_GAP) + 12;
    content.addChild(panel(y, h));
    auto text = EditorPage::label(zuvo::L["PrefLanguage"], 28, PANEL_WIDTH - 2 * TEXT_X);
    text->Represents = "preferences label language";
    text->setX(PANEL_X + TEXT_X);
    text->setY(y + (top - text->height()) / 2 + 4);
    content.addChild(text);

    auto face = keep(glim::GlimTexture::fromDisplayObject(roundRect(PILL_W, PILL_H, PILL_H, PALE),
                                                          glim::Rectangle{0, 0, PILL_W, PILL_H}));
    std::weak_ptr<glim::GlimObject> weak = weak_from_this();
    // Centres the pair of columns: 20 + (668 - 600 - 10) / 2 = 49 for the left one, so the right
    // one starts at 359.
    const double left = PANEL_X + (PANEL_WIDTH - 2 * PILL_W - PILL_GAP) / 2;
    for (std::size_t i = 0; i < options.size(); ++i) {
        const auto& [locale, name] = options[i];
        auto button = std::make_shared<glim::GlimButton>(nullptr, face, nullptr, true);
        button->ID = "LanguageChoice";
        button->setX(left + double(i % 2) * (PILL_W + PILL_GAP));
        // The whole-number division picks the row before the cast: option 3 has 3 / 2 = 1, the
        // second row, and 3 % 2 = 1, the right column.
        button->setY(y + top + double(i / 2) * (PILL_H + PILL_GAP));
        auto lit = roundImage(PILL_W, PILL_H, PILL_H, CHOSEN);
        button->addChild(lit);
        auto label = EditorPage::label(name, 26, PILL_W - 32);
        label->setX((PILL_W - label->width()) / 2);
        label->setY((PILL_H - label->height()) / 2);
        button->addChild(label);
        // `options` ends with this method, so the handler and the test below each take a copy of
        // the name.
        const std::string chosen = locale;
        button->ClickHandler = [weak, chosen](const std::optional<zuvo::Value>&) {
            if (auto self = std::static_pointer_cast<PreferencesEditor>(weak.lock())) self->chooseLanguage(chosen);
        };
        content.addChild(button);
        auto choice = std::make_shared<Choice>();
        choice->Base = "preferences language " + (locale.empty() ? std::string("desktop") : locale);
        // An exact match: a stored language that is not among the options leaves every pill off.
        choice->Chosen = [chosen] { return Settings::Prefs.Language == chosen; };
        choice->Targets = {button};
        choice->OnLook = lit;
        Choices.push_back(choice);
    }
    return y + h + ROW_GAP;
}

// Brings the looks and the spoken names of the controls in line with Settings::Prefs. It runs at
// the end of build() and after each save(), so a tap handler never changes a control's look
// itself.
void PreferencesEditor::show() {
    for (const auto& c : Choices) {
        // Called without a test: calling an empty std::function throws, so each row must set
        // Chosen before it adds its choice.
        const bool chosen = c->Chosen();
        const bool lit = c->Lit ? c->Lit() : chosen;
        if (c->OnLook) c->OnLook->visible = lit;
        if (c->OffLook) c->OffLook->visible = !lit;
        for (const auto& t : c->Targets) t->Represents = c->Base + (chosen ? " on" : " off");
    }
}

// The one way from a tap to the store. Callers pass a whole set with one field changed. The order
// matters: show() reads Settings::Prefs, so the store comes before it, and the volumes are set
// before the caller plays its sample.
void PreferencesEditor::save(const Settings::Preferences& prefs) {
    Settings::setPreferences(prefs);
    Sounds::setVolumes(prefs.EffectsVolume, prefs.NamesVolume, prefs.Muted);
    show();
}

void PreferencesEditor::chooseEffectsVolume(int step) {
    auto p = Settings::Prefs;
    // Step 3 becomes 3 / 4.0 = 0.75, which stepOf() turns back into 3. The cast comes before the
    // division; in whole numbers each step below the top would give 0.
    p.EffectsVolume = double(std::clamp(step, 0, VOLUME_STEPS - 1)) / (VOLUME_STEPS - 1);
    save(p);
    Sounds::play(Sounds::Click); // heard at the volume just chosen
}

void PreferencesEditor::chooseNamesVolume(int step) {
    auto p = Settings::Prefs;
    p.NamesVolume = double(std::clamp(step, 0, VOLUME_STEPS - 1)) / (VOLUME_STEPS - 1);
    save(p);
    // A name the games would say, heard at the volume just chosen.
    if (!SampleName) SampleName = sampleName();
    // Silent when there is no name to play. A null result isn't remembered, so the next tap
    // searches again, while a name once found is reused for as long as the page lives.
    if (SampleName) Sounds::play(SampleName);
}

// Looks no further than the first item of the first collection in CollectionDB::Collections. It
// takes the item's recording if there is one, then the user's sound file, then the built-in one.
std::shared_ptr<platform::audio::Sound> PreferencesEditor::sampleName() {
    if (CollectionDB::Collections.empty()) return nullptr;
    const auto& collection = CollectionDB::Collections.front();
    if (!collection || collection->Items.empty() || !collection->Items.front()) return nullptr;
    const auto& item = collection->Items.front();
    if (item->Recording) return item->Recording;
    auto file = item->userSoundFile();
    // A user file that is named but not on the disk counts as none, so the built-in sound still
    // gets its turn.
    if (file.empty() || !platform::Files::isFile(file)) file = item->builtinSoundFile();
    if (file.empty() || !platform::Files::isFile(file)) return nullptr;
    auto sound = zuvo::SoundManager::loadFile(file.string(), item->ID);
    return sound ? *sound : nullptr;
}

void PreferencesEditor::setMuted(bool muted) {
    auto p = Settings::Prefs;
    // Mute is kept beside the volumes and doesn't set them to zero, so unmuting returns to the
    // same levels.
    p.Muted = muted;
    save(p);
}

void PreferencesEditor::chooseLanguage(const std::string& locale) {
    if (!Settings::isLanguageName(locale)) return;
    auto p = Settings::Prefs;
    // Has to be read before the line below overwrites the old value.
    const bool changed = p.Language != locale;
    p.Language = locale;
    save(p);
    Sounds::play(Sounds::Click);
    // Tapping the language already in use saves and clicks, but needs no redrawing.
    if (!changed) return;
    // Stays true for the life of the page, even if the first language is chosen again. close()
    // hands it to Closed, which tells the settings screen to redo its texts.
    LanguageChanged = true;
    if (App::UseLanguage) App::UseLanguage(locale);
    // Every text of the page is drawn again in the new language, once the tap that chose it
    // has finished with the button it went to.
    std::weak_ptr<glim::GlimObject> weak = weak_from_this();
    // Clearing the page right here would take down the button whose handler is still running. The
    // task holds the page weakly, so waiting in the loop doesn't keep it alive.
    platform::Loop::main().post([weak] {
        auto self = std::static_pointer_cast<PreferencesEditor>(weak.lock());
        // The page may have closed before the task ran, and something may still hold it, so a live
        // pointer alone is not enough.
        if (!self || self->IsClosed) return;
        // build() adds to what is there; without the clearing, the page would have each row and
        // each choice twice. Two quick changes of language queue two rebuilds, and each starts
        // empty.
        self->clearContent();
        self->build();
    });
}

void PreferencesEditor::setStartFullScreen(bool on) {
    auto p = Settings::Prefs;
    p.StartFullScreen = on;
    save(p);
    // The child lock keeps the screen it has.
    if (ChildLock::enabled()) return;
    // The hook, when set, replaces the direct call to the window; the two are never both used.
    if (SetFullScreen) {
        SetFullScreen(on);
    } else if (App::GameStage && App::GameStage->MainStage && !App::GameStage->MainStage->headless()) {
        App::GameStage->MainStage->setFullscreen(on); // the app's window
    }
}

void PreferencesEditor::setStartChildLock(bool on) {
    auto p = Settings::Prefs;
    p.StartChildLock = on;
    save(p);
    // Switching on is only a matter of the store, and switching off needs more only while a lock
    // is on.
    if (on || !ChildLock::enabled()) return;
    if (EndChildLock)
        EndChildLock();
    else
        ChildLock::disable();
    zuvo::Console::info("Child lock ended by a parent");
}

// Takes the page off the stage, frees its pictures and tells the opener. The flag goes up first,
// so a second tap or the back key during this does nothing.
void PreferencesEditor::close() {
    if (IsClosed) return;
    IsClosed = true;
    // The stage and Singleton may hold the last references, and both let go below. This one keeps
    // the members usable until Closed has returned. The name hides the keep() method inside this
    // function.
    auto keep = std::static_pointer_cast<PreferencesEditor>(shared_from_this());
    Sounds::play(Sounds::Click);
    removeFromParent();
    if (Singleton == keep) Singleton.reset();
    clearContent();
    // Must stay before the call to Closed: the settings screen's callback puts its own back key
    // handler in through unhide(), and clearing afterwards would wipe that out.
    App::BackButtonHandler = nullptr;
    if (Closed) Closed(LanguageChanged);
}

} // namespace kiwabi
