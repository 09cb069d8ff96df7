#include "unzip.h"

#include "decoders.h"
#include "file_util.h"
#include "member_committer.h"
#include "names.h"
#include "zip_format.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

using namespace ztarc;

namespace {

constexpr size_t kMaxKept = 255; // bytes kept of a name or an extra field

// A name that, joined to the folder, stays a plain file directly in it.
bool SafeMemberName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") {
        return false;
    }
    return name.find_first_of(std::string("/\\:\0", 4)) == std::string::npos;
}

// Writes a member's output into its file; one sink, with its buffer, serves every member.
class FileSink : public OutputSink {
public:
    void Begin(int fd, uint64_t limit, std::string name) {
        fd_ = fd;
        name_ = std::move(name);
        OutputSink::Begin(limit);
    }

protected:
    void Write(const uint8_t* p, size_t n) override {
        if (int err = WriteFully(fd_, p, n)) {
            throw EArchiveError(name_ + ": " + IoErrorText(err, false), false);
        }
    }

private:
    int fd_ = -1;
    std::string name_;
};

std::string Hex(uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%X", v);
    return buf;
}

// Keeps the first kMaxKept bytes of a field and reads past the rest.
std::string ReadField(ArchiveInput& in, uint16_t length) {
    std::string kept(std::min<size_t>(length, kMaxKept), '\0');
    size_t got = in.Read(reinterpret_cast<uint8_t*>(kept.data()), kept.size());
    kept.resize(got);
    if (length > kMaxKept) {
        in.Skip(length - kMaxKept);
    }
    return kept;
}

} // namespace

