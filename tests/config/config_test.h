// What the configuration page's tests share: dialog and box-line helpers over the main road's
// fixture (road::World: a main window wired to one simulated box).
#pragma once

#include <QMetaObject>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/dialogs.h"
#include "app/qt_text.h"
#include "app/tform1.h"
#include "road_fixture.h"

namespace config_test {

using road::T;

using road::AllDialogs;
using road::Contains;
using road::LastDialog;
using road::OnBoxLine;

// Forgets the dialogs shown so far; the next ones take answers in order.
inline void FreshDialogs(std::initializer_list<int> answers = {}) {
    DialogService::ResetTestHook();
    DialogService::Headless = true;
    DialogService::ScriptedAnswers = answers;
}

// Waits end after 2 s of silence here, not 30 s; FTP gives up as soon.
void ShortLimits();

using road::BoxLines;

// The main window is usable again after an operation, whatever its outcome: enabled, no wait
// window, the parser's answer modes off, no note of the box's activity left.
void ExpectUsableWindow();

// A box command's output (its exit status must be 0).
std::string BoxOutput(BoxSim& box, const std::string& command);

} // namespace config_test
