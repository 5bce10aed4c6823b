#include "routing/WebSearchEngine.h"

#include "core/AppConfig.h"
#include "core/Text.h"
#include "platform/Log.h"
#include "routing/PublicWeb.h"

#include <QRegularExpression>

using namespace std::chrono_literals;

namespace {

constexpr qsizetype maxPageSize = 5 * 1024 * 1024;

Upstream::Request pageRequest(const QUrl &url, std::chrono::seconds timeout)
{
    return {
        .url = url,
        .headers = {{"User-Agent", "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36"}},
        .timeout = timeout,
        .bodyLimit = maxPageSize,
    };
}

std::optional<QString> decodePage(QByteArrayView body)
{
    // The size limit may have cut through the last character.
    const int maxCutBytes = body.size() == maxPageSize ? 3 : 0;
    std::optional<QString> text;
    for (int cut = 0; cut <= maxCutBytes && !text; ++cut) {
        text = Text::fromUtf8(body.chopped(cut));
    }
    return text;
}

// Pages are hostile input. These two run in linear time, where the equivalent regular expressions take quadratic
// time over a page of tags that never close.

QString withoutElements(QStringView html, const QString &name)
{
    const QString opening = '<' + name;
    const QString closing = "</" + name + '>';
    QString result;
    while (true) {
        const qsizetype start = html.indexOf(opening);
        const qsizetype content = start < 0 ? -1 : html.indexOf(u'>', start);
        const qsizetype end = content < 0 ? -1 : html.indexOf(closing, content);
        if (end < 0) {
            return result.append(html);
        }
        result.append(html.first(start));
        html = html.sliced(end + closing.size());
    }
}

QString withTagsReplaced(QStringView html, QStringView replacement)
{
    QString result;
    while (true) {
        const qsizetype start = html.indexOf(u'<');
        const qsizetype end = start < 0 ? -1 : html.indexOf(u'>', start);
        if (end < 0) {
            return result.append(html);
        }
        result.append(html.first(start)).append(end == start + 1 ? u"<>" : replacement);
        html = html.sliced(end + 1);
    }
}

QString withBasicEntitiesDecoded(QString text)
{
    return text.replace("&amp;", "&").replace("&lt;", "<").replace("&gt;", ">");
}

/// The text of the link element that carries `anchor` among its attributes.
QString linkText(QStringView block, QStringView anchor)
{
    const qsizetype attribute = block.indexOf(anchor);
    const qsizetype start = attribute < 0 ? -1 : block.indexOf(u'>', attribute);
    const qsizetype end = start < 0 ? -1 : block.indexOf(u"</a>", start);
    return end < 0 ? QString() : withTagsReplaced(block.sliced(start + 1, end - start - 1), {});
}

/// Result links lead through a redirector that carries the real address in its "uddg" parameter.
QString unwrapLink(const QString &link)
{
    if (!link.contains(u"uddg=")) {
        return link;
    }
    const QString target = link.section("uddg=", 1).section(u'&', 0, 0);
    return Text::percentDecoded(target).value_or(target);
}

QCoro::Task<QString> duckDuckGoSearch(QString query, qint64 maxResults)
{
    const QUrl url = Upstream::address(AppConfig::baseURL(WebService::search) + "/html/?q="
                                       + QString::fromLatin1(QUrl::toPercentEncoding(query, "!$'()*,;:@/?")));
    if (!url.isValid()) {
        co_return {};
    }
    const Upstream::Reply reply = co_await Upstream::send(pageRequest(url, 10s));
    if (reply.failure) {
        Log::line("[WebSearch] DuckDuckGo error: " + *reply.failure);
    }
    if (reply.failure || reply.status != 200) {
        co_return {};
    }
    co_return co_await Async::onPool(
        [&] { return WebSearchEngine::parseDDGResults(decodePage(reply.body).value_or(QString()), maxResults); });
}

} // namespace

QCoro::Task<QString> WebSearchEngine::search(QString query, qint64 maxResults)
{
    const QString results = co_await duckDuckGoSearch(query, maxResults);
    co_return results.isEmpty() ? "Web search failed. No results found for: " + query : results;
}

QCoro::Task<QString> WebSearchEngine::fetchPage(QString url, qint64 maxChars)
{
    const QUrl address(url.trimmed());
    if (!address.isValid() || address.isRelative()) {
        co_return QString("Invalid URL");
    }
    const Upstream::Reply reply = co_await PublicWeb::send(pageRequest(address, 15s));
    if (reply.failure) {
        co_return "Failed to fetch page: " + *reply.failure;
    }
    co_return co_await Async::onPool([&] {
        const std::optional<QString> html = decodePage(reply.body);
        return html ? Text::firstCharacters(pageText(*html), maxChars) : "Could not decode page";
    });
}

QString WebSearchEngine::parseDDGResults(const QString &html, qint64 maxResults)
{
    static const QRegularExpression linkPattern(R"(class="result__a"[^>]*?href="([^"]*))");
    maxResults = std::clamp<qint64>(maxResults, 0, 100);

    QString list;
    qint64 count = 0;
    // The first piece is what precedes the first result.
    for (const QString &block : html.split(R"(class="result results_links)").mid(0, maxResults + 1)) {
        const QRegularExpressionMatch link = linkPattern.match(block);
        const QString title = linkText(block, uR"(class="result__a")").trimmed();
        const QString snippet = withBasicEntitiesDecoded(linkText(block, uR"(class="result__snippet")"))
                                    .replace("&quot;", "\"")
                                    .replace("&#x27;", "'")
                                    .trimmed();
        if (!link.hasMatch() || (title.isEmpty() && snippet.isEmpty()) || count == maxResults) {
            continue;
        }
        list += '[' + QString::number(++count) + "] " + title + '\n';
        if (!snippet.isEmpty()) {
            list += snippet + '\n';
        }
        list += "URL: " + unwrapLink(link.captured(1)) + "\n\n";
    }
    return list.isEmpty() ? list : "Web search results for query:\n\n" + list;
}

QString WebSearchEngine::pageText(const QString &html)
{
    const QString content = withoutElements(withoutElements(html, "script"), "style");
    return withBasicEntitiesDecoded(withTagsReplaced(content, u" ").simplified()).replace("&nbsp;", " ").trimmed();
}
