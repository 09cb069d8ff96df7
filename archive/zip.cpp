/*
 * Packs a list of files into one archive. The members are settled first, then the fixed header,
 * the members and the central directory go to a temporary file, which takes the archive's name as
 * the last step; failures leave as exceptions and so never reach it. A local header is written
 * before its CRC and packed size are known and is overwritten afterwards, and a copy kept in
 * memory later supplies the member's central directory entry.
 */
#include "zip.h"

#include "crc32.h"
#include "file_util.h"
#include "names.h"
#include "shrink_encoder.h"
#include "zip_format.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using namespace ztarc;

namespace {

constexpr uint64_t kLimit = 0x7FFFFFFF; // sizes and offsets are signed 32-bit
constexpr size_t kMaxName = 255;        // what a reader keeps of a name

struct Member {
    std::string path; // folder and name
    std::string name;
    uint32_t size = 0;
    uint16_t date = 0, time = 0;
};

struct Written {
    LocalHeader header;
    std::string name;
    uint32_t offset = 0;
};

// The exception's flag is true here, where the message has been raised before the throw, and false
// in FailSilently, which raises none.
[[noreturn]] void Fail(TZip* zip, const std::string& message) {
    RaiseMessage(zip, zip->OnError, message);
    throw EArchiveError(message, true);
}

[[noreturn]] void FailSilently(const std::string& what) {
    throw EArchiveError(what, false);
}

// Reads exactly n bytes of a member; a short file is a read failure.
void ReadMember(int fd, uint8_t* buf, size_t n, const std::string& path) {
    size_t got = 0;
    while (got < n) {
        ssize_t r = ::read(fd, buf + got, n - got);
        if (r < 0 && errno == EINTR) {
            continue;
        }
        // A read of 0 bytes means the file ended early and sets no errno, so EIO takes its place.
        if (r <= 0) {
            FailSilently(path + ": " + IoErrorText(r < 0 ? errno : EIO, false));
        }
        got += size_t(r);
    }
}

// Bytes of a member read at a time, and fed to the encoder between two checks of whether
// Shrink can still come out smaller than the member.
constexpr size_t kRead = 262144;
// A full read holds 16 steps, so an attempt that proves hopeless in the first spares the encoder
// the other 15.
constexpr size_t kStep = 16384;

} // namespace

