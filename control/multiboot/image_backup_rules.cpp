/*
 * Decides, without talking to the box, what an image backup may use and contain. The first part
 * reads the backup header, picks a medium from the free space held in TForm1State and builds names
 * and percentages. The larger part checks a tar archive: TarArchiveProblem reads it header by
 * header and passes each member to one TarScan, which remembers paths and links. Members have to
 * be passed in archive order, because each is judged against those before it, and Finish comes
 * last, when all links are known. An empty string means that no problem was found, any other is
 * the message.
 */
#include "multiboot/image_backup_rules.h"

#include <algorithm>
#include <cstring>
#include <istream>
#include <map>
#include <set>
#include <vector>

#include "app/main_state.h"
#include "multiboot/install_rules.h"
#include "multiboot/survey_rules.h"

namespace mb {

// The magic takes bytes 0 to 15, the label starts at 16 and a four-byte number at 48; the size
// check makes these offsets valid.
std::optional<ImageBackupHeader> ParseImageBackupHeader(std::string_view bytes) {
    if (bytes.size() < kBackupHeaderSize)
        return std::nullopt;
    ImageBackupHeader h;
    h.magic = std::string(bytes.substr(0, 16));
    const std::string_view label = bytes.substr(16, kBackupLabelSize);
    h.label = std::string(label.substr(0, label.find('\0')));
    // Lowest byte first: 00 02 00 00 gives 512. The cast keeps a byte above 7F from being
    // sign-extended.
    for (int i = 3; i >= 0; --i)
        h.value = (h.value << 8) | static_cast<unsigned char>(bytes[48 + size_t(i)]);
    h.oe = h.magic.find("OE01") != std::string::npos;
    return h;
}

// Gives -1 for an unknown mount point, an absent medium or an unreadable figure, which keeps a
// full medium, 0, apart from an unusable one.
int64_t FreeKbOf(const TForm1State& s, const std::string& mountPoint) {
    struct Entry {
        const char* mountPoint;
        bool present;
        const std::string& freeKb;
    };
    const Entry media[] = {{"/mnt/cf", s.MediaPresentCF, s.CfFreeKb},
                           {"/mnt/usb", s.MediaPresentUSB, s.UsbFreeKb},
                           {"/hdd", s.MediaPresentHDD, s.HddFreeKb},
                           {"/mnt/nfs", s.MediaPresentNFS, s.NfsFreeKb}};
    for (const Entry& m : media) {
        if (mountPoint != m.mountPoint)
            continue;
        if (!m.present)
            return -1;
        try {
            return ParseKb(m.freeKb);
        } catch (const std::exception&) {
            return -1;
        }
    }
    return -1;
}

std::string LargestFreeMedium(const TForm1State& s) {
    // Tie order: the first of these with the most free space wins.
    const char* const order[] = {"/mnt/nfs", "/hdd", "/mnt/cf", "/mnt/usb"};
    std::string best;
    int64_t most = -1;
    for (const char* mp : order) {
        const int64_t kb = FreeKbOf(s, mp);
        // Strictly greater keeps the earlier medium on a tie: 5000 Kb on both /hdd and /mnt/usb
        // gives /hdd. A full medium still beats an unusable one, as 0 is above -1.
        if (kb > most) {
            most = kb;
            best = mp;
        }
    }
    return most >= 0 ? best : std::string();
}

int TarPercent(int count, int total) {
    if (total <= 0)
        return 0;
    // The part still to do is rounded down, so the percentage rounds up: 1 of 3 gives 100 - 66 =
    // 34. A count past the total, 5 of 3, gives 166 and is cut to 100.
    const int64_t p = 100 - (int64_t(total) - count) * 100 / total;
    return int(std::max<int64_t>(0, std::min<int64_t>(100, p)));
}

std::string BackupFileName(const std::string& name, bool oe) {
    return name + "_multiboot" + (oe ? "_OE" : "") + ".ztz";
}

std::string MediumWord(const std::string& mountPoint) {
    if (mountPoint == "/hdd")
        return " hard disk.";
    if (mountPoint == "/mnt/cf")
        return " compact flash.";
    if (mountPoint == "/mnt/usb")
        return " usb stick.";
    return " NFS device.";
}

// ---- The tar archive check ----

namespace {

constexpr size_t kBlock = 512;
constexpr uint64_t kLongNameLimit = 65536;
constexpr int kMaxLinkHops = 64;

using Parts = std::vector<std::string>;

std::string Join(const Parts& parts, size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        if (i)
            out += '/';
        out += parts[i];
    }
    return out;
}
std::string Join(const Parts& parts) {
    return Join(parts, parts.size());
}

// Empty components are kept, so "a//b" gives "a", "", "b", and even an empty path gives one
// component.
Parts SplitAll(const std::string& path) {
    Parts out;
    size_t b = 0;
    for (;;) {
        const size_t e = path.find('/', b);
        out.push_back(path.substr(b, e == std::string::npos ? std::string::npos : e - b));
        if (e == std::string::npos)
            return out;
        b = e + 1;
    }
}

std::string Quoted(const std::string& s) {
    return "\"" + s + "\"";
}

// The components of a member name inside the image folder ("." and empty ones left out);
// a reason in why when the name is empty, absolute or climbs with "..".
bool SplitMemberName(const std::string& name, Parts& parts, std::string& why) {
    parts.clear();
    if (name.empty()) {
        why = "The image archive holds a member without a name.";
        return false;
    }
    if (name.front() == '/') {
        why = Quoted(name) + " in the image archive is an absolute name.";
        return false;
    }
    for (std::string& c : SplitAll(name)) {
        if (c.empty() || c == ".")
            continue;
        // Refused even where the name would stay inside, as in "a/../b".
        if (c == "..") {
            why = Quoted(name) + " in the image archive climbs out of its folder with \"..\".";
            return false;
        }
        parts.push_back(std::move(c));
    }
    return true;
}

enum class Lands { Inside, Outside, Loop };

// Where an absolute link target leads: to the image's own root, as the image sees it when it
// runs, or out of the image, as the box's shell sees it while the image is being written.
enum class AbsoluteTargets { FromImageRoot, LeaveImage };

// Follows target from the folder at (changed to where it lands) through the archive's links.
Lands Follow(Parts& at, const std::string& target, const std::map<std::string, std::string>& links,
             AbsoluteTargets absolute, int& hops) {
    if (!target.empty() && target.front() == '/') {
        if (absolute == AbsoluteTargets::LeaveImage)
            return Lands::Outside;
        at.clear();
    }
    for (const std::string& c : SplitAll(target)) {
        if (c.empty() || c == ".")
            continue;
        if (c == "..") {
            // At the top ".." counts as leaving, though a real root directory would stay where it
            // is.
            if (at.empty())
                return Lands::Outside;
            at.pop_back();
            continue;
        }
        // With "a/b" linking to "../c", following "b/d" from a pushes b, finds the link, drops b
        // again, since the target is relative to the folder holding the link, moves to c and ends
        // at "c/d".
        at.push_back(c);
        const auto it = links.find(Join(at));
        if (it == links.end())
            continue;
        // One counter serves the whole recursion, so it bounds depth as well as length; the 65th
        // link ends the walk as a Loop.
        if (++hops > kMaxLinkHops)
            return Lands::Loop;
        at.pop_back();
        const Lands l = Follow(at, it->second, links, absolute, hops);
        if (l != Lands::Inside)
            return l;
    }
    return Lands::Inside;
}

// What the members already seen leave on the box, for the members that follow.
class TarScan {
public:
    // Returns the reason to refuse the member, or an empty string after recording it.
    std::string Member(char type, const std::string& name, const std::string& link, uint64_t size) {
        Parts parts;
        std::string why;
        if (!SplitMemberName(name, parts, why))
            return why;
        // Types '0', NUL and '7' are files with data; '1' to '6' are links, devices, folders and
        // pipes, which have none.
        const bool regular = type == '0' || type == '\0' || type == '7';
        if (!regular && !(type >= '1' && type <= '6'))
            return Quoted(name) + " in the image archive is of a kind a folder's archive does "
                                  "not hold.";
        // TarArchiveProblem skips data for regular types only, so a size here would make it read
        // the data as headers.
        if (!regular && size != 0)
            return Quoted(name) + " in the image archive carries data where none belongs.";
        const std::string path = Join(parts);
        if (path.empty() && type != '5')
            return Quoted(name) + " in the image archive would take the place of the image "
                                  "folder itself.";
        if (const std::string through = ThroughLink(parts); !through.empty())
            return Quoted(name) +
                   " in the image archive would be written through or over the link " +
                   Quoted(through) + ".";
        // A hard link names another member from the top of the archive, so its target obeys the
        // same rules as a member name.
        if (type == '1') {
            Parts target;
            if (!SplitMemberName(link, target, why))
                return why;
            if (target.empty())
                return Quoted(name) + " in the image archive is a hard link to the image "
                                      "folder itself.";
            if (const std::string through = ThroughLink(target); !through.empty())
                return Quoted(name) + " in the image archive is a hard link through the link " +
                       Quoted(through) + ".";
        }
        if (type == '2') {
            if (link.empty())
                return Quoted(name) + " in the image archive is a link without a target.";
            // ThroughLink has refused a member after a link; this is the reverse order, such as a
            // link "a" after "a/b", whose folder is already in paths_.
            if (paths_.count(path))
                return "The link " + Quoted(name) +
                       " in the image archive would take the place of another member.";
            links_[path] = link;
        }
        for (size_t n = 1; n <= parts.size(); ++n)
            paths_.insert(Join(parts, n));
        return {};
    }

