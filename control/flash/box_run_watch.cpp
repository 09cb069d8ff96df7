#include "box_run_watch.h"

#include "flash/flash_logic.h"
#include "net/tncnx.h"

BoxRunWatch::BoxRunWatch(TTnCnx* tn) {
    if (!tn)
        return;
    data_ = connect(tn, &TTnCnx::DataAvailable, this, &BoxRunWatch::Feed);
    closedConn_ = connect(tn, &TTnCnx::SessionClosed, this, [this] { closed_ = true; });
    if (!tn->IsConnected())
        closed_ = true;
}

BoxRunWatch::~BoxRunWatch() {
    disconnect(data_);
    disconnect(closedConn_);
}

void BoxRunWatch::Feed(const QByteArray& chunk) {
    pending_.append(chunk.constData(), size_t(chunk.size()));
    size_t lf;
    while ((lf = pending_.find('\n')) != std::string::npos) {
        Line(pending_.substr(0, lf));
        pending_.erase(0, lf + 1);
    }
    // The prompt stands at the end of the output without a line feed.
    if (pending_.find("ZT>") != std::string::npos)
        promptBack_ = true;
    if (pending_.size() > 4096)
        pending_.erase(0, pending_.size() - 16);
}

void BoxRunWatch::Line(const std::string& line) {
    if (line.find("ZT>") != std::string::npos)
        promptBack_ = true;
    switch (flash::ClassifyErLine(line)) {
    case flash::ErLine::EraseDone:
        eraseDone_ = true;
        break;
    case flash::ErLine::WriteFinished:
        writeFinished_ = true;
        break;
    case flash::ErLine::Reboot:
        rebooting_ = true;
        break;
    case flash::ErLine::EraseFailure:
        ++eraseFailures_;
        break;
    case flash::ErLine::Fatal:
        if (fatalLine_.empty()) {
            fatalLine_ = line;
            while (!fatalLine_.empty() && (fatalLine_.back() == '\r' || fatalLine_.back() == ' '))
                fatalLine_.pop_back();
        }
        break;
    default:
        break;
    }
}
