#pragma once

#include "pms/PmsKeys.h"
#include "pms/PmsLink.h"
#include "pms/PmsSettings.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <memory>

// One PMS connection at a time, listened for or made, fed to the link; the
// key requests are served on this station's encoder by the key desk.
class PmsService : public QObject
{
    Q_OBJECT
public:
    PmsService(const Pms::Settings &settings, QHash<QString, bool> enabledActions, QObject *parent = nullptr);
    ~PmsService() override;

    // Starts listening or connecting; false with *error when it cannot.
    bool start(QString *error);
    quint16 port() const;

private:
    void onNewConnection();
    void attach(QTcpSocket *socket);
    void onReadyRead();
    void onDisconnected();
    void onTick();
    void connectToPms();
    void dropConnection();
    bool waitForNextCard(int key, int keys, const QString &previousRom);
    void event(const QString &text);
    void writeState(const QString &state);

    Pms::Settings m_settings;
    Pms::KeyDesk m_desk;
    std::unique_ptr<Pms::Link> m_link;
    QTcpServer m_server;
    QPointer<QTcpSocket> m_socket;
    QTimer m_tick;
    QElapsedTimer m_clock;
    qint64 m_reconnectAt = -1;
    QString m_state;
};
