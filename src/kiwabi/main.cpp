// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop entry point: reads the command line, opens the window (or a headless one),
// the sound output and the app, then runs the loop or the automation script.
#include <SDL.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "kiwabi/automation/Automation.h"
#include "kiwabi/editors/PreferencesEditor.h"
#include "kiwabi/collections/CollectionArchive.h"
#include "kiwabi/editors/CollectionSharing.h"
#include "kiwabi/menu/MainMenu.h"
#include "kiwabi/settings/Settings.h"
#include "kiwabi/app/ChildLock.h"
#include "kiwabi/shell/AutomationHooks.h"
#include "kiwabi/shell/DesktopOptions.h"
#include "kiwabi/shell/Kiwabi.h"
#include "platform/DisplayLoss.h"
#include "platform/Clock.h"
#include "platform/Files.h"
#include "platform/Loop.h"
#include "platform/Random.h"
#include "platform/Window.h"
#include "platform/audio/Microphone.h"
#include "platform/audio/Resampler.h"
#include "platform/audio/SoundOutput.h"
#include "platform/audio/WavFile.h"
#include "platform/camera/Camera.h"
#include "platform/camera/PhotoFolder.h"
#include "platform/vector/Fonts.h"
#include "zuvo/sound/MicCapture.h"

namespace {
// Why no window can be shown, or "" when one can. Without a display SDL falls back to a video
// driver that shows nothing, and the app would run unseen; a driver named in SDL_VIDEODRIVER
// is taken as it is.
std::string displayProblem() {
    if (const char* chosen = std::getenv("SDL_VIDEODRIVER"); chosen && *chosen) return {};
    auto named = [](const char* var) {
        const char* v = std::getenv(var);
        return v && *v ? std::string(var) + "=" + v : std::string();
    };
    std::string x11 = named("DISPLAY"), wayland = named("WAYLAND_DISPLAY");
    std::string where = x11.empty() ? wayland : wayland.empty() ? x11 : x11 + ", " + wayland;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
        const char* driver = SDL_GetCurrentVideoDriver();
        std::string d = driver ? driver : "";
        if (d != "offscreen" && d != "dummy") return {};
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    if (where.empty())
        return "no display to show the window on: neither DISPLAY nor WAYLAND_DISPLAY is set "
               "(start kiwabi from a desktop session; --headless runs it without a window)";
    return "the display does not answer (" + where + ")";
}

// A 3:4 portrait window as large as the display's usable area allows (768 x 1024 when the
// display cannot be asked). The app is laid out at that size and drawn at it, sharp on a
// large screen; any later size the window takes shows it scaled.
void defaultWindowSize(int& width, int& height) {
    width = 768;
    height = 1024;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return;
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0 || usable.w <= 0 || usable.h <= 0) return;
    // Leave room for the window's title bar.
    int h = usable.h - 48;
    int w = h * 3 / 4;
    if (w > usable.w) {
        w = usable.w;
        h = w * 4 / 3;
    }
    if (w >= 240 && h >= 320) {
        width = w;
        height = h;
    }
}

// Full screen: the window is made as large as the screen, so that it covers the screen and
// knows its true size even where no window manager carries out the full-screen request.
void fullScreenSize(int& width, int& height) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return;
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) != 0 || mode.w <= 0 || mode.h <= 0) return;
    width = mode.w;
    height = mode.h;
}
} // namespace

