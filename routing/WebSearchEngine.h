#pragma once

#include <QCoroTask>
#include <QString>

/// Web search and page fetching, as plain text for a model to read. Failures come back as such texts too.
namespace WebSearchEngine {

inline constexpr qint64 defaultMaxResults = 5;
inline constexpr qint64 defaultMaxChars = 4000;

QCoro::Task<QString> search(QString query, qint64 maxResults);
QCoro::Task<QString> fetchPage(QString url, qint64 maxChars);

/// The numbered result list for a DuckDuckGo HTML page; empty when it holds no result.
[[nodiscard]] QString parseDDGResults(const QString &html, qint64 maxResults);
/// The page without its scripts, styles and tags.
[[nodiscard]] QString pageText(const QString &html);

} // namespace WebSearchEngine