bool TUnZip::Extract() {
    bool whole = true;
    // Members found whole are completed on a second thread; what it reports comes before
    // any later message, so the messages keep their order.
    MemberCommitter committer;
    auto settle = [&] {
        committer.Settle([&](int err) {
            whole = false;
            RaiseMessage(this, OnError, IoErrorText(err, true)); // e.g. a folder in the way
        });
    };
    auto message = [&](const std::string& text) {
        settle();
        whole = false;
        RaiseMessage(this, OnError, text);
    };
    // Settles before leaving: true when no member's writing failed.
    auto settled = [&] {
        try {
            settle();
            return true;
        } catch (const EArchiveError&) {
            return false;
        }
    };

    struct stat st {};
    if (::stat(ArcName.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) {
        return false; // nothing to extract; the caller has no backup
    }
    std::string folder = ExtrPath;
    if (!folder.empty() && folder.back() != '/') {
        folder += '/';
    }
    if (!folder.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        if (ec || !std::filesystem::is_directory(folder)) {
            return false;
        }
    }
    std::vector<std::string> masks = Files;
    if (masks.empty()) {
        masks.push_back("*.*");
    }
    for (auto& m : masks) {
        m = ExpandPath(m);
    }
    std::string here = ExpandPath(".");
    if (here.back() != '/') {
        here += '/';
    }

    FileHandle arc(::open(ArcName.c_str(), O_RDONLY | O_CLOEXEC));
    if (!arc.Valid()) {
        message(IoErrorText(errno, false));
        return false;
    }
    try {
        if (::lseek(arc.Fd(), kHeaderSize, SEEK_SET) < 0) {
            throw InputFailure{errno};
        }
        ArchiveInput in(arc.Fd());
        FileSink out;
        for (;;) {
            uint8_t sig[4];
            if (in.Read(sig, 4) < 4) {
                break; // end of the archive's bytes
            }
            uint32_t s = Get32(sig);
            if (s == kCentralSig || s == kEndSig) {
                break;
            }
            if (s != kLocalSig) {
                message("Hlava chybí nebo je poškozena u " + ArcName);
            }
            uint8_t raw[26];
            if (in.Read(raw, sizeof raw) < sizeof raw) {
                if (s == kLocalSig) {
                    message("Hlava chybí nebo je poškozena u " + ArcName);
                }
                break;
            }
            const LocalHeader h = LocalHeader::Load(raw);
            if (h.nameLength > kMaxKept) {
                message("Jméno je chybné !");
            }
            const std::string name = ReadField(in, h.nameLength);
            if (h.extraLength > kMaxKept) {
                message("Jméno je chybné !");
            }
            ReadField(in, h.extraLength);
            if (in.Ended()) {
                message("Hlava chybí nebo je poškozena u " + ArcName);
                break;
            }

            bool selected = false;
            if (SafeMemberName(name)) {
                // A plain name lies directly in the current folder.
                const std::string full = here + name;
                for (const auto& m : masks) {
                    selected = selected || FileMaskMatch(m, full);
                }
            }
            if (!selected) {
                in.Skip(h.compressedSize);
                continue;
            }

            const std::string target = folder + name;
            TempFile file;
            if (!committer.Create(file, target)) {
                message(IoErrorText(errno, true));
                in.Skip(h.compressedSize);
                continue;
            }
            std::function<void(int16_t)> progress;
            if (OnProgress) {
                progress = [this](int16_t p) { OnProgress(this, p); };
            }
            in.BeginMember(h.compressedSize, std::move(progress));
            // The caller's limit bounds the output below the header's size, whatever it says.
            uint64_t limit = h.size;
            bool capped = false;
            if (SizeLimit) {
                const uint64_t most = SizeLimit(name);
                capped = most < limit;
                limit = std::min<uint64_t>(limit, most);
            }
            out.Begin(file.Fd(), limit, target);
            bool checkCrc = true;
            DecodeEnd end = DecodeEnd::Complete;
            const char* noMemory = nullptr;
            try {
                switch (h.method) {
                case kStored:
                    end = CopyStored(in, out);
                    break;
                case kShrunk:
                    noMemory = "Není dost paměti k rozmrsknutí ! Překračuji ...";
                    end = Unshrink(in, out, message);
                    break;
                case 2:
                case 3:
                case 4:
                case 5:
                    noMemory = "Není dost paměti k rozvinutí ! Překračuji ...";
                    end = Unreduce(in, out, h.method - 1, message);
                    break;
                case kImploded:
                    noMemory = "Není dost paměti k rozpnutí ! Překračuji ...";
                    end = Explode(in, out, h.flags, message);
                    break;
                default:
                    message(Format("Unknown compress method (%d) use on %s ! Skip next...",
                                   {std::to_string(h.method), name}));
                    checkCrc = false;
                    end = DecodeEnd::Damaged;
                    break;
                }
            } catch (const std::bad_alloc&) {
                message(noMemory ? noMemory : "Not enough memory to allocate LZW data structures!");
                checkCrc = false;
                end = DecodeEnd::Damaged;
            }
            const bool endedEarly = in.Ended() && in.Left() > 0;
            // Whatever the decoder left of the member's data lies before the next record.
            in.SkipRest();
            const auto [tail, tailSize] = out.TakeTail();
            const uint32_t crc = out.Crc();
            const bool crcBad = checkCrc && (crc != h.crc || out.Written() != h.size ||
                                             out.Overflowed() || endedEarly);
            const bool good = end == DecodeEnd::Complete && !endedEarly && !crcBad;
            if (good && !(capped && out.Written() >= limit)) {
                MemberCommitter::Job job;
                job.file = std::move(file);
                job.tail.assign(tail, tail + tailSize);
                job.timed = FromDosTime(h.date, h.time, job.time);
                job.name = target;
                committer.Submit(std::move(job));
                continue;
            }
            // Written as a whole member would be, so a failing write ends the extraction
            // here as well; then the file goes.
            if (int err = WriteFully(file.Fd(), tail, tailSize)) {
                throw EArchiveError(target + ": " + IoErrorText(err, false), false);
            }
            if (capped && out.Written() >= limit) {
                message(Format("%s: larger than %d bytes, not extracted",
                               {name, std::to_string(limit)}));
                continue; // the temporary file goes
            }
            if (crcBad) {
                message(Format("File %s has bad CRC ! Stored CRC is %x, computed CRC is %x.",
                               {target, Hex(h.crc), Hex(crc)}));
            }
            // The temporary file goes; an earlier file of the name stays.
        }
        if (!settled()) {
            return false;
        }
    } catch (const InputFailure& f) {
        // Positioning failed, or a read of the archive.
        if (!settled()) {
            return false;
        }
        message(IoErrorText(f.err, false));
        return false;
    } catch (const std::bad_alloc&) {
        if (!settled()) {
            return false;
        }
        message("Not enough memory to allocate LZW data structures!");
        return false;
    } catch (const std::exception&) {
        settled();
        return false; // writing a member failed; its temporary file is gone
    }
    return whole;
}
