#pragma once

#include <QHostAddress>
#include <QString>

#include <optional>

// Where the figures are served: an IP address and a TCP port, written "127.0.0.1:9737" or
// "[::1]:9737". Names are not looked up: what is bound is exactly what the user wrote.
struct MetricsAddress
{
    QHostAddress host;
    quint16 port = 0;

    static inline const QString Default = QStringLiteral("127.0.0.1:9737");

    static std::optional<MetricsAddress> Parse(const QString& text);
    // Only this computer can connect.
    bool IsLoopback() const { return host.isLoopback(); }
    QString ToString() const;
};
