#include "tests/support/Orca.h"

#include "tests/support/Waiting.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

using namespace std::chrono_literals;

namespace {

/// Orca as its own launcher (with the system's Python) starts it, but with no speech server, and with what it says
/// written to a file, one JSON string a line, by the log that Orca keeps of its speech for its own regression tests.
/// Its debug log would tell that too, but would make it ask the program about every event, which slows it down
/// enough to miss keys on a busy machine. Its launcher would also refuse to start while another test's Orca runs.
constexpr auto launcher = R"(
import json, logging, sys
if len(sys.argv) > 3:
    from orca import debug
    debug.debugLevel = debug.LEVEL_INFO
    debug.debugFile = open(sys.argv[3], "w", buffering=1)
from orca import orca
class Said(logging.Formatter):
    def format(self, record):
        return json.dumps(record.getMessage())
said = logging.FileHandler(sys.argv[1], mode="w")
said.setFormatter(Said())
logging.getLogger("speech").addHandler(said)
orca.getSettingsManager().activate(sys.argv[2], {"speechServerFactory": "", "enableBraille": False})
sys.exit(orca.main())
)";

/// Its settings and its log, in the test's home.
QString madeFolder()
{
    const QString folder = QDir::home().filePath("orca");
    QDir().mkpath(folder);
    return folder;
}

} // namespace

Orca::Orca(const ScreenReader & /*reader*/, Debugging debugging)
    : m_folder(madeFolder())
    , m_process("env", QStringList{"GSETTINGS_BACKEND=memory", "/usr/bin/python3", "-c", launcher,
                                   m_folder + "/said.log", m_folder}
                           + (debugging == Debugging::On ? QStringList{m_folder + "/debug.log"} : QStringList()))
    , m_log(m_folder + "/said.log")
{
    require(waitUntil([this] {
                if (!m_log.isOpen()) {
                    std::ignore = m_log.open(QIODevice::ReadOnly);
                }
                read();
                return m_said.contains("Screen reader on.");
            }),
            "Orca does not start: " + m_process.output());
    mark();
}

Orca::~Orca()
{
    // It would end on SIGTERM only once an event wakes it, and has nothing to keep.
    m_process.kill();
}

void Orca::read()
{
    if (!m_log.isOpen()) {
        return;
    }
    m_unread += m_log.readAll();
    // "SPEECH OUTPUT: 'text'", and after it the voice, if any: " voice=name" or " {...}".
    static const QRegularExpression said(R"(^SPEECH OUTPUT: '(.*)'(?: voice=\S+)?(?: ?\{.*\})?$)",
                                         QRegularExpression::DotMatchesEverythingOption);
    for (qsizetype end = m_unread.indexOf('\n'); end >= 0; end = m_unread.indexOf('\n')) {
        const QJsonValue line = QJsonDocument::fromJson('[' + m_unread.first(end) + ']').array().first();
        m_unread.remove(0, end + 1);
        if (const QRegularExpressionMatch match = said.match(line.toString()); match.hasMatch()) {
            m_said.append(match.captured(1));
        }
    }
}

void Orca::mark()
{
    read();
    m_mark = m_said.size();
}

QStringList Orca::heard()
{
    read();
    return m_said.sliced(m_mark);
}

bool Orca::hears(const QString &piece)
{
    return waitUntil([&] { return heard().join(u' ').contains(piece); }, 10s);
}

void Orca::waitToHear(const QString &piece)
{
    require(hears(piece), "Orca does not say \"" + piece + "\" but: " + heard().join(u' '));
}
