// What the main window keeps about its telnet connection beside the documented fields: the
// line cutter over RxBuffer, the quiet-time timer that hands on a held-back tail (prompts end
// without a LF), and whether the connection has ended since the last login started.
#pragma once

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
    }

    LineCutter Cutter;
    QTimer Quiet;
    bool TelnetEnded = false; // the connection failed or closed since TELNETConnect started
};
