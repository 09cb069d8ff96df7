// What the archive writer and reader share: events, messages, errors.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

// Common base of TZip and TUnZip, the sender passed to their events.
class TZipComponent {
public:
    virtual ~TZipComponent() = default;
};

using TZipProgress = std::function<void(TZipComponent* sender, int16_t progress)>;
using TZipError = std::function<void(TZipComponent* sender, const std::string& message)>;

// Receives every message raised while OnError is not set. The program sets it once (it
// shows a warning box); until then such messages are dropped.
void SetDefaultArchiveMessageHandler(std::function<void(const std::string& message)> handler);

// Raised by TZip::Compress when no complete archive was written, and for input/output
// failures. Reported is true when the reason already went out as a message (OnError or the
// default handler), so the caller need not show it again.
class EArchiveError : public std::runtime_error {
public:
    EArchiveError(const std::string& what, bool reported)
        : std::runtime_error(what), Reported(reported) {}
    bool Reported;
};

namespace ztarc {

// Passes a message to the component's OnError, else to the default handler.
void RaiseMessage(TZipComponent* sender, const TZipError& onError, const std::string& message);

// The nearest integer to num / den, halves to the even neighbour (den > 0).
int64_t RoundHalfEven(uint64_t num, uint64_t den);

// The progress values of one member, fired in order and each once: the values a report after
// every byte would give, with the repeats left out, while the caller reports per block.
class ProgressSteps {
public:
    // Reader: after the k-th compressed byte of a member of total bytes, 100 minus the nearest
    // integer to (total - k + 1) * 100 / total. Writer: after the k-th byte read of a member
    // of total bytes, the nearest integer to (k + 1) * 100 / total. Halves go to the even
    // neighbour; both never fall as k grows.
    enum class Rule { Reader, Writer };

    ProgressSteps() = default;
    ProgressSteps(Rule rule, uint64_t total, std::function<void(int16_t)> fire)
        : rule_(rule), total_(total), fire_(std::move(fire)) {}

    // The first k bytes are done; fires every value not fired yet up to the k-th byte's.
    void Reached(uint64_t k) {
        if (fire_ && k > done_) {
            Advance(k);
        }
    }

private:
    int Value(uint64_t k) const;
    void Advance(uint64_t k);

    Rule rule_ = Rule::Reader;
    uint64_t total_ = 0;
    uint64_t done_ = 0;
    int last_ = -1; // the last value fired; none yet
    std::function<void(int16_t)> fire_;
};

// The message for an input/output failure given by errno; creating selects the meaning of
// ENOENT (a missing folder when creating, a missing file when opening).
std::string IoErrorText(int err, bool creating);

// Replaces every "%s" / "%d" / "%x" in order with the given texts.
std::string Format(std::string pattern, std::initializer_list<std::string> args);

} // namespace ztarc
