// SPDX-License-Identifier: GPL-3.0-or-later
#include "kiwabi/editors/CollectionSharing.h"

#include <algorithm>
#include <iostream>
#include <cerrno>
#include <stdexcept>

#include "kiwabi/collections/Collection.h"
#include "kiwabi/collections/CollectionArchive.h"
#include "kiwabi/collections/CollectionDB.h"
#include "kiwabi/collections/CollectionMedia.h"
#include "kiwabi/editors/SettingsEditor.h"
#include "kiwabi/menu/MainMenu.h"
#include "kiwabi/app/ChildLock.h"
#include "kiwabi/app/App.h"
#include "kiwabi/ui/ConfirmDialog.h"
#include "platform/Files.h"
#include "platform/camera/FileDrop.h"
#include "zuvo/Console.h"
#include "zuvo/Time.h"
#include "zuvo/strings/Localize.h"

namespace kiwabi {

namespace fs = std::filesystem;
using zuvo::Console;

namespace {
// Passes a parent's collection in from a file and out to one. Files from the command line and from
// drops go to openFile, which stops under the child lock, has importFile read and store the
// collection, and then shows either a message for the error code or, through showImported, the new
// card. CommandLineFiles has to be filled before install runs, because install schedules the queue
// only when it finds files there. Exporting is done on screen by exportCollection, or without a
// window by exportFromCommandLine, which starts and resets CollectionDB itself.
std::string withValues(std::string text, const std::string& first, const std::string& second = "") {
    if (auto at = text.find("%1"); at != std::string::npos) text.replace(at, 2, first);
    if (auto at = text.find("%2"); at != std::string::npos) text.replace(at, 2, second);
    return text;
}

void openNextCommandLineFile() {
    if (CollectionSharing::CommandLineFiles.empty()) return;
    const fs::path file = CollectionSharing::CommandLineFiles.front();
    // The file leaves the list before it is opened, so a refused one is not tried again and the
    // chain of calls ends when the list is empty.
    CollectionSharing::CommandLineFiles.erase(CollectionSharing::CommandLineFiles.begin());
    CollectionSharing::openFile(file);
    // One message at a time: the next file once this one's has been read.
    if (!CollectionSharing::CommandLineFiles.empty()) zuvo::Time::callInNextFrame(zuvo::TimeCallback([] { openNextCommandLineFile(); }));
}
} // namespace

void CollectionSharing::reset() {
    CommandLineFiles.clear();
    platform::camera::FileDrop::OtherwiseDrop = nullptr;
    CollectionArchive::ExportFolder.clear();
}

void CollectionSharing::install() {
    platform::camera::FileDrop::install();
    platform::camera::FileDrop::OtherwiseDrop = [](const std::string& path) {
        // A drop can be a file of another kind, so the name is checked here and a mismatch is only
        // logged. Command line files skip this check and are judged by what readFile finds in
        // them.
        if (!CollectionArchive::isArchiveName(path)) {
            Console::info("Not taking the dropped file " + path + ": only collection files (" +
                          CollectionArchive::EXTENSION + ") are opened here");
            return;
        }
        openFile(path);
    };
    // Waiting a frame lets install return first; opening a file may hide the main menu and put the
    // settings in its place.
    if (!CommandLineFiles.empty()) zuvo::Time::callInNextFrame(zuvo::TimeCallback([] { openNextCommandLineFile(); }));
}

// Refusals and errno values arrive in the same int, so their cases must stay distinct for the
// switch to compile. A code without a case gets the general ImportFailed.
std::string CollectionSharing::messageKey(int code) {
    switch (code) {
    case CollectionArchive::NOT_A_COLLECTION: return "ImportNotCollection";
    case CollectionArchive::TOO_LARGE: return "ImportTooLarge";
    case CollectionArchive::NEWER_FORMAT: return "ImportNewerFormat";
    case CollectionArchive::BAD_PICTURE: return "ImportBadPicture";
    case CollectionArchive::BAD_RECORDING: return "ImportBadRecording";
    case CollectionArchive::FULL: return "ImportFull";
    case ENOSPC:
    case EDQUOT: return "NoSpaceForImport";
    default: return "ImportFailed";
    }
}

platform::Result<CollectionDB::CollectionPtr> CollectionSharing::importFile(const fs::path& file) {
    using R = platform::Result<CollectionPtr>;
    auto fail = [&](const std::string& why, int code) {
        Console::error("Not adding the collection file " + file.string() + ": ", std::runtime_error(why));
        return R::failure(why, code);
    };
    // Checked before the file is read: a full set of collections needs no decoding.
    if (CollectionDB::UserCollections.size() >= CollectionDB::MAX_USER_COLLECTIONS)
        return fail("there are " + std::to_string(CollectionDB::MAX_USER_COLLECTIONS) + " parents' collections already",
                    CollectionArchive::FULL);
    // The codes of readFile and importCollection are passed on unchanged, since messageKey picks
    // the parent's message from them.
    auto contents = CollectionArchive::readFile(file);
    if (!contents) return fail(contents.error(), contents.code());
    // The name inside the file wins; the file's own name is used only when that one is empty.
    std::string name = contents->Name.empty() ? CollectionArchive::nameFromFile(file) : contents->Name;
    auto added = CollectionDB::importCollection(*contents, name);
    if (!added) return fail(added.error(), added.code());
    Console::info("Added collection " + (*added)->ID + " \"" + (*added)->displayName() + "\" from " + file.string() +
                  ": " + std::to_string((*added)->Items.size()) + " items");
    // Set only after the collection is stored, so a refused file leaves the flag as it was.
    MainMenu::CollectionsUpdated = true;
    return added;
}

void CollectionSharing::openFile(const fs::path& file) {
    // Comes before any reading, and leaves a line in the log but no message on screen.
    if (ChildLock::enabled()) {
        Console::info("Not opening the collection file " + file.string() + " while the child lock is on");
        return;
    }
    auto added = importFile(file);
    if (!added) {
        ConfirmDialog::showMessage(zuvo::L[messageKey(added.code())]);
        return;
    }
    showImported(*added);
}

void CollectionSharing::showImported(const CollectionPtr& collection) {
    // When a settings editor exists but is not visible, the main menu branch is not tried and the
    // message at the end is shown.
    if (auto settings = SettingsEditor::Singleton) {
        if (settings->visible) {
            // The card is added first, so that there is one to focus.
            settings->addCollection(collection);
            settings->focusCollection(collection);
            return;
        }
    } else if (auto menu = std::dynamic_pointer_cast<MainMenu>(App::MainMenuContainer);
               menu && menu->visible && !App::CurrentGame && App::GameStage) {
        menu->hide();
        auto opened = SettingsEditor::open();
        // The collection was stored before this editor was opened, so it is only focused here and
        // not added a second time.
        opened->focusCollection(collection);
        return;
    }
    // Another screen is in the way (a game, an editor): the card waits in the settings.
    ConfirmDialog::showMessage(withValues(zuvo::L["ImportDone"], collection->displayName()));
}

platform::Result<fs::path> CollectionSharing::exportCollection(const CollectionPtr& collection) {
    using R = platform::Result<fs::path>;
    // A null collection fails quietly, with neither a log line nor a message; a failed write below
    // gives both.
    if (!collection) return R::failure("no collection");
    const fs::path folder = CollectionArchive::exportFolder();
    auto written = CollectionArchive::exportInto(*collection, folder);
    if (!written) {
        Console::error("Error writing collection " + collection->ID + " as a file into " + folder.string() + ": ",
                       std::runtime_error(written.error()));
        ConfirmDialog::showFailure(written.status(), "NoSpaceForExport", "ExportFailed");
        return written;
    }
    Console::info("Wrote collection " + collection->ID + " as " + written->string());
    // A file written as /docs/Birds.col, say, puts Birds.col in place of %1 and /docs in place of
    // %2.
    ConfirmDialog::showMessage(
        withValues(zuvo::L["ExportDone"], written->filename().string(), written->parent_path().string()));
    return written;
}

int CollectionSharing::exportFromCommandLine(const std::string& name, const fs::path& file) {
    // The names parents see need the strings; the switches and the GPU are not needed.
    zuvo::Localize::init();
    zuvo::Localize::addStringsFile((platform::Files::appFolder() / "assets" / "strings.json").string());
    CollectionDB::Setup setup;
    setup.OS = "Linux";
    // These two callbacks touch no stored settings: each collection counts as switched on, and
    // forgetting one does nothing.
    setup.IsSwitchedOff = [](const std::string&) { return false; };
    setup.ForgetSwitchedOff = [](const std::string&) {};
    setup.Media = std::make_shared<CollectionMedia>();
    CollectionDB::init(setup);
    // Becomes 0 only once exportTo has succeeded, so an unknown name and a failed write both end
    // with 1.
    int code = 1;
    if (auto collection = CollectionDB::findUserCollection(name)) {
        if (auto st = CollectionArchive::exportTo(*collection, file); st) {
            std::cerr << "kiwabi: wrote collection " << collection->ID << " \"" << collection->displayName() << "\" ("
                      << collection->Items.size() << " items) as " << file.string() << "\n";
            code = 0;
        } else {
            std::cerr << "kiwabi: cannot write collection " << collection->ID << " as " << file.string() << ": "
                      << st.error() << "\n";
        }
    } else {
        std::cerr << "kiwabi: no collection of a parent's is called " << name << "; there are:";
        if (CollectionDB::UserCollections.empty()) std::cerr << " none";
        for (const auto& c : CollectionDB::UserCollections) std::cerr << " " << c->ID << " \"" << c->displayName() << "\"";
        std::cerr << "\n";
    }
    // Neither branch above returns early, so the collections are closed on failure as well.
    CollectionDB::reset();
    return code;
}

std::vector<fs::path> CollectionSharing::filesToImport() {
    std::vector<std::pair<fs::file_time_type, fs::path>> found;
    std::error_code ec;
    // With the error code given, a folder that cannot be opened yields no entries, and the result
    // is an empty list instead of an exception.
    for (const auto& entry : fs::directory_iterator(CollectionArchive::exportFolder(), ec)) {
        std::error_code e;
        // An entry whose type cannot be read counts as not regular and is skipped.
        if (!entry.is_regular_file(e) || !CollectionArchive::isArchiveName(entry.path())) continue;
        // If the time cannot be read, last_write_time returns the smallest time there is, which
        // puts the file at the end of the list.
        found.emplace_back(entry.last_write_time(e), entry.path());
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        // Equal times fall back to the path, which keeps the order the same from call to call: c
        // at time 5, b at 9 and a at 9 come out as a, b, c.
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    std::vector<fs::path> out;
    for (auto& [time, path] : found) out.push_back(std::move(path));
    return out;
}

} // namespace kiwabi