// Whatever can be refused from names, sizes and the member count is refused before the temporary
// file is created.
void TZip::Compress(const std::string& arcName, const std::vector<std::string>& files) {
    struct stat st {};
    if (!Overwrite && ::stat(arcName.c_str(), &st) == 0) {
        Fail(this, Format("No overwite rights for file %s!", {arcName}));
    }
    if (files.empty()) {
        Fail(this, "No files for compress !");
    }

    // Members by name, compared byte by byte; a later file of the same name replaces one.
    const std::string arcFull = ExpandPath(arcName);
    std::map<std::string, Member> members;
    for (const std::string& file : files) {
        // Missing files, folders and devices are passed over without a message; a run left with no
        // member fails below.
        if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
            continue;
        }
        const std::string full = ExpandPath(file);
        if (FileMaskMatch(arcFull, full)) {
            continue; // the archive itself, or a name the same up to its middle part
        }
        Member m;
        m.path = file;
        // The folder is dropped, so a/x.txt and b/x.txt are the same member and the later one in
        // the list wins.
        m.name = SplitPath(full).fileName;
        if (m.name.size() > kMaxName) {
            FailSilently(file + ": file name longer than " + std::to_string(kMaxName) + " bytes");
        }
        if (uint64_t(st.st_size) > kLimit) {
            FailSilently(file + ": 2 GiB or larger, too large for a backup file");
        }
        m.size = uint32_t(st.st_size);
        ToDosTime(st.st_mtime, m.date, m.time);
        try {
            members[m.name] = m;
        } catch (const std::bad_alloc&) {
            Fail(this, "Not enough memory to process all filenames!");
        }
    }
    if (members.empty()) {
        Fail(this, "Nejsou žádné soubory k smrsknutí !");
    }
    // The end record holds the count in 16 bits.
    if (members.size() > 0xFFFF) {
        FailSilently(arcName + ": more members than the format holds");
    }

    std::vector<uint8_t> in;
    std::unique_ptr<ShrinkEncoder> encoder;
    std::unique_ptr<OutFile> out;
    TempFile arc;
    try {
        in.resize(kRead);
    } catch (const std::bad_alloc&) {
        FailSilently("no memory for the buffers");
    }
    try {
        // The callback refers to the pointer itself, which is still null here; it must be set
        // before the first Put.
        encoder = std::make_unique<ShrinkEncoder>(
            [&out](const uint8_t* p, size_t n) { out->Write(p, n); });
    } catch (const std::bad_alloc&) {
        Fail(this, "Not enough memory to allocate LZW data structures!");
    }
    if (!arc.Create(arcName)) {
        Fail(this, "Assignfile fallito!");
    }
    out = std::make_unique<OutFile>(arc.Fd(), arcName);

    uint8_t header[kHeaderSize] = {};
    std::memcpy(header, HeaderMagic.data(), std::min<size_t>(HeaderMagic.size(), 16));
    // The label gets at most 31 of the 32 bytes from 16 to 47, so a zero byte follows even the
    // longest one.
    std::memcpy(header + 16, HeaderLabel.data(), std::min<size_t>(HeaderLabel.size(), 31));
    Put32(header + 48, HeaderValue);
    out->Write(header, kHeaderSize);

    std::vector<Written> written;
    for (const auto& [name, m] : members) {
        FileHandle src(::open(m.path.c_str(), O_RDONLY | O_CLOEXEC));
        if (!src.Valid()) {
            Fail(this, "Nejde otevřít " + name + ".  Překračuji ...");
        }
        Written w;
        w.name = name;
        // The limit check after the previous member keeps this offset within 31 bits.
        w.offset = uint32_t(out->Position());
        w.header.method = kShrunk;
        w.header.time = m.time;
        w.header.date = m.date;
        w.header.size = m.size;
        w.header.nameLength = uint16_t(name.size());
        uint8_t lh[kLocalHeaderSize];
        Put32(lh, kLocalSig);
        w.header.Store(lh + 4);
        out->Write(lh, sizeof lh);
        out->Write(reinterpret_cast<const uint8_t*>(name.data()), name.size());
        const uint64_t dataStart = out->Position();

        // One encoder serves the members in turn. Strings left from the previous member would give
        // codes that a reader, starting afresh, does not know.
        encoder->Reset();
        std::function<void(int16_t)> fire;
        if (OnProgress) {
            fire = [this](int16_t p) { OnProgress(this, p); };
        }
        ProgressSteps progress(ProgressSteps::Rule::Writer, m.size, std::move(fire));
        // Shrink first; as soon as its output can no longer be smaller than the member, the
        // member is stored, exactly as when the whole attempt had come out too large.
        uint32_t crc = 0xFFFFFFFFu;
        uint64_t done = 0;
        bool store = false;
        while (done < m.size && !store) {
            const size_t n = size_t(std::min<uint64_t>(kRead, m.size - done));
            ReadMember(src.Fd(), in.data(), n, m.path);
            crc = Crc32Update(crc, in.data(), n);
            for (size_t at = 0; at < n && !store; at += kStep) {
                const size_t k = std::min(kStep, n - at);
                encoder->Put(in.data() + at, k);
                progress.Reached(done + at + k);
                // For a member of 100 bytes the bound is 99 * 8 = 792 bits: 98 whole bytes and a
                // 9-bit last code make 793, so the attempt ends.
                store = encoder->CannotStayBelow(m.size);
            }
            // The CRC took in the whole read even when encoding stopped part-way, so done counts
            // all of it; the comparison in the stored copy needs the two to agree.
            done += n;
        }
        if (!store) {
            encoder->Finish();
            // Equal size also means stored. An empty member skips the loop and ends up here with 0
            // >= 0.
            store = out->Position() - dataStart >= m.size;
        }
        if (store) {
            // Stored: exactly the recorded size is copied over the Shrink attempt; the part
            // read for it must not have changed meanwhile.
            w.header.method = kStored;
            w.header.compressedSize = m.size;
            out->Seek(dataStart);
            if (::lseek(src.Fd(), 0, SEEK_SET) != 0) {
                FailSilently(m.path + ": " + IoErrorText(errno, false));
            }
            uint32_t again = 0xFFFFFFFFu;
            for (uint64_t copied = 0; copied < m.size;) {
                const size_t n = size_t(std::min<uint64_t>(kRead, m.size - copied));
                ReadMember(src.Fd(), in.data(), n, m.path);
                // Finds the piece in which the first reading ended. With 1,000,000 bytes given up
                // in the second read, done is 524,288: the piece at 0 falls short of it, the piece
                // at 262,144 reaches it. The comparison comes before again is advanced, as it
                // continues from the CRC of the earlier pieces.
                if (copied < done && copied + n >= done) {
                    const size_t seen = size_t(done - copied);
                    if (~Crc32Update(again, in.data(), seen) != ~crc) {
                        FailSilently(m.path + ": changed while it was being packed");
                    }
                }
                again = Crc32Update(again, in.data(), n);
                out->Write(in.data(), n);
                copied += n;
                progress.Reached(copied);
            }
            // Bytes past done were read just once, in this copy, so its CRC is the one that covers
            // the whole member.
            w.header.crc = ~again;
            // The Shrink attempt may have run past the member's size; its remains would otherwise
            // lie before the next header.
            out->Truncate();
        } else {
            w.header.crc = ~crc;
            w.header.compressedSize = uint32_t(out->Position() - dataStart);
        }
        w.header.Store(lh + 4);
        out->WriteAt(w.offset, lh, sizeof lh);
        if (out->Position() > kLimit) {
            FailSilently(arcName + ": the backup would reach 2 GiB, more than the format holds");
        }
        written.push_back(std::move(w));
    }

    const uint64_t centralStart = out->Position();
    for (const Written& w : written) {
        uint8_t ch[kCentralHeaderSize] = {};
        Put32(ch, kCentralSig);
        Put16(ch + 4, kVersionNeeded);
        // Local headers from byte 4 and central ones from byte 6 share the same run of fields, so
        // one Store serves both. Fields not set here stay zero.
        w.header.Store(ch + 6);
        Put32(ch + 38, kDosArchiveAttr);
        Put32(ch + 42, w.offset);
        out->Write(ch, sizeof ch);
        out->Write(reinterpret_cast<const uint8_t*>(w.name.data()), w.name.size());
    }
    const uint64_t centralSize = out->Position() - centralStart;
    uint8_t end[kEndRecordSize] = {};
    Put32(end, kEndSig);
    // The count appears twice, for this disk and for the whole archive, which are the same in an
    // archive of one part.
    Put16(end + 8, uint16_t(written.size()));
    Put16(end + 10, uint16_t(written.size()));
    Put32(end + 12, uint32_t(centralSize));
    Put32(end + 16, uint32_t(centralStart));
    out->Write(end, sizeof end);
    // The check after each member did not include the central directory and this record.
    if (out->Position() > kLimit) {
        FailSilently(arcName + ": the backup would reach 2 GiB, more than the format holds");
    }
    // Buffered bytes must be in the file before it takes its final name.
    out->Flush();
    if (int err = arc.Commit(true)) {
        FailSilently(arcName + ": " + IoErrorText(err, true));
    }
}
