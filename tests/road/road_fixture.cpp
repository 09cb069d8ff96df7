/*
 * Sets up and tears down what one test needs: World makes a private folder under /tmp, creates a
 * BoxSim, then builds the main window and its auxiliary windows and points them at that folder and
 * box. The windows, the dialog hook and the path overrides are globals, so a process can hold one
 * World at a time. BoxLines and OnBoxLine connect to Form1 and therefore need a live World before
 * them. MakeCramfs writes a small tree, turns it into an image through Run and hands back the
 * image's path; the file helpers treat contents as raw bytes.
 */
#include "road_fixture.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QTimer>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

#include "app/dialogs.h"
#include "app/paths.h"
#include "app/tform1.h"
#include "forms/debugwindow.h"
#include "forms/deviceform.h"
#include "forms/memowindform.h"
#include "forms/simplewaitform.h"
#include "forms/waitform.h"

namespace fs = std::filesystem;

namespace road {

std::string T(int n) {
    return "t" + std::to_string(n);
}

// A file that cannot be opened reads as an empty string, the same result as an empty file.
std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << bytes;
    // Tested after the write, so a failed open throws here too.
    if (!f)
        throw std::runtime_error("cannot write " + path);
}

bool Exists(const std::string& path) {
    std::error_code ec;
    // The error_code overload makes a failed lookup, such as a folder without access, count as
    // absent instead of throwing.
    return fs::exists(path, ec);
}

bool Contains(const std::string& hay, const std::string& needle) {
    return hay.find(needle) != std::string::npos;
}

std::string LastDialog() {
    return DialogService::Shown.empty() ? std::string()
                                        : DialogService::Shown.back().text.toStdString();
}

std::string AllDialogs() {
    std::string all;
    for (const auto& d : DialogService::Shown)
        all += d.text.toStdString() + "\n";
    return all;
}

BoxLines::BoxLines() {
    // The lambda holds this and the connection has no receiver object, so Qt cannot end it when
    // the recorder dies; the destructor has to.
    conn_ = QObject::connect(Form1, &TForm1::BoxLine,
                             [this](const std::string& line) { lines_.push_back(line); });
}

BoxLines::~BoxLines() {
    QObject::disconnect(conn_);
}

bool BoxLines::Any(const std::string& text) const {
    for (const auto& l : lines_)
        if (Contains(l, text))
            return true;
    return false;
}

QMetaObject::Connection OnBoxLine(const std::string& text, std::function<void()> action) {
    // Shared through a pointer because the lambda captures by value and is const; a plain bool
    // could not be changed in it.
    auto done = std::make_shared<bool>(false);
    return QObject::connect(Form1, &TForm1::BoxLine, [=](const std::string& line) {
        if (!*done && line.find(text) != std::string::npos) {
            *done = true;
            // The flag is already set here, so a matching line that arrives while action runs does
            // not start it again.
            action();
        }
    });
}

int Run(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    // execvp finds the end of the arguments by this null pointer.
    args.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execvp(args[0], args.data());
        // Reached when execvp fails. _exit skips the exit handlers and stream buffers that the
        // child inherited from the test process.
        _exit(127);
    }
    int status = -1;
    // A failed fork, a failed wait and a child ended by a signal all give -1, which no exit status
    // (0 to 255) can equal.
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

std::string MakeCramfs(const std::string& dir, const std::string& name, size_t payloadBytes,
                       unsigned seed) {
    const fs::path tree = fs::path(dir) / (name + ".tree");
    fs::create_directories(tree / "bin");
    // The generator's sequence is fixed by the seed, so the same seed and size give the same
    // payload in each run.
    std::mt19937 rng(seed);
    std::string payload(payloadBytes, '\0');
    for (auto& c : payload)
        c = char(rng());
    WriteFile((tree / "bin" / "payload").string(), payload);
    WriteFile((tree / "version").string(), "road test image " + std::to_string(seed) + "\n");
    // mkfs.cramfs runs without a shell, on names of our own; the image then takes its name,
    // which may hold anything.
    const std::string made = (fs::path(dir) / "mkfs.out").string();
    if (Run({ZT_MKFS_CRAMFS, tree.string(), made}) != 0)
        throw std::runtime_error("mkfs.cramfs failed for " + name);
    const std::string out = (fs::path(dir) / name).string();
    fs::rename(made, out);
    fs::remove_all(tree);
    return out;
}

