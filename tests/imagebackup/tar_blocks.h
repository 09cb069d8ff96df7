// Tar archives written block by block, hostile ones included, for the tests of the image
// restore's archive check.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

namespace tarblocks {

inline std::string Octal(uint64_t v, size_t width) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%0*llo", int(width - 1), static_cast<unsigned long long>(v));
    return std::string(buf, width - 1) + '\0';
}

// The header block with its checksum filled in.
inline std::string Sealed(std::string h) {
    h.replace(148, 8, std::string(8, ' '));
    unsigned sum = 0;
    for (unsigned char c : h)
        sum += c;
    h.replace(148, 8, Octal(sum, 7) + ' ');
    return h;
}

// One ustar header block.
inline std::string Header(const std::string& name, char type, uint64_t size = 0,
                          const std::string& link = "") {
    std::string h(512, '\0');
    h.replace(0, std::min<size_t>(name.size(), 100), name.substr(0, 100));
    h.replace(100, 8, Octal(type == '5' ? 0755 : 0644, 8));
    h.replace(108, 8, Octal(0, 8));
    h.replace(116, 8, Octal(0, 8));
    h.replace(124, 12, Octal(size, 12));
    h.replace(136, 12, Octal(0, 12));
    h[156] = type;
    h.replace(157, std::min<size_t>(link.size(), 100), link.substr(0, 100));
    h.replace(257, 6, std::string("ustar\0", 6));
    h.replace(263, 2, "00");
    return Sealed(h);
}

// The magic and version fields of the two ustar forms, and of a header with neither.
inline const std::string kPosixMagic("ustar\0"
                                     "00",
                                     8);
inline const std::string kGnuMagic("ustar  \0", 8);
inline const std::string kNoMagic(8, '\0');

// An empty file's header with the ustar prefix field set, under the given magic and version.
inline std::string PrefixedFile(const std::string& prefix, const std::string& name,
                                const std::string& magic) {
    std::string h = Header(name, '0');
    h.replace(257, 8, magic);
    h.replace(345, std::min<size_t>(prefix.size(), 155), prefix.substr(0, 155));
    return Sealed(h);
}

inline std::string Padded(std::string data) {
    data.resize((data.size() + 511) / 512 * 512, '\0');
    return data;
}

inline std::string File(const std::string& name, const std::string& data = "data\n") {
    return Header(name, '0', data.size()) + Padded(data);
}
inline std::string Dir(const std::string& name) {
    return Header(name, '5');
}
inline std::string Symlink(const std::string& name, const std::string& target) {
    return Header(name, '2', 0, target);
}
inline std::string Hardlink(const std::string& name, const std::string& target) {
    return Header(name, '1', 0, target);
}
inline std::string LongName(const std::string& name) {
    return Header("././@LongLink", 'L', name.size() + 1) + Padded(name + '\0');
}
inline const std::string kEnd(1024, '\0');

} // namespace tarblocks
