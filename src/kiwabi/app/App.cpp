// SPDX-License-Identifier: GPL-3.0-or-later
#include "kiwabi/app/App.h"

#include "glim/display/GlimObjectContainer.h"

namespace kiwabi {

// Works out the logical screen from the window, and keeps the app's shared statics: the menu, the
// back-key handler and their reset. The width is fixed at 768 units and the height follows the
// window: 1536 x 2304 gives ratio 1.5, height 1152, scale 1.125, offset 64 and density 2. A window
// without area keeps the defaults.
LogicalScreen LogicalScreen::of(int windowWidth, int windowHeight) {
    LogicalScreen s;
    if (windowWidth <= 0 || windowHeight <= 0) return s;
    s.AspectRatio = double(windowHeight) / windowWidth;
    s.Width = 768;
    s.Height = int(s.AspectRatio * 768);
    s.Scale = s.Height / 1024.0;
    s.CenterOffset = (s.Height - 1024) / 2.0;
    s.PixelDensity = windowWidth / 768.0;
    // The reciprocal of Scale, but for the height's truncation: 1.125 gives about 0.889.
    s.BackgroundDensityAdjust = s.PixelDensity * 1024 / windowHeight;
    return s;
}

void App::showMainMenu() {
    if (MainMenuContainer || !CenterStage || !MainMenuFactory) return;
    MainMenuContainer = MainMenuFactory();
    // A factory that returns null leaves the container empty, so the next call tries again.
    if (MainMenuContainer) CenterStage->addChild(MainMenuContainer);
}

bool App::routeBackKey() {
    if (TutorialActive && TutorialActive()) return false;
    if (!BackButtonHandler) return false;
    // The handler may replace itself: call a copy.
    auto handler = BackButtonHandler;
    handler();
    return true;
}

void App::reset() {
    CurrentGame.reset();
    MainMenuContainer.reset();
    CenterStage.reset();
    Background.reset();
    GameStage.reset();
    CollectionIndex = 0;
    CurrentGameName.clear();
    AspectRatio = 0;
    LogicalScreenWidth = 768;
    LogicalScreenHeight = 1024;
    LogicalScreenScale = 1;
    CenterScreenOffset = 0;
    ScreenDPI = 132;
    ScreenSizeFactor = 1;
    DebugScale = 1;
    BackgroundDensityAdjust = 1;
    OS.clear();
    BackButtonHandler = nullptr;
    Version.clear();
    DeveloperConsole = false;
    TutorialActive = nullptr;
    RefreshSettings = nullptr;
    MainMenuFactory = nullptr;
    Notices = nullptr;
}

} // namespace kiwabi
