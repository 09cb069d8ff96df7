/*
 * Lets the multiboot tests read the program's window and prepare or inspect the simulated box
 * behind it. The window helpers turn list rows, labels, dialog texts and LED colours into plain
 * values that an assertion can compare. The box helpers run shell commands inside the BoxSim, and
 * the flash paths they use follow from the box's model option. SeedSelector builds on the others:
 * it takes the embedded program, copies it into the box, makes it executable and writes the
 * configuration beside it.
 */
#include "multiboot_fixture.h"

#include <QLabel>
#include <QListWidget>

#include <cstdio>
#include <sstream>
#include <stdexcept>

#include "app/dialogs.h"
#include "app/shape.h"
#include "flash/embedded.h"

#include <gtest/gtest.h>

namespace mbt {

std::vector<std::string> Items(const QListWidget* list) {
    std::vector<std::string> out;
    for (int i = 0; i < list->count(); ++i)
        out.push_back(list->item(i)->text().toStdString());
    return out;
}

std::string Text(const QLabel* label) {
    return label->text().toStdString();
}

std::vector<std::string> Dialogs() {
    std::vector<std::string> out;
    for (const auto& d : DialogService::Shown)
        out.push_back(d.text.toStdString());
    return out;
}

Led LedOf(const TShape* led) {
    const QColor c = led->BrushColor();
    if (c == QColor(255, 0, 0))
        return Led::Red;
    if (c == QColor(255, 255, 0))
        return Led::Yellow;
    if (c == QColor(0, 255, 0))
        return Led::Lime;
    return Led::Other;
}

std::string Embedded(const char* name) {
    char pattern[] = "/tmp/mbt-embedded.XXXXXX";
    // mkstemp creates the file and writes its unique name back into pattern; the descriptor is not
    // needed, since the writing and reading below go by path.
    const int fd = mkstemp(pattern);
    if (fd < 0)
        throw std::runtime_error("no temporary file");
    close(fd);
    WriteEmbeddedFile(name, pattern);
    const std::string bytes = road::ReadFile(pattern);
    std::remove(pattern);
    return bytes;
}

namespace {
bool IsDM7020(const BoxSim& box) {
    return box.Options().model == "DM7020";
}
} // namespace

std::string SelectorDir(const BoxSim& box) {
    return IsDM7020(box) ? "/.media/jffs2/usr/bin" : "/.media/jffs2/tuxbox/plugins";
}

std::string StartupFile(const BoxSim& box) {
    return IsDM7020(box) ? "/.media/jffs2/sbin/init" : "/.media/jffs2/etc/init";
}

void PutBoxFile(BoxSim& box, const std::string& boxPath, const std::string& bytes) {
    // The box's /tmp is a folder the host sees; media and the flash tree are not.
    BoxSim::WriteText(box.HostPath("/tmp/.mbt-seed"), bytes);
    std::string out;
    // The && makes a failed copy or a failed removal throw. The path stands in single quotes, so
    // it must not contain one.
    if (box.Exec("cp /tmp/.mbt-seed '" + boxPath + "' && rm /tmp/.mbt-seed", &out) != 0)
        throw std::runtime_error("cannot write " + boxPath + " in the box: " + out);
}

bool BoxHas(BoxSim& box, const std::string& boxPath) {
    return box.Exec("test -e '" + boxPath + "'") == 0;
}

void SeedSelector(BoxSim& box, const std::string& config) {
    PutBoxFile(box, SelectorDir(box) + "/ztsel", Embedded("ZTSEL"));
    box.Exec("chmod 755 '" + SelectorDir(box) + "/ztsel'");
    PutBoxFile(box, SelectorDir(box) + "/ztsel.cfg", config);
}

bool FlashLeftMounted(BoxSim& box) {
    // Exit status 0 gives true when /tmp/jf is still mounted or merely still exists; false needs
    // both to be gone.
    return box.Exec("grep -q ' /tmp/jf ' /proc/mounts || test -e /tmp/jf") == 0;
}

std::string AvailableKb(BoxSim& box, const std::string& mountPoint) {
    std::string out;
    box.Exec("df -k " + mountPoint + " | tail -1", &out);
    std::istringstream in(out);
    std::vector<std::string> fields;
    // Counting from the end works for both layouts: "1000 400 600 40% /hdd" has five fields, and
    // the third from the end is 600.
    for (std::string f; in >> f;)
        fields.push_back(f);
    // ... available, use%, mount point: the device may stand on a line of its own.
    return fields.size() >= 3 ? fields[fields.size() - 3] : std::string();
}

std::string FreshConfig(const std::string& ip) {
    return "1.8\nFlashImage\ndummy\nyes\nyes\nno\nno\n" + ip + "\n";
}

} // namespace mbt
