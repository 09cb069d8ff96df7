// libFuzzer target of the archive reader: the input is extracted as a container file, and
// its bytes also go straight through each decoder.
#include "decoders.h"
#include "unzip.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

// Never destroyed, so that the exit handler can still remove the folder.
const std::string& WorkDir() {
    static const std::string* dir = new std::string([] {
        std::string base =
            fs::is_directory("/dev/shm") ? "/dev/shm" : fs::temp_directory_path().string();
        std::string tmpl = base + "/zt-fuzz-XXXXXX";
        if (!mkdtemp(tmpl.data())) {
            std::abort();
        }
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(WorkDir(), ec);
        });
        return tmpl;
    }());
    return *dir;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string arc = WorkDir() + "/in.ztz";
    const std::string out = WorkDir() + "/out";
    if (FILE* f = std::fopen(arc.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    TUnZip unzip;
    unzip.ArcName = arc;
    unzip.ExtrPath = out;
    unzip.OnError = [](TZipComponent*, const std::string&) {};
    unzip.OnProgress = [](TZipComponent*, int16_t p) {
        if (p < 0 || p > 100) {
            std::abort();
        }
    };
    unzip.Extract();
    std::error_code ec;
    fs::remove_all(out, ec);

    // The decoders alone: first byte method, second flags, the rest compressed data.
    if (size >= 2) {
        const ztarc::MessageFn quiet = [](const std::string&) {};
        ztarc::ArchiveInput in(data + 2, size - 2);
        in.BeginMember(size - 2, nullptr);
        ztarc::MemorySink sink(1 << 18);
        switch (data[0] % 6) {
        case 0:
            ztarc::CopyStored(in, sink);
            break;
        case 1:
            ztarc::Unshrink(in, sink, quiet);
            break;
        case 5:
            ztarc::Explode(in, sink, data[1], quiet);
            break;
        default:
            ztarc::Unreduce(in, sink, data[0] % 6 - 1, quiet);
            break;
        }
        sink.Flush();
        if (sink.data.size() > (1u << 18)) {
            std::abort();
        }
    }
    return 0;
}
