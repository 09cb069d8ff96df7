/*
 * Collects the shell output into flags that only ever go up: the constructor hooks the form's line
 * signal and the session's close signal, and Line sorts each line into a flag, a count or the
 * fatal text. Nothing here resets them.
 */
#include "box_run_watch.h"

#include "app/tform1.h"
#include "flash/flash_logic.h"
#include "net/tncnx.h"

BoxRunWatch::BoxRunWatch(TForm1* form) {
    if (!form)
        return;
    data_ = connect(form, &TForm1::BoxLine, this, &BoxRunWatch::Line);
    TTnCnx* tn = form->TnCnx1;
    // With no live session no close signal would come, so the watch starts out as closed.
    if (!tn || !tn->IsConnected()) {
        closed_ = true;
        return;
    }
    closedConn_ = connect(tn, &TTnCnx::SessionClosed, this, [this] { closed_ = true; });
}

BoxRunWatch::~BoxRunWatch() {
    disconnect(data_);
    disconnect(closedConn_);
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
        // Later fatal lines leave the first one unchanged.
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
