// SPDX-License-Identifier: GPL-3.0-or-later
#include "kiwabi/tutorial/Tutorial.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "glim/controls/GlimTapTarget.h"
#include "glim/controls/GlimTouchScroller.h"
#include "glim/display/GlimImage.h"
#include "glim/display/GlimStage.h"
#include "glim/events/TouchEvent.h"
#include "glim/texture/GlimTexture.h"
#include "glim/texture/GlimTexturePage.h"
#include "kiwabi/assets/ImageTable.h"
#include "kiwabi/capture/CaptureFlow.h"
#include "kiwabi/editors/CollectionEditor.h"
#include "kiwabi/editors/SettingsEditor.h"
#include "kiwabi/menu/MainMenu.h"
#include "kiwabi/settings/Settings.h"
#include "kiwabi/app/ChildLock.h"
#include "kiwabi/app/App.h"
#include "platform/Files.h"
#include "platform/vector/Group.h"
#include "platform/vector/Shape.h"
#include "platform/vector/SvgSheet.h"
#include "platform/vector/TextField.h"
#include "zuvo/Console.h"
#include "zuvo/Time.h"
#include "zuvo/ZuvoUtil.h"
#include "zuvo/easing/EaseAny.h"
#include "zuvo/strings/Localize.h"

namespace kiwabi {

using zuvo::Console;
using zuvo::EaseAny;
using zuvo::Easers;

// Runs the first-use tutorial as a chain driven by the table below, one row per step. start()
// builds the overlay objects once and calls begin(), which shows a step at once or listens for the
// notice it needs; onNotice() then shows it. A tap on the tap area goes to onFauxClick(), and
// after a delay finishStep() forwards that tap to the real control and begins the next row, or
// ends after the last. All state is static, so delayed work compares the Run number it captured
// with the current one before touching anything. end() and reset() are the ways out, and only
// end() records that the tutorial was shown.
const std::array<Tutorial::Step, 7> Tutorial::STEPS = {{
    {"Tutorial1", 400, "SettingsButton", Screen::Stage, -160, Wait::None},
    {"Tutorial2", 100, "NewCollectionButton", Screen::SettingsEditor, 20, Wait::SettingsReady},
    {"Tutorial3", 400, "AddNewItemButton", Screen::CollectionEditor, 160, Wait::CollectionEditorReady},
    {"Tutorial4", 400, "RecordButton", Screen::CollectionEditor, -160, Wait::NextCollectionEditor},
    // From below, a little to the left: from the right the arrow would lie on the picture just made.
    {"Tutorial5", 400, "BackButton", Screen::CollectionEditor, 196, Wait::RecordingDone},
    {"Tutorial6", 500, nullptr, Screen::Stage, 20, Wait::SettingsReady},
    {"Tutorial7", 500, nullptr, Screen::Stage, 20, Wait::None},
}};

namespace {
// Does nothing for a null object or one without a parent, so callers can use it without checking
// first.
void removeFromStage(const std::shared_ptr<glim::GlimObject>& o) {
    if (o && o->parent()) o->removeFromParent();
}

// Adds o on top of the stage, listed once: moved up when it is there already.
void putOnTop(const std::shared_ptr<glim::GlimObject>& o) {
    removeFromStage(o);
    App::GameStage->addChild(o);
}
} // namespace

void Tutorial::install() {
    MainMenu::StartTutorial = [] { start(); };
    App::TutorialActive = [] { return Active; };
}

// Asked again on each listen() call, so a dispatcher set in Notices counts from the next call on.
platform::EventDispatcher* Tutorial::notices() {
    if (Notices) return Notices;
    return App::Notices;
}

// Every early return comes before Active is set, so a start that fails its checks leaves no state
// behind and a later call can try again.
void Tutorial::start() {
    if (Active || Settings::ShowedTutorial || !App::GameStage) return;
    // An unset microphone hook counts as no microphone, while the camera counts as present when
    // neither hook is set. The tutorial's own HasCamera wins over the settings editor's.
    const bool microphone = MainMenu::HasMicrophone && MainMenu::HasMicrophone();
    bool camera = true;
    if (HasCamera)
        camera = HasCamera();
    else if (SettingsEditor::HasCamera)
        camera = SettingsEditor::HasCamera();
    if (!microphone || !camera || !App::GameStage->findChild("SettingsButton")) return;

    // The bubble's drawing is needed by every step, so it is read before anything else changes.
    // The sheet is kept because makeDialog() takes fresh parts from it for each step.
    auto path = (platform::Files::appFolder() / ImageTable::drawingPath("TutorialText")).string();
    auto sheet = platform::vector::SvgSheet::fromFile(path);
    if (!sheet) {
        Console::error("Couldn't read drawing " + path + ": " + sheet.error());
        return;
    }
    DialogSource = *sheet;

    Active = true;
    // reset() raises this number too, so a callback left over from an earlier run can't match the
    // new one.
    ++Run;
    const double W = App::LogicalScreenWidth, H = App::LogicalScreenHeight;

    auto arrowPath = (platform::Files::appFolder() / ImageTable::drawingPath("TutorialArrow")).string();
    auto arrowSheet = platform::vector::SvgSheet::fromFile(arrowPath);
    std::shared_ptr<platform::vector::Group> arrowPart =
        arrowSheet ? (*arrowSheet)->makePart("TutorialArrow") : nullptr;
    // A missing arrow drawing is only logged: Arrow is still made, with no texture, because the
    // later steps use the object without checking for it.
    if (!arrowPart) Console::error("Couldn't read drawing " + arrowPath);
    // One arrow for every step: it leaves the stage between steps, so the tutorial keeps
    // its texture rather than the image, which would let it go each time.
    ArrowTexture = arrowPart ? glim::GlimTexture::fromDisplayObject(arrowPart) : nullptr;
    Arrow = std::make_shared<glim::GlimImage>(ArrowTexture, true);
    Arrow->ID = "TutorialArrow";
    Arrow->Represents = "tutorial arrow";
    Arrow->interactive = false;

    TapBlocker = std::make_shared<glim::GlimTapTarget>(W, H);
    TapBlocker->ID = "TutorialBlocker";
    TapBlocker->Represents = "tutorial blocker";

    // Has no size yet: show() gives it the bounds of the control, or the whole screen, at each
    // step.
    FauxButton = std::make_shared<glim::GlimTapTarget>(0, 0);
    FauxButton->ID = "TutorialTarget";

    SkipButton = std::make_shared<glim::GlimTapTarget>(SKIP_SIZE, SKIP_SIZE);
    SkipButton->ID = "TutorialSkip";
    SkipButton->Represents = "tutorial skip corner";
    SkipButton->setX(W - SKIP_SIZE);
    SkipButton->setY(H - SKIP_SIZE);
    SkipButton->addEventListener(glim::TouchEvent::CLICK,
                                 platform::Listener(platform::fnKey(&SkipClickedTimes, "skip"), &onSkipClick));

    Console::info("Tutorial started");
    begin(0);
}

// One-based, so 0 can mean that no step is showing. Between a tap and the next step both this and
// waitingStep() return 0.
int Tutorial::shownStep() {
    return Active && Showing ? int(CurrStep) + 1 : 0;
}
int Tutorial::waitingStep() {
    return Active && Waiting ? int(CurrStep) + 1 : 0;
}

std::string Tutorial::textOf(std::size_t index) {
    std::string text = zuvo::L[STEPS[index].Text];
    if (index == 0 && ChildLock::enabled()) text += "\n" + zuvo::L[CHILD_LOCK_LINE];
    return text;
}

// Decides whether a step can show now. SettingsReady and CollectionEditorReady look at the
// editor's present state first, because its notice may have gone out before this call, and a
// notice already sent would never be heard.
void Tutorial::begin(std::size_t index) {
    if (!Active) return;
    CurrStep = index;
    Showing = false;
    Waiting = false;
    const Step& step = STEPS[index];
    bool ready = false;
    switch (step.ShownWhen) {
    case Wait::None:
        ready = true;
        break;
    case Wait::SettingsReady:
        // The settings editor can exist and be ready while hidden below the collection editor, so
        // it must be visible too.
        ready = SettingsEditor::Singleton && SettingsEditor::Singleton->Ready && SettingsEditor::Singleton->visible;
        break;
    case Wait::CollectionEditorReady:
        ready = CollectionEditor::Singleton && CollectionEditor::Singleton->Ready;
        break;
    // These two never show at once. A collection editor is already open when they begin, so a look
    // at its state would pass too early; only a notice arriving from now on counts.
    case Wait::NextCollectionEditor:
    case Wait::RecordingDone:
        break;
    }
    if (ready) {
        show(index);
        return;
    }
    Waiting = true;
    listen(true);
}

// Switches the notice listener on or off. Any earlier registration is removed first, so two calls
// with true never leave it registered twice.
void Tutorial::listen(bool on) {
    auto* target = notices();
    // The same static listener serves for adding and removing, so that removal finds what was
    // added.
    static const platform::Listener fn(platform::fnKey(&Listening, "notice"), &onNotice);
    // Remembers the dispatcher actually used, since notices() may return another one by the time
    // the listener has to be removed.
    static platform::EventDispatcher* listeningOn = nullptr;
    static const char* TYPES[] = {SettingsEditor::SETTINGS_READY, CollectionEditor::COLLECTION_EDITOR_READY,
                                  CaptureFlow::NO_IMAGE_CAPTURED, CollectionEditor::RECORDING_DONE};
    if (Listening && listeningOn)
        for (const char* t : TYPES) listeningOn->removeEventListener(t, fn);
    Listening = false;
    listeningOn = nullptr;
    if (!on || !target) return;
    for (const char* t : TYPES) target->addEventListener(t, fn);
    Listening = true;
    listeningOn = target;
}

// All four notice types arrive here whatever the step, so each is compared with what the current
// step waits for, and the others are ignored while listening goes on.
void Tutorial::onNotice(platform::Event& e) {
    if (!Active || !Waiting) return;
    const Step& step = STEPS[CurrStep];
    const std::string& type = e.type();
    std::size_t next = CurrStep;
    bool go = false;
    switch (step.ShownWhen) {
    case Wait::SettingsReady:
        go = type == SettingsEditor::SETTINGS_READY;
        break;
    case Wait::CollectionEditorReady:
        go = type == CollectionEditor::COLLECTION_EDITOR_READY;
        break;
    case Wait::NextCollectionEditor:
        if (type == CollectionEditor::COLLECTION_EDITOR_READY) {
            go = true;
        } else if (type == CaptureFlow::NO_IMAGE_CAPTURED) {
            go = true;
            // The waiting step has index 3, so this goes back to index 2 and shows it directly.
            // Its tap then leads through finishStep() to begin(3), which waits again.
            next = CurrStep - 1; // no photo: ask for one again
        }
        break;
    case Wait::RecordingDone:
        go = type == CollectionEditor::RECORDING_DONE;
        break;
    case Wait::None:
        break;
    }
    if (!go) return;
    // Listening stops before show(), so notices sent while the step is on the screen can't move
    // the tutorial on.
    listen(false);
    Waiting = false;
    CurrStep = next;
    show(next);
}

// Searches the whole stage when the step's editor doesn't exist. A null result makes show() end
// the tutorial.
std::shared_ptr<glim::GlimObject> Tutorial::findTarget(const Step& step) {
    if (!step.Target) return nullptr;
    // The screen's own control: a hidden settings editor below the collection editor has
    // controls of the same IDs ("BackButton") ahead of it on the stage.
    std::shared_ptr<glim::GlimObjectContainer> in = App::GameStage;
    if (step.In == Screen::SettingsEditor && SettingsEditor::Singleton) in = SettingsEditor::Singleton;
    if (step.In == Screen::CollectionEditor && CollectionEditor::Singleton) in = CollectionEditor::Singleton;
    if (!in) return nullptr;
    // The container itself may be the wanted control, so its own ID is compared before its
    // children are searched.
    if (in->ID == step.Target) return in;
    return in->findChild(step.Target);
}

// Without a drawing it returns an image with no texture rather than null, so show() can place and
// move the result unchecked.
std::shared_ptr<glim::GlimImage> Tutorial::makeDialog(const std::string& text) {
    auto part = DialogSource ? DialogSource->makePart("TutorialText") : nullptr;
    auto field = part ? part->childAs<platform::vector::TextField>("BodyText") : nullptr;
    if (!field) {
        Console::error("The tutorial's dialog has no drawing");
        return std::make_shared<glim::GlimImage>(nullptr);
    }
    // The text must be set before makeBubble(), which measures it to find the bubble's height.
    zuvo::ZuvoUtil::setText(*field, text);
    return glim::GlimImage::fromDisplayObject(makeBubble(field, DialogSource->makePart("TutorialStar")), false);
}

std::shared_ptr<platform::vector::Group> Tutorial::makeBubble(const std::shared_ptr<platform::vector::TextField>& field,
                                                             const std::shared_ptr<platform::vector::Group>& star) {
    using platform::vector::Shape;
    // As tall as the text needs (the field shrinks its text to fit and keeps its box), with the
    // same margin above and below it; the star sits on the corner, clear of the first line.
    const double textHeight = std::min(field->height(), std::max(field->textHeight(), 1.0));
    const double height = std::max(BUBBLE_MIN_HEIGHT, textHeight + 2 * BUBBLE_PADDING);
    auto group = platform::vector::Group::create("TutorialText");
    auto body = Shape::create("Bubble");
    auto& g = body->graphics();
    // The shadow is the same shape, 8 lower, and is drawn before the line style is set, so it has
    // no outline and lies under the white body.
    g.beginFill(0x000000, 0.14);
    g.drawRoundRect(BUBBLE_X, BUBBLE_X + BUBBLE_SHADOW, BUBBLE_WIDTH, height, 2 * BUBBLE_RADIUS);
    g.endFill();
    g.lineStyle(BUBBLE_LINE, BUBBLE_LINE_COLOR);
    g.beginFill(0xFFFFFF);
    g.drawRoundRect(BUBBLE_X, BUBBLE_X, BUBBLE_WIDTH, height, 2 * BUBBLE_RADIUS);
    g.endFill();
    group->addChild(body);
    // With a text 100 high in a bubble of 156 this gives 6 + 28 - 10 = 24.
    field->setY(BUBBLE_X + (height - textHeight) / 2 - TEXT_RAISE);
    field->setHeight(textHeight + 2);
    group->addChild(field);
    if (star) {
        star->setX(STAR_X);
        star->setY(STAR_Y);
        group->addChild(star);
    }
    return group;
}

// Puts a step on the screen, reached from begin() or onNotice(). The control is found and checked
// before any overlay object is placed, because the arrow and the tap area both depend on its
// bounds.
void Tutorial::show(std::size_t index) {
    auto& stage = App::GameStage;
    if (!Active || !stage) return;
    const Step& step = STEPS[index];
    CurrStep = index;
    const double W = App::LogicalScreenWidth, H = App::LogicalScreenHeight;

    if (step.In == Screen::SettingsEditor && SettingsEditor::Singleton && SettingsEditor::Singleton->Scroller) {
        auto& scroller = SettingsEditor::Singleton->Scroller;
        // Scrolls to the end of the list before the control is measured, since the bounds taken
        // below must match where it finally lies.
        scroller->scrollTo(0, scroller->ContentHeight - scroller->ViewHeight);
    }
    std::shared_ptr<glim::GlimObject> target;
    std::optional<glim::Rectangle> area;
    if (step.Target) {
        target = findTarget(step);
        if (target) area = target->getBounds(stage.get());
        if (!target || !area || !target->stage()) {
            Console::warning(std::string("Tutorial ends: step ") + std::to_string(index + 1) + " found no " +
                             step.Target);
            end();
            return;
        }
    }

    // Counted afresh for each step, so taps on the skip corner made before this step don't add to
    // those made during it.
    SkipClickedTimes = 0;
    Showing = true;

    removeFromStage(CurrDialog);
    CurrDialog = makeDialog(textOf(index));
    CurrDialog->ID = "TutorialDialog";
    CurrDialog->Represents = "tutorial step " + std::to_string(index + 1) + " dialog";
    CurrDialog->setX((W - CurrDialog->width()) * 0.5);
    // Slides down from one screen height above its resting place.
    EaseAny::start(CurrDialog, Easers::accelDeccel, SLIDE_TIME)->add("y", step.DialogY - H, step.DialogY);
    putOnTop(CurrDialog);

    if (target) {
        flyArrow(target, step.ArrowAngle);
    } else {
        // A step without a control takes a tap anywhere, and no arrow is flown in.
        area = glim::Rectangle{0, 0, W, H};
    }
    // Held weakly, so the tutorial doesn't keep a control alive if its screen goes before the tap
    // is forwarded.
    CurrTarget = target;

    // The order matters: the blocker covers the real screen, and the tap area must end up above
    // it, or the blocker would take the tap meant for the control.
    putOnTop(TapBlocker);
    putOnTop(SkipButton);

    FauxButton->setDims(area->width, area->height);
    FauxButton->setX(area->x);
    FauxButton->setY(area->y);
    FauxButton->Represents = "tutorial step " + std::to_string(index + 1) + " target";
    FauxButton->addEventListener(glim::TouchEvent::CLICK, fauxListener());
    putOnTop(FauxButton);
    Console::info("Tutorial step " + std::to_string(index + 1));
}

// Places the arrow on a circle round the control's middle, its radius half the average of width
// and height. The angle runs clockwise from straight up: for -160, sin is about -0.34 and cos
// about -0.94, so the arrow sits below and a little to the left. It flies in along that same line
// from a screen height further out.
void Tutorial::flyArrow(const std::shared_ptr<glim::GlimObject>& target, double angle) {
    auto bounds = target->getBounds(App::GameStage.get());
    const double cx = bounds->x + bounds->width / 2, cy = bounds->y + bounds->height / 2;
    const double d = (bounds->width + bounds->height) / 4;
    const double a = angle * std::numbers::pi / 180;
    const double s = std::sin(a), c = std::cos(a);
    const double ax = cx + s * d, ay = cy - c * d;
    const double H = App::LogicalScreenHeight;
    // Ends the bobbing of an earlier step, which would otherwise fight over x and y with the new
    // flight.
    Arrow->clearEasers();
    // onFauxClick() fades the same arrow object to 0, so it has to be made visible again.
    Arrow->alpha = 1;
    Arrow->setX(ax);
    Arrow->setY(ay);
    Arrow->setRotation(angle);
    putOnTop(Arrow);
    // The bobbing starts only when the flight is done, as both change x and y. It moves outward
    // from the resting point: at -160 it goes about 19 down and 7 to the left.
    EaseAny::start(Arrow, Easers::accelDeccel, SLIDE_TIME,
                   [ax, ay, s, c](const std::shared_ptr<zuvo::EaseTarget>& t) {
                       EaseAny::start(t, Easers::sine, BOB_TIME)
                           ->add("y", ay, ay - BOB_DISTANCE * c)
                           .add("x", ax, ax + BOB_DISTANCE * s)
                           .setLoops(0);
                   })
        ->add("y", ay - H * c, ay)
        .add("x", ax + H * s, ax);
}

// One shared listener, so that onFauxClick() removes exactly what show() added.
const platform::Fn<void(platform::Event&)>& Tutorial::fauxListener() {
    static const platform::Fn<void(platform::Event&)> fn(platform::fnKey(&FauxButton, "faux"),
                                                         [](platform::Event& e) { onFauxClick(e); });
    return fn;
}

// First half of a step's end: clears the picture and schedules finishStep(). The listener goes and
// Showing turns false at once, so a second quick tap can't schedule it twice. The blocker stays
// until then and keeps taps off the screen below.
void Tutorial::onFauxClick(platform::Event& e) {
    if (!Active || !Showing) return;
    FauxButton->removeEventListener(glim::TouchEvent::CLICK, fauxListener());
    Showing = false;
    const double H = App::LogicalScreenHeight;
    Arrow->clearEasers();
    if (CurrDialog && CurrDialog->stage()) {
        auto dialog = CurrDialog;
        dialog->clearEasers();
        EaseAny::start(dialog, Easers::accel, SLIDE_TIME, EaseAny::REMOVE)->add("y", dialog->y(), dialog->y() + H);
    }
    CurrDialog.reset();
    if (Arrow->stage()) EaseAny::start(Arrow, Easers::accel, SLIDE_TIME, EaseAny::REMOVE)->add("alpha", 1, 0);
    // The tap is forwarded long after this handler has returned, so a copy is kept instead of a
    // reference to the event.
    auto click = e.clone();
    const unsigned run = Run;
    const std::size_t index = CurrStep;
    // The delay of 0.51 is just over the 0.5 the bubble and arrow take to leave, so they are gone
    // when the control reacts.
    zuvo::Time::callAfter(zuvo::TimeCallback([run, index, click] { finishStep(run, index, click); }), FORWARD_DELAY);
}

void Tutorial::finishStep(unsigned run, std::size_t index, std::shared_ptr<platform::Event> click) {
    if (!Active || run != Run) return; // ended (or started again) meanwhile
    // The blocker and the tap area go before the tap is forwarded, leaving the real screen free to
    // use while the next step waits, for instance to take the photo.
    removeFromStage(TapBlocker);
    removeFromStage(FauxButton);
    if (STEPS[index].Target) {
        // If the control is gone by now the tap is dropped, but the tutorial still goes on to the
        // next step.
        if (auto target = CurrTarget.lock()) {
            auto send = [&] { target->dispatchEvent(*click); };
            if (index == 0)
                ChildLock::runUnlocked(send); // the lock's hold is for the child, not this tap
            else
                send();
        }
    }
    // Checked for null because the forwarded tap runs unknown handlers, and a reset() among them
    // would have dropped the arrow.
    if (Arrow) Arrow->clearEasers();
    if (!Active || run != Run) return; // the tap itself may have ended it
    if (index + 1 < STEPS.size())
        begin(index + 1);
    else
        end();
}

void Tutorial::onSkipClick(platform::Event&) {
    if (!Active) return;
    if (++SkipClickedTimes >= SKIP_TAPS) {
        Console::info("Tutorial skipped");
        end();
    }
}

// Safe to call at any moment, even before start(), since each object is checked first. Easers are
// cleared before an object leaves the stage, so no animation goes on moving it.
void Tutorial::reset() {
    listen(false);
    for (auto o :
         {std::static_pointer_cast<glim::GlimObject>(CurrDialog), std::static_pointer_cast<glim::GlimObject>(Arrow),
          std::static_pointer_cast<glim::GlimObject>(TapBlocker),
          std::static_pointer_cast<glim::GlimObject>(SkipButton),
          std::static_pointer_cast<glim::GlimObject>(FauxButton)}) {
        if (o) o->clearEasers();
        removeFromStage(o);
    }
    CurrDialog.reset();
    Arrow.reset();
    // The texture was made for this run alone, so its page is disposed of here and not left to the
    // images that showed it.
    if (ArrowTexture && ArrowTexture->Page) ArrowTexture->Page->dispose();
    ArrowTexture.reset();
    TapBlocker.reset();
    SkipButton.reset();
    FauxButton.reset();
    DialogSource.reset();
    CurrTarget.reset();
    Showing = Waiting = false;
    SkipClickedTimes = 0;
    CurrStep = 0;
    Active = false;
    // Makes a finishStep() still on its timer return without doing anything, even if a new run has
    // started by then.
    ++Run;
}

// The Active check makes a second call harmless. Once ShowedTutorial is set and saved, start()
// returns at once.
void Tutorial::end() {
    if (!Active) return;
    reset();
    Settings::ShowedTutorial = true;
    Settings::saveConfig();
    Console::info("Tutorial ended");
}

} // namespace kiwabi
