// What the multiboot tests against the simulated box share: the window wired to one box (the
// main road's World), reading the page, the box's flash tree and an installed selector. The
// fixture's source also holds the tests' main().
#pragma once

#include <QString>

#include <string>
#include <vector>

#include "boxsim.h"
#include "road_fixture.h"

class QLabel;
class QListWidget;
class TShape;

namespace mbt {

std::vector<std::string> Items(const QListWidget* list);
std::string Text(const QLabel* label);
std::vector<std::string> Dialogs(); // every dialog text shown, CR as it was passed
using road::Contains;
using road::LastDialog;

enum class Led { Red, Yellow, Lime, Other };
Led LedOf(const TShape* led);

// The bytes of an embedded box file ("ZTSEL", "INIT7020").
std::string Embedded(const char* name);

// The flash tree of the box's model, as the box keeps it (mounted at /tmp/jf by the program).
std::string SelectorDir(const BoxSim& box); // "/.media/jffs2/tuxbox/plugins" or ".../usr/bin"
std::string StartupFile(const BoxSim& box); // etc/init, or sbin/init on a DM7020
// Writes bytes into a file of the box that only the box sees (media, flash tree).
void PutBoxFile(BoxSim& box, const std::string& boxPath, const std::string& bytes);
bool BoxHas(BoxSim& box, const std::string& boxPath);
// An installed, current selector with the given configuration, as a survey would find it.
void SeedSelector(BoxSim& box, const std::string& config);
// The flash file system is not left mounted at /tmp/jf.
bool FlashLeftMounted(BoxSim& box);
// Available KiB of what is mounted at mountPoint in the box, as df reports it.
std::string AvailableKb(BoxSim& box, const std::string& mountPoint);

// The configuration a fresh installation writes for the box address.
std::string FreshConfig(const std::string& ip);

} // namespace mbt