    // The folders the restore writes into through the box's shell, which takes an absolute
    // link to the running system's own folders; then every link's target, followed with all the
    // archive's links in place.
    std::string Finish() const {
        for (const char* written : kFoldersWrittenAfterUnpack) {
            Parts at;
            int hops = 0;
            if (Follow(at, written, links_, AbsoluteTargets::LeaveImage, hops) != Lands::Inside)
                return "The folder " + Quoted(written) +
                       " of the image archive leads through its links out of the image on the "
                       "box; the restore writes into that folder.";
        }
        for (const auto& [path, target] : links_) {
            // A relative target starts from the folder holding the link: "etc/x" to "../../y"
            // starts in etc, reaches the top and then leaves it. path is never empty here, so
            // there is a component to pop.
            Parts at = SplitAll(path);
            at.pop_back();
            int hops = 0;
            switch (Follow(at, target, links_, AbsoluteTargets::FromImageRoot, hops)) {
            case Lands::Inside:
                break;
            case Lands::Outside:
                return "The link " + Quoted(path) +
                       " in the image archive points out of the "
                       "image (to " +
                       Quoted(target) + ").";
            case Lands::Loop:
                return "The link " + Quoted(path) +
                       " in the image archive leads round in a "
                       "circle.";
            }
        }
        return {};
    }

private:
    // The first link of the archive that the path passes through or is.
    std::string ThroughLink(const Parts& parts) const {
        for (size_t n = 1; n <= parts.size(); ++n) {
            const std::string p = Join(parts, n);
            if (links_.count(p))
                return p;
        }
        return {};
    }

