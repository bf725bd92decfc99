// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The parents' preferences, reached from the settings screen: how loud the sound effects and
// the spoken names play (five steps each, from silent to full), mute, the language of the
// texts (the desktop's, or one of the app's languages by its own name), and how the app
// starts: in full screen, with the child lock. Every choice is kept in the settings store at
// once and holds after a restart.
//
// Volumes and mute apply to the next sound (a click, or a spoken name, is heard at the volume
// just chosen); a language at once, every text and picture with
// words redrawn; full screen at once (except under the child lock, which keeps the screen).
// Switching the child lock off also ends the lock that is on now, so a parent who held the
// settings button open is not kept in it; switching it on locks from the next start.
//
// The page lies on the game stage at its top-left, over the hidden settings screen, which
// shows again when the page closes (back button, back key).
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "glim/display/GlimObjectContainer.h"
#include "kiwabi/settings/Settings.h"

namespace glim {
class GlimButton;
class GlimImage;
class GlimTexture;
class GlimTouchScroller;
} // namespace glim

namespace platform::audio {
class Sound;
}

namespace kiwabi {

class PreferencesEditor : public glim::GlimObjectContainer {
public:
    static constexpr int VOLUME_STEPS = 5; // 0, 25, 50, 75 and 100 %
    static constexpr double PANEL_X = 20, PANEL_WIDTH = 668, ROW_GAP = 12;

    static inline std::shared_ptr<PreferencesEditor> Singleton;
    // Called when the page closes (the settings screen shows itself again); none: nothing.
    static inline std::function<void(bool languageChanged)> Closed;
    // Ends the child lock that is on now (the app also gives the keyboard back); none:
    // ChildLock::disable.
    static inline std::function<void()> EndChildLock;
    // Puts the window in or out of full screen; none: the app's window, unless headless.
    static inline std::function<void(bool)> SetFullScreen;
    static void reset() {
        Singleton.reset();
        Closed = nullptr;
        EndChildLock = nullptr;
        SetFullScreen = nullptr;
    }

    // Makes the page (unless one is open) and adds it to the game stage.
    static std::shared_ptr<PreferencesEditor> open();
    // The step a volume shows: the nearest of the five.
    static int stepOf(double volume);

    // Closes the page. The back button and the back key.
    void close();

    // What a tap on each control does (the controls call these).
    void chooseEffectsVolume(int step);
    void chooseNamesVolume(int step);
    void setMuted(bool muted);
    void chooseLanguage(const std::string& locale);
    void setStartFullScreen(bool on);
    void setStartChildLock(bool on);

    std::shared_ptr<glim::GlimTouchScroller> Scroller;
    std::shared_ptr<glim::GlimButton> BackButton;

    PreferencesEditor();
    ~PreferencesEditor() override;

private:
    struct Choice;
    void build();
    void clearContent();
    void show();
    void save(const Settings::Preferences& prefs);
    double addVolumeRow(double y, const std::string& title, const std::string& what,
                        void (PreferencesEditor::*choose)(int));
    double addSwitchRow(double y, const std::string& title, const std::string& what,
                        void (PreferencesEditor::*set)(bool), const std::string& hint = {});
    double addLanguageRow(double y);
    std::shared_ptr<glim::GlimTexture> keep(std::shared_ptr<glim::GlimTexture> texture);
    // The spoken name of the first item the games play, for the names volume; none when
    // there is none to hear.
    static std::shared_ptr<platform::audio::Sound> sampleName();

    // The controls that show a choice, to show them again when the choice changes.
    std::vector<std::shared_ptr<Choice>> Choices;
    std::vector<std::shared_ptr<glim::GlimTexture>> Textures;
    std::shared_ptr<platform::audio::Sound> SampleName;
    bool LanguageChanged = false;
    bool IsClosed = false;
};

} // namespace kiwabi