int main(int argc, char** argv) {
    // Past a file-size limit a write fails (EFBIG) and is reported like a full disk; the
    // default action would end the app in the middle of it.
    signal(SIGXFSZ, SIG_IGN);
    std::vector<std::string> args(argv + 1, argv + argc);
    auto options = kiwabi::DesktopOptions::parse(args);
    if (options.version) {
        std::cout << "kiwabi " << KIWABI_VERSION << "\n";
        return 0;
    }
    if (options.help) {
        std::cout << kiwabi::DesktopOptions::usage();
        return 0;
    }
    if (!options.error.empty()) {
        std::cerr << "kiwabi: " << options.error << "\n" << "Run kiwabi --help to see the options.\n";
        return 2;
    }

    // The art's font names resolve through the app's own font configuration. Named before
    // fontconfig first starts, it is the one every text is laid out with.
    platform::vector::Fonts::useConfigurationFromStart(platform::Files::appFolder() / "assets" / "fonts" /
                                                       "fonts.conf");

    // Writing a collection as a file needs no window, no display and no sound.
    if (!options.exportCollection.empty()) {
        if (!options.dataDir.empty()) platform::Files::setStorageFolder(std::filesystem::absolute(options.dataDir));
        return kiwabi::CollectionSharing::exportFromCommandLine(options.exportCollection,
                                                                 std::filesystem::absolute(options.exportFile));
    }

    if (!options.headless) {
        std::string problem = displayProblem();
        if (!problem.empty()) {
            std::cerr << "kiwabi: " << problem << "\n";
            return 1;
        }
    }

    auto& loop = platform::Loop::main();
    if (options.headless) {
        loop.setHeadless(true);
        // The manual clock starts from the same reading every run (not from however long the
        // process took to get here), so what is seeded from it, such as unseeded particle
        // effects, repeats too.
        platform::Clock::setTime(0);
    }
    if (options.seed) platform::setRandomSeed(*options.seed);
    if (!options.dataDir.empty()) {
        auto status = platform::Files::createDirectory(options.dataDir);
        if (!status.ok()) {
            std::cerr << "kiwabi: " << status.error() << "\n";
            return 1;
        }
        platform::Files::setStorageFolder(std::filesystem::absolute(options.dataDir));
    }
    if (!options.exportDir.empty()) kiwabi::CollectionArchive::ExportFolder = std::filesystem::absolute(options.exportDir);
    for (const auto& file : options.files)
        kiwabi::CollectionSharing::CommandLineFiles.push_back(std::filesystem::absolute(file));

    // The parents' preferences on how the app starts: full screen, the child lock. A window
    // size named on the command line outranks the full-screen preference.
    kiwabi::Settings::loadPreferences();
    const auto& prefs = kiwabi::Settings::Prefs;
    const bool childLock = options.childLock || prefs.StartChildLock;
    platform::WindowOptions wo;
    wo.headless = options.headless;
    wo.fullscreen = options.fullscreen || (!options.headless && prefs.StartFullScreen && options.windowWidth <= 0) ||
                    (childLock && !options.headless);
    // The logical screen is fixed at start-up: any size the window takes later (maximized,
    // full screen from the window menu, tiled) shows the app scaled to fit, with bars.
    wo.resizable = true;
    wo.scaleToFit = true;
    // A landscape screen shows the app centred, as tall as the screen, with bars beside it.
    wo.portraitApp = true;
    if (options.windowWidth > 0) {
        wo.width = options.windowWidth;
        wo.height = options.windowHeight;
    } else if (!options.headless) {
        defaultWindowSize(wo.width, wo.height);
        if (wo.fullscreen) fullScreenSize(wo.width, wo.height);
    }
    auto window = platform::Window::create(wo);
    if (!window) {
        std::cerr << "kiwabi: " << window.error() << "\n";
        return 1;
    }
    if (!options.headless) {
        auto icon = (*window)->setIcon((platform::Files::appFolder() / "assets" / "art" / "icon.svg").string());
        if (!icon.ok()) std::cerr << "kiwabi: no window icon: " << icon.error() << "\n";
    }

    if (childLock) {
        kiwabi::ChildLock::enable();
        // The window takes the whole keyboard, so the desktop's own shortcuts (switching
        // windows, the system menu) do not reach past the lock either.
        if (!options.headless) SDL_SetWindowKeyboardGrab((*window)->sdlWindow(), SDL_TRUE);
    }
    // A parent who switches the child lock off in the preferences ends it now, and the
    // keyboard is the desktop's again.
    kiwabi::PreferencesEditor::EndChildLock = [weak = std::weak_ptr<platform::Window>(*window)] {
        kiwabi::ChildLock::disable();
        if (auto w = weak.lock(); w && !w->headless()) SDL_SetWindowKeyboardGrab(w->sdlWindow(), SDL_FALSE);
    };
    // The microphone: the machine's own in a window; headless, a stand-in with --mic (hearing
    // --mic-file over and over, or silence) and none without. --mic-file is heard in a window too.
    if (!options.micFile.empty()) {
        auto loaded = platform::audio::WavFile::load(options.micFile);
        if (!loaded) {
            std::cerr << "kiwabi: cannot read --mic-file " << options.micFile << ": " << loaded.error() << "\n";
            return 2;
        }
        const platform::audio::WavFile& wav = *loaded;
        std::vector<float> mono(wav.frames());
        for (std::size_t i = 0; i < mono.size(); ++i) {
            float sum = 0;
            for (int c = 0; c < wav.Channels; ++c) sum += wav.Samples[i * wav.Channels + c];
            mono[i] = sum / float(wav.Channels);
        }
        if (wav.SampleRate != 44100) mono = platform::audio::Resampler::resample(mono, 1, wav.SampleRate, 44100);
        platform::audio::Microphone::useStandIn(std::move(mono));
    } else if (options.headless) {
        if (options.mic)
            platform::audio::Microphone::useStandIn({});
        else
            platform::audio::Microphone::useNone();
    }

    platform::DisplayLoss::endCleanlyWhenLost();
    // What the sound server shows for the app's sound: its name, its kind and its icon (the
    // icon through libpulse's own property variable, which a user's setting outranks).
    SDL_SetHint(SDL_HINT_APP_NAME, "Kiwabi");
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "Kiwabi");
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_STREAM_NAME, "Kiwabi");
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_STREAM_ROLE, "game");
    setenv("PULSE_PROP", "application.icon_name=kiwabi", 0);
    platform::audio::SoundOutput::openBest(options.headless, loop);

    kiwabi::Settings::setConfigUrl(options.configServer());
    // Cameras: the stand-ins given, else the machine's own; a headless run never depends on
    // the machine's.
    platform::camera::Camera::setPipelines(options.cameraPipelines);
    platform::camera::Camera::useDevices(!options.headless);
    if (!options.photosDir.empty())
        platform::camera::PhotoFolder::setFolder(std::filesystem::absolute(options.photosDir));

    // The desktop app is a local install: its host domain names the app itself, so the
    // start-up reads "localParams.cfg" next to it.
    zuvo::AppBase::HostDomain = "app#kiwabi";

    std::error_code ec;
    loop.setInvocation(args, std::filesystem::current_path(ec).string());
    // The parents' screens need a microphone: the machine's own, or the headless one of --mic.
    kiwabi::MainMenu::HasMicrophone = options.microphoneCheck();
    // A desktop always has photos to make collections from, microphone or not.
    kiwabi::MainMenu::SettingsWithoutMicrophone = true;
    kiwabi::Kiwabi::DeveloperConsole = options.console;

    int code = 0;
    {
        kiwabi::Kiwabi app(*window);
        if (options.automation) {
            kiwabi::installAutomationHooks();
            kiwabi::Automation automation;
            code = automation.run(std::cin, std::cout);
        } else if (options.headless) {
            while (!loop.quitting()) loop.stepFrames(1);
            code = loop.exitCode();
        } else {
            code = loop.run();
        }
    }
    kiwabi::PreferencesEditor::EndChildLock = nullptr;
    // The microphone goes before the loop it listens to.
    zuvo::MicCapture::cleanup();
    platform::audio::SoundOutput::close();
    return code;
}
