// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The debug console window: a log view that every log line goes into, in its level's
// colour, over a one-line command input with history and name completion. It lies on the
// app's overlay, over everything the GPU stage draws, at the top-left corner of the window.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/vector/Group.h"
#include "zuvo/Console.h"
#include "zuvo/ui/ZuvoLog.h"
#include "zuvo/ui/ZuvoTextField.h"

namespace platform {
class Event;
}

namespace zuvo {

struct ConsoleCommand {
    std::string Name; // lower case
    std::string Params;
    std::string Help;
    int MinParams = 0, MaxParams = 0; // MaxParams -1: no upper limit
    std::function<void(const std::vector<std::string>&)> Handler;
};

class ConsoleWindow : public platform::vector::Group, public ConsoleLogView {
public:
    // Pointer listeners run ahead of the GPU stage's, behind a display probe's.
    static constexpr int POINTER_PRIORITY = 500000;
    static constexpr int TILDE_PRIORITY = 10000;

    ConsoleWindow();
    ~ConsoleWindow() override;

    void handleInput(const std::string& line);
    void showCommandHelp(const std::string& name);
    void setSize(double width, double height);
    void addCommands(const ConsoleCommandSet& commands);
    // The limits a parameter description gives: (MinParams, MaxParams).
    static std::pair<int, int> paramLimits(const std::string& params);

    // ConsoleLogView
    void appendLog(const std::string& text, Level level) override;
    bool isHidden() const override { return !Shown; }
    void show() override;
    void hide();

    // What the input's keys do (Tab, Up, Down).
    void complete();
    void historyUp();
    void historyDown();

    // Pointer input in window pixels; true when the window took it.
    bool pointer(const std::string& type, int pointerId, double x, double y, bool buttonDown);

    double Width = 0, Height = 0;
    std::shared_ptr<ZuvoLog> Log;
    std::shared_ptr<ZuvoTextField> Input;
    bool Shown = false;
    std::map<std::string, ConsoleCommand> Commands;
    std::vector<std::string> CommandHistory;
    std::size_t CommandHistoryCurrent = 0;
    std::optional<std::string> CurrentCommand;
    int MoveCaretPos = -1;

private:
    void onEnter(platform::Event&);
    void onTab(platform::Event&);
    void onUp(platform::Event&);
    void onDown(platform::Event&);
    void onPointer(platform::Event&);
    void onResize(platform::Event&);
    void onUncaught(platform::Event&);
    void showHistoryEntry(const std::string& text);
    void registerBuiltIns();
    int CapturedPointer = -1;
};

} // namespace zuvo
