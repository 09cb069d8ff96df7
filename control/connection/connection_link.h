// What the main window keeps about its telnet connection beside the documented fields: the
// line cutter over RxBuffer, the quiet-time timer that hands on a held-back tail (prompts end
// without a LF), whether the connection has ended since the last login started, and when the
// box last sent anything (for the silence limit of the waits).
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include "connection/line_cutter.h"

class ConnectionLink : public QObject {
    Q_OBJECT
public:
    // Time without input after which held-back text is parsed as a line.
    static constexpr int QuietMs = 30;

    ConnectionLink(std::string& rxBuffer, QObject* parent) : QObject(parent), Cutter(rxBuffer) {
        Quiet.setSingleShot(true);
        Quiet.setInterval(QuietMs);
        Clock.start();
    }

    int64_t NowMs() const { return Clock.elapsed(); }

    LineCutter Cutter;
    QTimer Quiet;
    bool TelnetEnded = false; // the connection failed or closed since TELNETConnect started
    QElapsedTimer Clock;      // the clock of the waits
    int64_t LastInputMs = 0;  // when the box last sent anything, on Clock
};
