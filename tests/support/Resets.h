// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Every subsystem's statics back to how the process started them, top layer first, so that
// what one screen lets go of can still reach the layers below while it goes. Run after every
// test (TestMain.cpp): a test starts from the same state whatever ran before it, in any order.
// A subsystem that keeps state in statics gets a reset() beside them and a line here.
#include "glim/display/GlimStage.h"
#include "glim/texture/GlimUtils.h"
#include "kiwabi/assets/Images.h"
#include "kiwabi/assets/Particles.h"
#include "kiwabi/assets/Sounds.h"
#include "kiwabi/capture/CameraView.h"
#include "kiwabi/capture/ImageCapture.h"
#include "kiwabi/capture/PhotoPicker.h"
#include "kiwabi/collections/CollectionDB.h"
#include "kiwabi/editors/CollectionEditor.h"
#include "kiwabi/editors/CollectionSharing.h"
#include "kiwabi/editors/ImageOutliner.h"
#include "kiwabi/editors/ItemEditor.h"
#include "kiwabi/editors/PreferencesEditor.h"
#include "kiwabi/editors/SettingsEditor.h"
#include "kiwabi/menu/MainMenu.h"
#include "kiwabi/settings/Settings.h"
#include "kiwabi/app/ChildLock.h"
#include "kiwabi/shell/Kiwabi.h"
#include "kiwabi/tutorial/Tutorial.h"
#include "kiwabi/ui/RatePrompt.h"
#include "kiwabi/ui/WaitSpinner.h"
#include "platform/Clock.h"
#include "platform/Files.h"
#include "platform/Loop.h"
#include "platform/camera/Camera.h"
#include "platform/camera/FolderPortal.h"
#include "platform/camera/PhotoFolder.h"
#include "platform/gpu/Surface.h"
#include "zuvo/Console.h"
#include "zuvo/Time.h"
#include "zuvo/app/AppBase.h"
#include "zuvo/ext/Harbix.h"
#include "zuvo/ext/Vorbis.h"
#include "zuvo/res/ResManager.h"
#include "zuvo/sound/MicCapture.h"
#include "zuvo/strings/Localize.h"

namespace appsupport {

inline void resetAll() {
    // The app's screens, then the shell and what it loaded.
    kiwabi::Tutorial::reset();
    kiwabi::ChildLock::disable();
    kiwabi::ImageCapture::reset();
    kiwabi::PhotoPicker::reset();
    kiwabi::CameraView::reset();
    kiwabi::ItemEditor::reset();
    kiwabi::CollectionEditor::reset();
    kiwabi::CollectionSharing::reset();
    kiwabi::SettingsEditor::reset();
    kiwabi::PreferencesEditor::reset();
    kiwabi::ImageOutliner::reset();
    kiwabi::WaitSpinner::reset();
    kiwabi::RatePrompt::reset();
    kiwabi::MainMenu::reset();
    kiwabi::Kiwabi::reset();
    kiwabi::CollectionDB::reset();
    kiwabi::Settings::reset();
    kiwabi::Particles::reset();
    kiwabi::Sounds::reset();
    kiwabi::Images::reset();
    // The display engine.
    glim::GlimStage::reset();
    glim::GlimUtils::reset();
    // The framework: the console's window first, the clock last (the others' calls are on it).
    zuvo::Console::reset();
    zuvo::MicCapture::reset();
    zuvo::ResManager::reset();
    zuvo::Localize::reset();
    zuvo::Harbix::reset();
    zuvo::Vorbis::reset();
    zuvo::AppBase::reset();
    zuvo::Time::reset();
    // The platform.
    platform::gpu::Surface::resetAll();
    platform::Loop::main().reset();
    platform::Clock::reset();
    platform::Files::reset();
    platform::camera::PhotoFolder::reset();
    platform::camera::Camera::reset();
    platform::camera::FolderPortal::forget();
}

} // namespace appsupport
