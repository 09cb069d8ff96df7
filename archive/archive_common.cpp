#include "archive_common.h"

#include <algorithm>
#include <cerrno>

namespace {
std::function<void(const std::string&)>& DefaultHandler() {
    static std::function<void(const std::string&)> handler;
    return handler;
}
} // namespace

void SetDefaultArchiveMessageHandler(std::function<void(const std::string& message)> handler) {
    DefaultHandler() = std::move(handler);
}

namespace ztarc {

void RaiseMessage(TZipComponent* sender, const TZipError& onError, const std::string& message) {
    if (onError) {
        onError(sender, message);
    } else if (DefaultHandler()) {
        DefaultHandler()(message);
    }
}

int64_t RoundHalfEven(uint64_t num, uint64_t den) {
    uint64_t q = num / den;
    uint64_t r = num % den;
    if (2 * r > den || (2 * r == den && (q & 1))) {
        ++q;
    }
    return static_cast<int64_t>(q);
}

int ProgressSteps::Value(uint64_t k) const {
    if (rule_ == Rule::Reader) {
        return int(100 - RoundHalfEven((total_ - k + 1) * 100, total_));
    }
    return int(RoundHalfEven((k + 1) * 100, total_));
}

void ProgressSteps::Advance(uint64_t k) {
    k = std::min(k, total_);
    if (total_ < 256) {
        // Few bytes: a value may jump by more than one from byte to byte.
        for (uint64_t i = done_ + 1; i <= k; ++i) {
            const int v = Value(i);
            if (v != last_) {
                last_ = v;
                fire_(int16_t(v));
            }
        }
    } else {
        // From one byte to the next the value moves by at most one, so the values up to the
        // k-th byte are every integer from the first byte's to the k-th byte's.
        const int to = Value(k);
        for (int v = last_ < 0 ? Value(1) : last_ + 1; v <= to; ++v) {
            last_ = v;
            fire_(int16_t(v));
        }
    }
    done_ = k;
}

std::string IoErrorText(int err, bool creating) {
    // The codes of the messages are those of the system the format comes from.
    int code;
    switch (err) {
    case ENOENT:
        code = creating ? 3 : 2;
        break;
    case ENOTDIR:
    case ENAMETOOLONG:
        code = 3;
        break;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
        code = 5;
        break;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        code = 101;
        break;
    case EIO:
        code = 100; // read or write fault of the medium
        break;
    default:
        // Other system errors keep their number, moved off the four codes above.
        code = (err == 2 || err == 3 || err == 5 || err == 101) ? 1000 + err : err;
        break;
    }
    switch (code) {
    case 2:
        return "Soubor nebyl nalezen";
    case 3:
        return "Cesta není platná/nebyla nalezana";
    case 5:
        return "Chyba souboru/cesty/syntaxe";
    case 101:
        return "Disk je plný";
    default:
        return "Vstupně/výstupní chyba " + std::to_string(code);
    }
}

std::string Format(std::string pattern, std::initializer_list<std::string> args) {
    std::string out;
    auto it = args.begin();
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '%' && i + 1 < pattern.size() &&
            (pattern[i + 1] == 's' || pattern[i + 1] == 'd' || pattern[i + 1] == 'x') &&
            it != args.end()) {
            out += *it++;
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

} // namespace ztarc
