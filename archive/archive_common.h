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

// The message for an input/output failure given by errno; creating selects the meaning of
// ENOENT (a missing folder when creating, a missing file when opening).
std::string IoErrorText(int err, bool creating);

// Replaces every "%s" / "%d" / "%x" in order with the given texts.
std::string Format(std::string pattern, std::initializer_list<std::string> args);

} // namespace ztarc
