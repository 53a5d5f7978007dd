#include "MetricsPublisher.h"

#include "MetricsAddress.h"
#include "MetricsExposition.h"
#include "MetricsServer.h"

using namespace Qt::StringLiterals;

MetricsPublisher::MetricsPublisher()
    : chosenAddress(MetricsAddress::Default), m_board(std::make_shared<MetricsBoard>())
{
}

MetricsPublisher::~MetricsPublisher() = default;

QString MetricsPublisher::Serve(const QString& address)
{
    const std::optional<MetricsAddress> parsed = MetricsAddress::Parse(address);
    if (!parsed)
        return u"The figures cannot be served at \"%1\": give an IP address and a port, as %2."_s
            .arg(address, MetricsAddress::Default);
    if (!m_server) {
        // The page is made on the server's thread from the last snapshot posted, once for all
        // the scrapes until the next.
        m_server = std::make_unique<MetricsServer>(
            [board = m_board, shown = std::shared_ptr<const MetricsSnapshot>(),
             page = QByteArray()]() mutable {
                std::shared_ptr<const MetricsSnapshot> current = board->Current();
                if (current != shown) {
                    page = MetricsExposition::Text(*current);
                    shown = std::move(current);
                }
                return page;
            });
    }
    const QString failure = m_server->Listen(parsed->host, parsed->port);
    if (!failure.isEmpty()) {
        m_server.reset();
        return u"The figures cannot be served at %1: %2"_s.arg(parsed->ToString(), failure);
    }
    return {};
}

void MetricsPublisher::Stop()
{
    m_server.reset();
}

quint16 MetricsPublisher::Port() const
{
    return m_server ? m_server->Port() : 0;
}

void MetricsPublisher::Post(std::shared_ptr<const MetricsSnapshot> snapshot)
{
    m_board->Post(std::move(snapshot));
}