    std::set<std::string> paths_;
    // Symbolic links only: path to target, the target as the archive gives it.
    std::map<std::string, std::string> links_;
};

std::string Field(const unsigned char* p, size_t n) {
    size_t len = 0;
    while (len < n && p[len] != 0)
        ++len;
    return std::string(reinterpret_cast<const char*>(p), len);
}

// A numeric header field: octal digits between blanks and NULs, or base-256 (GNU).
std::optional<uint64_t> Number(const unsigned char* p, size_t n) {
    // The top bit marks base-256 and the next one a negative number; the six bits left begin the
    // value.
    if (p[0] & 0x80) {
        if (p[0] & 0x40)
            return std::nullopt; // negative
        uint64_t v = p[0] & 0x3f;
        for (size_t i = 1; i < n; ++i) {
            // Below 2^55 one more byte stays under 2^63; the octal branch keeps the same limit, so
            // the signed comparison in ChecksumFits and the rounding in Padded cannot overflow.
            if (v >> 55)
                return std::nullopt;
            v = (v << 8) | p[i];
        }
        return v;
    }
    size_t i = 0;
    while (i < n && p[i] == ' ')
        ++i;
    uint64_t v = 0;
    bool digits = false;
    for (; i < n && p[i] >= '0' && p[i] <= '7'; ++i) {
        if (v >> 60)
            return std::nullopt;
        // Octal 1750 becomes 1, 15, 125 and then 1000.
        v = v * 8 + uint64_t(p[i] - '0');
        digits = true;
    }
    for (; i < n; ++i)
        if (p[i] != ' ' && p[i] != 0)
            return std::nullopt;
    if (!digits)
        return std::nullopt;
    return v;
}

bool ChecksumFits(const unsigned char* h) {
    const std::optional<uint64_t> stored = Number(h + 148, 8);
    if (!stored)
        return false;
    uint64_t plain = 0;
    // Some tars summed the bytes as signed characters, which differs once a byte is above 7F;
    // either sum is accepted.
    int64_t withSign = 0;
    for (size_t i = 0; i < kBlock; ++i) {
        // The checksum's own eight bytes count as blanks, adding 8 * 32 = 256.
        const bool inField = i >= 148 && i < 156;
        plain += inField ? ' ' : h[i];
        withSign += inField ? ' ' : static_cast<signed char>(h[i]);
    }
    return *stored == plain || int64_t(*stored) == withSign;
}

bool AllZero(const unsigned char* h) {
    for (size_t i = 0; i < kBlock; ++i)
        if (h[i])
            return false;
    return true;
}

// 0 stays 0, 1 and 512 give 512, 1000 gives 1024.
uint64_t Padded(uint64_t size) {
    return (size + kBlock - 1) / kBlock * kBlock;
}

// Skips n bytes of member data; false when the archive ends first.
bool Skip(std::istream& in, uint64_t n) {
    // ignore takes a signed count, which a claimed size can exceed; in steps of 1 GiB every count
    // fits and gcount shows a short archive.
    constexpr uint64_t step = uint64_t(1) << 30;
    while (n > 0) {
        const uint64_t k = std::min(n, step);
        in.ignore(std::streamsize(k));
        if (uint64_t(in.gcount()) != k)
            return false;
        n -= k;
    }
    return true;
}

constexpr const char* kCutShort = "The image archive is cut short.";
constexpr const char* kDamaged = "The image archive is damaged: a member header does not add up.";

} // namespace

