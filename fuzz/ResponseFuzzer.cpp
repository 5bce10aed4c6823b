#include "fuzz/Fuzzing.h"
#include "http/ResponseParser.h"

namespace {

struct Outcome {
    int status = 0;
    QByteArray body;
    bool isComplete = false;
    bool isMalformed = false;
    bool leavesConnectionOpen = false;

    bool operator==(const Outcome &) const = default;
};

Outcome parse(const QList<QByteArrayView> &pieces)
{
    ResponseParser parser;
    QByteArray body;
    for (const QByteArrayView piece : pieces) {
        parser.feed(piece);
        body += parser.takeBody();
    }
    const bool leavesConnectionOpen = parser.leavesConnectionOpen();
    parser.finish();
    return {parser.status(), body, parser.isComplete(), parser.isMalformed(), leavesConnectionOpen};
}

/// Any content comes out of either framing as it went in, also after empty lines, and is not taken for whole when it
/// is cut short.
void checkRoundTrip(QByteArrayView content)
{
    const QByteArray sized =
        "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(content.size()) + "\r\n\r\n" + content.toByteArray();
    QByteArray chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    for (const QByteArrayView piece : inPieces(content)) {
        chunked.append(QByteArray::number(piece.size(), 16)).append("\r\n").append(piece).append("\r\n");
    }
    require(parse({sized}) == Outcome{200, content.toByteArray(), true, false, true});
    require(parse({"\r\n\n", sized}) == parse({sized}));
    require(parse({chunked, "0\r\n\r\n"}) == Outcome{200, content.toByteArray(), true, false, true});
    require(!parse({sized.chopped(1)}).isComplete && !parse({chunked}).isComplete);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const char *data, size_t size)
{
    const QByteArrayView received(data, qsizetype(size));

    // The heads get the fuzzer past checks made inside Qt, where it sees nothing.
    for (const QByteArrayView head :
         {"", "HTTP/1.1 200 OK\r\n", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"}) {
        const Outcome outcome = parse({head, received});
        require(outcome == parse(QList{head} + inPieces(received)));
        require(outcome.status == 0 ? outcome.body.isEmpty() && !outcome.isComplete
                                    : outcome.status >= 200 && outcome.status <= 999);
    }
    checkRoundTrip(received);
    return 0;
}
