#include "core/Activity.h"

void Activity::addAuditEntry(AuditEntry entry)
{
    ++requests;
    blockedRequests += entry.granted ? 0 : 1;
    auditEntries.prepend(std::move(entry));
    if (auditEntries.size() > maxAuditEntries) {
        auditEntries.removeLast();
    }
}

void Activity::addMessage(ConversationMessage message)
{
    messages.append(std::move(message));
    if (messages.size() > maxMessages) {
        messages.removeFirst();
    }
}

void Activity::addClientIP(const QString &clientIP)
{
    if (clientIPs.size() < maxClientIPs) {
        clientIPs.insert(clientIP);
    }
}
