#include "config/update_rules.h"

#include "app/links.h"

namespace update {

std::string VersionFileUrlOverride;

std::string VersionFileUrl() {
    return VersionFileUrlOverride.empty() ? std::string(kVersionFileUrl) : VersionFileUrlOverride;
}

bool IsOtherVersion(const std::string& body, const std::string& own) {
    return !body.empty() && body != own;
}

std::string ShownVersion(const std::string& body) {
    if (body.size() <= kShownVersionBytes)
        return body;
    size_t n = kShownVersionBytes;
    // Back off continuation bytes (10xxxxxx) to the start of the character they belong to.
    while (n > 0 && (static_cast<unsigned char>(body[n]) & 0xC0) == 0x80)
        --n;
    return body.substr(0, n);
}

} // namespace update
