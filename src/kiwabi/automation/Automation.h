// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The scripted mode of a headless run: one JSON command per line in, one JSON line out.
// The commands drive the real app through the loop (frames, pointer, keys) and read it back
// (display tree, screenshots, log lines, sounds started, screen state). The protocol is
// described in tests/e2e/README.md.
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace kiwabi {

class Automation {
public:
    // What the app offers the script; each is set by the app once it can answer.
    struct Hooks {
        std::function<nlohmann::json()> tree;                      // the GPU display tree
        std::function<std::string(const std::string& path)> shot;  // "" when written, else the error
        std::function<nlohmann::json()> state;                     // screen, CurrentGame, CollectionIndex
        std::function<nlohmann::json()> sounds;                    // sounds started since the last call
        // Feeds a press, move or release at stage coordinates as the device's own pointer family.
        std::function<void(const std::string& type, double x, double y)> pointer;
        std::function<bool(const std::string& name)> appCommand;   // runs a console command; false if unknown
        // Starts adding an item from a photo (as the collection editor will); answers what it did.
        std::function<nlohmann::json(const nlohmann::json& cmd)> capture;
        // Drops a file onto the window.
        std::function<void(const std::string& path)> drop;
        std::function<nlohmann::json()> stats;                     // frames run and drawn by the stage
    };
    static Hooks& hooks();

    Automation();
    ~Automation();
    // Reads commands until end of input or "quit"; returns the app's exit code.
    int run(std::istream& in, std::ostream& out);
    // One command line to one answer (without the newline). Never throws.
    std::string handle(const std::string& line);
    bool finished() const { return finished_; }

    // One command of the protocol: the fields it reads, a line of help, what it does (it
    // fills the answer or throws its error).
    struct Command {
        const char* name;
        const char* fields;
        const char* help;
        void (*run)(Automation& automation, const nlohmann::json& cmd, nlohmann::json& out);
    };
    static const std::vector<Command>& commands();

private:
    nlohmann::json command(const nlohmann::json& cmd);
    static void pointer(const nlohmann::json& cmd, const char* type);
    static void runFor(const nlohmann::json& cmd, nlohmann::json& out);
    static void key(const nlohmann::json& cmd, nlohmann::json& out);
    static void overlay(nlohmann::json& out);
    void console(const nlohmann::json& cmd, nlohmann::json& out);
    std::vector<std::string> logLines_;
    bool finished_ = false;
};

} // namespace kiwabi
