#pragma once

#include "core/Records.h"

#include <QSet>

/// What requests have left for AppState since it last looked. It keeps no more than AppState would, so it stays small
/// however long the UI thread is busy, while its counts stay exact.
struct Activity {
    static constexpr qsizetype maxAuditEntries = 500;
    static constexpr qsizetype maxMessages = 200;
    /// More addresses than anyone reads off a screen; a client with a token and many addresses gets no further.
    static constexpr qsizetype maxClientIPs = 1000;

    /// Newest first.
    QList<AuditEntry> auditEntries;
    qint64 requests = 0;
    qint64 blockedRequests = 0;
    /// Oldest first.
    QList<ConversationMessage> messages;
    QSet<QString> clientIPs;

    void addAuditEntry(AuditEntry entry);
    void addMessage(ConversationMessage message);
    void addClientIP(const QString &clientIP);
};
