// Telnet client connection to the box's shell: a QTcpSocket carrying the bytes, libtelnet
// handling the option negotiation. One thread; everything arrives on the event loop.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTcpSocket>

#include <string>

struct telnet_t;
union telnet_event_t;

class TTnCnx : public QObject {
    Q_OBJECT
public:
    // A received chunk handed to DataAvailable holds at most this many bytes.
    static constexpr int MaxChunk = 2048;

    explicit TTnCnx(QObject* parent = nullptr);
    ~TTnCnx() override;

    QString Host;
    quint16 Port = 23;
    // Answer to the server's terminal-type request.
    QByteArray TermType = "VT100";
    // Window size offered by NAWS: wide, so the box shell never wraps a long command line.
    quint16 NawsWidth = 4000;
    quint16 NawsHeight = 50;

    // Closes a socket that is still open, then starts connecting; SessionConnected reports
    // the outcome later on the event loop. Throws std::runtime_error when Host is empty or
    // cannot be resolved.
    void Connect();
    // Closes the connection; SessionClosed follows when one was open or being opened.
    void Close();
    bool IsConnected() const;
    // Sends the bytes as they are (0xFF doubled as the protocol wants). Nothing happens
    // when not connected.
    void SendStr(const std::string& text);
    // New window size (a terminal that was resized); told to the server at once when it
    // has agreed to NAWS, else offered at the next connection.
    void SetWindowSize(quint16 width, quint16 height);

signals:
    // 0 when connected, otherwise a QAbstractSocket::SocketError value + 1.
    void SessionConnected(int error);
    void SessionClosed();
    // One event per received chunk after option handling, at most MaxChunk bytes.
    void DataAvailable(const QByteArray& chunk);

private:
    void onConnected();
    void onDisconnected();
    void onError(QAbstractSocket::SocketError err);
    void onReadyRead();
    void handleEvent(telnet_event_t* ev);
    void sendNaws();
    void quickAck();
    void freeTelnet();
    static void eventThunk(telnet_t* t, telnet_event_t* ev, void* self);

    QTcpSocket socket_;
    telnet_t* telnet_ = nullptr;
    QByteArray received_;    // data bytes of the current socket read, after options
    bool lastWasCR_ = false; // for CR NUL across chunk boundaries
    bool nawsOn_ = false;    // the server asked for our window size
    bool reading_ = false;   // guards against re-entry from handlers processing events
    bool opening_ = false;   // Connect started, SessionConnected not yet sent
    bool open_ = false;      // SessionConnected(0) sent, SessionClosed not yet sent
    quint64 generation_ = 0; // changes at every Connect and Close
};
