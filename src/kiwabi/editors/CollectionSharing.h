// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A parent's collection passed on as one file (CollectionArchive): written from the
// collection editor into the documents folder (or --export-dir), with a message saying
// where; and taken in from a file given on the command line, dropped on the window or
// picked on the settings screen, as a new collection whose card the settings screen then
// shows, or with a plain message why the file was refused. Never under the child lock.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/Result.h"

namespace kiwabi {

class Collection;

class CollectionSharing {
public:
    using CollectionPtr = std::shared_ptr<Collection>;

    // Collection files named on the command line: opened one after another once the main
    // menu is up.
    static inline std::vector<std::filesystem::path> CommandLineFiles;
    // No files waiting, no drop handler, the export folder the documents folder.
    static void reset();

    // Takes files dropped on the window when no screen wants them, and opens the command
    // line's files. Called once the main menu is up.
    static void install();

    // The strings key of the message for a refusal (CollectionArchive::Refusal or errno).
    static std::string messageKey(int code);
    // Reads and checks the file, then adds it as a new collection; logged either way.
    static platform::Result<CollectionPtr> importFile(const std::filesystem::path& file);
    // importFile, then the result on screen: the new card in the settings screen (opened
    // from the main menu when that is showing), else a message that it was added; a
    // message why when it was refused.
    static void openFile(const std::filesystem::path& file);
    // Writes the collection into the export folder and says on screen where it went, or why
    // it could not. The path written.
    static platform::Result<std::filesystem::path> exportCollection(const CollectionPtr& collection);
    // kiwabi --export COLLECTION FILE: opens the collections without a window, writes the
    // parent's collection whose ID or name is COLLECTION as FILE; the exit code (0 written,
    // 1 not), the reason on standard error.
    static int exportFromCommandLine(const std::string& collection, const std::filesystem::path& file);
    // The collection files in the export folder, newest first.
    static std::vector<std::filesystem::path> filesToImport();

private:
    static void showImported(const CollectionPtr& collection);
};

} // namespace kiwabi