std::string TarArchiveProblem(std::istream& in) {
    TarScan scan;
    unsigned char h[kBlock];
    // Long names come as members of their own ahead of the header they belong to, and wait here
    // for it.
    std::optional<std::string> longName, longLink;
    size_t members = 0;
    for (;;) {
        in.read(reinterpret_cast<char*>(h), kBlock);
        const std::streamsize got = in.gcount();
        // The end of the stream on a block boundary ends the archive, with or without zero blocks
        // before it.
        if (got == 0)
            break;
        if (got != std::streamsize(kBlock))
            return kCutShort;
        // A lone zero block does not end the archive for every tar: whatever follows is
        // checked too.
        if (AllZero(h))
            continue;
        // The zero test has to come first: such a block has no checksum digits and would be called
        // damaged.
        if (!ChecksumFits(h))
            return kDamaged;
        const std::optional<uint64_t> size = Number(h + 124, 12);
        if (!size)
            return kDamaged;
        const char type = char(h[156]);
        if (type == 'L' || type == 'K') {
            if (*size > kLongNameLimit)
                return "The image archive holds a name longer than any folder's.";
            std::string data(size_t(Padded(*size)), '\0');
            in.read(data.data(), std::streamsize(data.size()));
            if (size_t(in.gcount()) != data.size())
                return kCutShort;
            data.resize(size_t(*size));
            (type == 'L' ? longName : longLink) = data.substr(0, data.find('\0'));
            continue;
        }
        if (type == 'x' || type == 'g')
            return "The image archive carries extended headers, which a box's tar does not "
                   "write.";
        std::string name = Field(h, 100);
        // The box's tar puts a non-empty prefix field in front of the name under either ustar
        // magic, the GNU one included; other headers have no such field to read.
        if (const std::string prefix = Field(h + 345, 155); !prefix.empty()) {
            if (std::memcmp(h + 257, "ustar", 5) != 0)
                return Quoted(name) + " in the image archive carries a name prefix in a header "
                                      "without the ustar mark.";
            name = prefix + "/" + name;
        }
        if (longName) {
            // A tar without the long-name extension would take the header's own name.
            Parts ignored;
            std::string why;
            if (!SplitMemberName(name, ignored, why))
                return why;
            name = *longName;
        }
        const std::string link = longLink ? *longLink : Field(h + 157, 100);
        // They serve one header only; the next member falls back to its own fields.
        longName.reset();
        longLink.reset();
        ++members;
        if (std::string problem = scan.Member(type, name, link, *size); !problem.empty())
            return problem;
        const bool regular = type == '0' || type == '\0' || type == '7';
        if (regular && !Skip(in, Padded(*size)))
            return kCutShort;
    }
    // A long name was read but the header it belongs to never came.
    if (longName || longLink)
        return kCutShort;
    if (members == 0)
        return "The image archive holds no files.";
    return scan.Finish();
}

} // namespace mb
