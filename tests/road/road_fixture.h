// What the main-road tests and the benchmark share: a main window wired to one simulated box,
// cramfs images made with mkfs.cramfs, and file helpers.
#pragma once

#include <QMetaObject>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "boxsim.h"

namespace road {

// Language texts of the tests: text n reads "t{n}", so reports can be checked exactly.
std::string T(int n);

// Runs a program without a shell, output discarded; its exit status or -1.
int Run(const std::vector<std::string>& argv);

// A cramfs image of about payloadBytes (incompressible content) made with mkfs.cramfs.
std::string MakeCramfs(const std::string& dir, const std::string& name, size_t payloadBytes,
                       unsigned seed = 1);

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
bool Exists(const std::string& path);

bool Contains(const std::string& hay, const std::string& needle);
// The text of the last dialog shown, or "" when none was; all of them, one a line.
std::string LastDialog();
std::string AllDialogs();

// Every line the box prints from now on, for as long as the recorder lives.
class BoxLines {
public:
    BoxLines();
    ~BoxLines();
    bool Any(const std::string& text) const;
    const std::vector<std::string>& Lines() const { return lines_; }

private:
    std::vector<std::string> lines_;
    QMetaObject::Connection conn_;
};

// Runs action once, on the first line from the box that holds text; disconnect the result when
// done.
QMetaObject::Connection OnBoxLine(const std::string& text, std::function<void()> action);

// One test's world: a private folder, the main window and its auxiliary windows, and a box.
class World {
public:
    explicit World(const std::string& model = "DM7000");
    explicit World(BoxSimOptions box);
    ~World();

    BoxSim& Box() { return *box_; }
    const std::string& Dir() const { return dir_; } // the test's own folder on the PC
    // The first size bytes of a box partition file (/dev/mtd/N).
    std::string Partition(int mtd, size_t size) const;
    // Fills a partition file with a pattern that differs from every image used here.
    void FillPartition(int mtd, char seed);

private:
    std::string dir_;
    std::unique_ptr<BoxSim> box_;
};

} // namespace road
