#include "tncnx.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QTimer>

#include <cstddef>
#include <libtelnet.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <stdexcept>

namespace {
// What we accept: the server echoes and suppresses go-ahead, we never echo; we tell our
// terminal type and window size when asked.
const telnet_telopt_t kTelopts[] = {{TELNET_TELOPT_ECHO, TELNET_WONT, TELNET_DO},
                                    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
                                    {TELNET_TELOPT_TTYPE, TELNET_WILL, TELNET_DONT},
                                    {TELNET_TELOPT_NAWS, TELNET_WILL, TELNET_DONT},
                                    {-1, 0, 0}};
} // namespace

TTnCnx::TTnCnx(QObject* parent) : QObject(parent) {
    connect(&socket_, &QTcpSocket::connected, this, &TTnCnx::onConnected);
    connect(&socket_, &QTcpSocket::disconnected, this, &TTnCnx::onDisconnected);
    connect(&socket_, &QTcpSocket::errorOccurred, this, &TTnCnx::onError);
    connect(&socket_, &QTcpSocket::readyRead, this, &TTnCnx::onReadyRead);
}

TTnCnx::~TTnCnx() {
    socket_.disconnect(this);
    socket_.abort();
    freeTelnet();
}

void TTnCnx::freeTelnet() {
    if (telnet_) {
        telnet_free(telnet_);
        telnet_ = nullptr;
    }
}

void TTnCnx::Connect() {
    if (socket_.state() != QAbstractSocket::UnconnectedState)
        Close();
    if (Host.trimmed().isEmpty())
        throw std::runtime_error("No host given.");
    QHostAddress addr;
    if (!addr.setAddress(Host.trimmed())) {
        const QHostInfo info = QHostInfo::fromName(Host.trimmed());
        if (info.error() != QHostInfo::NoError || info.addresses().isEmpty())
            throw std::runtime_error(("Host not found: " + Host).toStdString());
        addr = info.addresses().first();
    }
    freeTelnet();
    telnet_ = telnet_init(kTelopts, &TTnCnx::eventThunk, 0, this);
    lastWasCR_ = false;
    nawsOn_ = false;
    received_.clear();
    ++generation_;
    opening_ = true;
    open_ = false;
    socket_.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    socket_.connectToHost(addr, Port);
}

void TTnCnx::Close() {
    const bool wasOpen = open_ || opening_;
    opening_ = false;
    open_ = false;
    ++generation_;
    socket_.abort();
    freeTelnet();
    if (wasOpen)
        emit SessionClosed();
}

bool TTnCnx::IsConnected() const {
    return open_ && socket_.state() == QAbstractSocket::ConnectedState;
}

void TTnCnx::SetWindowSize(quint16 width, quint16 height) {
    NawsWidth = width;
    NawsHeight = height;
    if (telnet_ && nawsOn_ && socket_.state() == QAbstractSocket::ConnectedState) {
        sendNaws();
        socket_.flush();
    }
}

void TTnCnx::SendStr(const std::string& text) {
    if (!telnet_ || socket_.state() != QAbstractSocket::ConnectedState)
        return;
    telnet_send(telnet_, text.data(), text.size());
    socket_.flush();
}

void TTnCnx::quickAck() {
    // The box's telnet server sends an echo and what follows it in separate small segments,
    // each waiting for our ACK (Nagle); a delayed ACK would add some 40 ms to every exchange.
    const qintptr fd = socket_.socketDescriptor();
    if (fd >= 0) {
        int one = 1;
        ::setsockopt(int(fd), IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
    }
}

void TTnCnx::onConnected() {
    opening_ = false;
    open_ = true;
    socket_.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    quickAck();
    // Offer the window size before the server asks, so the shell starts with it.
    telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_NAWS);
    emit SessionConnected(0);
}

void TTnCnx::onDisconnected() {
    if (open_ || opening_) {
        // Data that came with the close still goes out first.
        onReadyRead();
        open_ = false;
        opening_ = false;
        emit SessionClosed();
    }
}

void TTnCnx::onError(QAbstractSocket::SocketError err) {
    if (opening_) {
        opening_ = false;
        socket_.abort();
        emit SessionConnected(int(err) + 1);
    }
}

void TTnCnx::onReadyRead() {
    // A handler of DataAvailable may process events; Qt does not emit readyRead while we
    // are inside it, so the outer loop picks up whatever arrived meanwhile.
    if (reading_)
        return;
    reading_ = true;
    const quint64 gen = generation_;
    while (telnet_ && gen == generation_ && socket_.bytesAvailable() > 0) {
        const QByteArray raw = socket_.readAll();
        quickAck(); // the kernel clears it again after a while
        received_.clear();
        telnet_recv(telnet_, raw.constData(), size_t(raw.size()));
        const QByteArray data = received_;
        received_.clear();
        // A handler may close or reconnect; the rest of this read then belongs to no one.
        for (qsizetype pos = 0; pos < data.size() && gen == generation_; pos += MaxChunk)
            emit DataAvailable(data.mid(pos, MaxChunk));
    }
    reading_ = false;
    if (telnet_ && socket_.bytesAvailable() > 0)
        QTimer::singleShot(0, this, &TTnCnx::onReadyRead);
}

void TTnCnx::eventThunk(telnet_t*, telnet_event_t* ev, void* self) {
    static_cast<TTnCnx*>(self)->handleEvent(ev);
}

void TTnCnx::sendNaws() {
    const unsigned char sb[4] = {(unsigned char)(NawsWidth >> 8), (unsigned char)(NawsWidth & 0xff),
                                 (unsigned char)(NawsHeight >> 8),
                                 (unsigned char)(NawsHeight & 0xff)};
    telnet_subnegotiation(telnet_, TELNET_TELOPT_NAWS, reinterpret_cast<const char*>(sb), 4);
}

void TTnCnx::handleEvent(telnet_event_t* ev) {
    switch (ev->type) {
    case TELNET_EV_DATA:
        // A CR NUL pair stands for a bare CR: drop the NUL.
        for (size_t i = 0; i < ev->data.size; ++i) {
            const char c = ev->data.buffer[i];
            if (c == '\0' && lastWasCR_) {
                lastWasCR_ = false;
                continue;
            }
            lastWasCR_ = (c == '\r');
            received_.append(c);
        }
        break;
    case TELNET_EV_SEND:
        socket_.write(ev->data.buffer, qint64(ev->data.size));
        break;
    case TELNET_EV_DO:
        if (ev->neg.telopt == TELNET_TELOPT_NAWS) {
            nawsOn_ = true;
            sendNaws();
        }
        break;
    case TELNET_EV_DONT:
        if (ev->neg.telopt == TELNET_TELOPT_NAWS)
            nawsOn_ = false;
        break;
    case TELNET_EV_TTYPE:
        if (ev->ttype.cmd == TELNET_TTYPE_SEND)
            telnet_ttype_is(telnet_, TermType.constData());
        break;
    case TELNET_EV_ERROR:
        // A broken option sequence: the stream can no longer be trusted.
        QTimer::singleShot(0, this, &TTnCnx::Close);
        break;
    default:
        break;
    }
}
