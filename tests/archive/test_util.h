// Helpers shared by the archive tests.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zttest {

// A fresh folder under the system's temporary folder, removed with everything in it.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    const std::string& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    // Names of the entries in the folder, sorted.
    std::vector<std::string> List() const;

private:
    std::string path_;
};

std::vector<uint8_t> ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::vector<uint8_t>& data);
void WriteFile(const std::string& path, const std::string& data);
bool FileExists(const std::string& path);

// Deterministic data: random bytes, and English-like text that keeps the Shrink table
// filling and clearing.
std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed);
std::vector<uint8_t> Text(size_t n, uint32_t seed);

// Runs a shell command; returns its exit status and fills out with its standard output
// (standard error joined when mergeStderr).
int Run(const std::string& command, std::string* out = nullptr, bool mergeStderr = true);
bool HaveTool(const std::string& name);
std::string Quote(const std::string& s);

// The progress values of a member, one for each byte k = 1..n, with the repeats left out:
// num(k) / den rounded to the nearest integer, halves to the even one (taken from 100 when
// fromHundred).
std::vector<int> FoldedValues(int n, int den, const std::function<int(int k)>& num,
                              bool fromHundred);
// 0 to 100, each once: what a member of several hundred bytes gives.
std::vector<int> ZeroToHundred();

// Runs work in a forked child (which may change its own limits and rights) and returns what
// it returned; a child that dies gives "child ended abnormally".
std::string InChild(const std::function<std::string()>& work);

// The shared fixture folder beside the repository, or empty when it is absent.
std::string SharedFixtures(const std::string& sub);
// True when the tests run in CI (CI=true), where every shared fixture must be present.
bool InCi();

} // namespace zttest

// Declares var as the shared fixture folder sub; when it is absent the test fails in CI and is
// skipped elsewhere.
#define ZT_SHARED_FIXTURES_OR_SKIP(var, sub)                                                       \
    const std::string var = zttest::SharedFixtures(sub);                                           \
    if (var.empty()) {                                                                             \
        if (zttest::InCi()) {                                                                      \
            FAIL() << "../shared/fixtures/" << (sub) << " is absent; CI needs it";                 \
        }                                                                                          \
        GTEST_SKIP() << "../shared/fixtures/" << (sub) << " is absent";                            \
    }
