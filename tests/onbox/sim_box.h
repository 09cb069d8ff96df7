// A simulated box root for the host builds of the on-box tools: partition files, their
// layout, fault lines, the front processor and the tools' fixed files; and a runner that
// starts a tool with ZT_SIM_ROOT pointing at it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace onbox_test {

using Bytes = std::vector<uint8_t>;

struct Part {
    int number;
    uint32_t size;
    uint32_t erasesize;
    uint32_t base;
};

// Partitions of the small test flash: 64 KiB blocks, /dev/mtd/3 over 0 and 1.
extern const std::vector<Part> kSmallFlash;
// The DM7000 family's real layout.
extern const std::vector<Part> kDm7000Flash;

class SimBox {
public:
    // Partition files filled with fill (not 0xFF, so that an erase shows).
    explicit SimBox(const std::vector<Part>& parts, uint8_t fill = 0x5a);
    ~SimBox();
    SimBox(const SimBox&) = delete;
    SimBox& operator=(const SimBox&) = delete;

    const std::string& root() const { return root_; }
    std::string path(const std::string& box_path) const { return root_ + box_path; }
    void write(const std::string& box_path, const Bytes& data) const;
    void write(const std::string& box_path, const std::string& text) const;
    Bytes read(const std::string& box_path) const;
    std::string read_text(const std::string& box_path) const;
    bool exists(const std::string& box_path) const;
    void remove(const std::string& box_path) const;
    // Appends a line to /dev/mtd/faults.
    void fault(const std::string& line) const;
    // Installs the host rb as /tmp/rb.
    void install_rb() const;

private:
    std::string root_;
};

struct Result {
    int status = -1; // exit status, or 128 + signal
    std::string out;
    std::string err;
};

// Runs the host build of tool with the box root; stdout and stderr captured apart. A tool
// still running after timeout_ms is killed (status -2).
Result run_tool(const std::string& tool, const SimBox& box,
                const std::vector<std::string>& args = {}, int timeout_ms = 60000);

// Runs the host build of tool in the folder dir (its working folder, and where the captured
// output is kept meanwhile), without a simulated box.
Result run_in(const std::string& tool, const std::string& dir,
              const std::vector<std::string>& args = {});

// A tool running in the background with stdout and stderr merged into one pipe.
class Running {
public:
    Running(const std::string& tool, const SimBox& box);
    ~Running();
    // Reads until the output holds text; false when the time runs out or the tool ends.
    bool wait_for(const std::string& text, int timeout_ms);
    // True when nothing more arrives for ms and the tool still runs.
    bool quiet_for(int ms);
    // Waits for the end (bounded); the exit status.
    int finish(int timeout_ms);
    // As the end of a telnet session: SIGHUP, and the output is no longer read. Returns once
    // the tool has taken the signal.
    void hang_up();
    const std::string& output() const { return output_; }

private:
    bool read_some(int timeout_ms);
    int pid_ = -1;
    int fd_ = -1;
    bool eof_ = false;
    std::string output_;
};

std::string tool_path(const std::string& tool);
Bytes pattern(size_t n, uint32_t seed);

} // namespace onbox_test