namespace {
BoxSimOptions OfModel(const std::string& model) {
    BoxSimOptions o;
    o.model = model;
    return o;
}
} // namespace

World::World(const std::string& model) : World(OfModel(model)) {}

World::World(BoxSimOptions o) {
    // A writable array, because mkdtemp puts the real name over the X's in place.
    char pattern[] = "/tmp/road.XXXXXX";
    if (!::mkdtemp(pattern))
        throw std::runtime_error("cannot make a test folder in /tmp");
    dir_ = pattern;

    // Replaces whatever timeout the caller set in its options.
    o.timeoutSec = 600;
    box_ = std::make_unique<BoxSim>(o);

    // The window's own start-up (settings, language files) runs on a folder of this test's;
    // then it gets the test's language texts and box.
    ProgramFolderOverride = QString::fromStdString(dir_ + "/");
    PrivateTempBaseOverride = QString::fromStdString(dir_ + "/private");
    DialogService::ResetTestHook();
    DialogService::Headless = true;
    Form1 = new TForm1();
    Form1->show();
    // Reset a second time so that nothing the window's start-up left in the hook reaches the test;
    // Headless is set again after the reset.
    DialogService::ResetTestHook();
    DialogService::Headless = true;
    for (int i = 0; i < TForm1State::LocaleTextCount; ++i)
        Form1->LocaleTable[size_t(i)] = T(i);
    Form1->PcTempDir = dir_ + "/zttmp";
    Form1->IP->setText(QString::fromStdString(box_->Address()));
    Form1->Login->setText("root");
    Form1->Password->setText("quilvent");
    Form1->StandByCheckBox->setChecked(true);
    DebugWindow = new TDebugWindow(Form1);
    WAITform = new TWAITform(Form1);
    SimpleWaitForm = new TSimpleWaitForm(Form1);
    DeviceForm = new TDeviceForm(Form1);
    MemoWindForm = new TMemoWindForm(Form1);
}

World::~World() {
    // The window goes before the box it talks to, and the folder goes last, after both of its
    // users.
    delete Form1; // owns the auxiliary windows
    Form1 = nullptr;
    WAITform = nullptr;
    SimpleWaitForm = nullptr;
    DeviceForm = nullptr;
    MemoWindForm = nullptr;
    DebugWindow = nullptr;
    box_.reset();
    // Errors of the removal are dropped, as a destructor must not throw.
    std::error_code ec;
    fs::remove_all(dir_, ec);
}

std::string World::Partition(int mtd, size_t size) const {
    std::string all = ReadFile(box_->HostPath("/dev/mtd/" + std::to_string(mtd)));
    // A partition file shorter than size comes back whole, so the result may be shorter than
    // asked.
    if (all.size() > size)
        all.resize(size);
    return all;
}

void World::FillPartition(int mtd, char seed) {
    const std::string path = box_->HostPath("/dev/mtd/" + std::to_string(mtd));
    // The new content keeps the file's size; a missing file throws here.
    const auto size = fs::file_size(path);
    std::string bytes(size, '\0');
    // Steps of 7 repeat after 256 bytes, and i / 4096 shifts each 4096-byte block by one. With
    // seed 1, byte 0 is 1, byte 1 is 8 and byte 4096 is 2, so misplaced blocks show up.
    for (size_t i = 0; i < size; ++i)
        bytes[i] = char(seed + char(i * 7 + i / 4096));
    WriteFile(path, bytes);
}

} // namespace road
