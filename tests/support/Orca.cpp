#include "tests/support/Orca.h"

#include "tests/support/Waiting.h"

#include <QDir>
#include <QRegularExpression>

#include <csignal>

using namespace std::chrono_literals;

namespace {

/// Orca as its own launcher (with the system's Python) starts it, but with no speech server, so that what it says only
/// reaches the log, which is written line by line. Its launcher would also refuse to start while another test's Orca
/// runs.
constexpr auto launcher = R"(
import sys
from orca import debug
debug.debugLevel = debug.LEVEL_INFO
debug.eventDebugLevel = debug.LEVEL_OFF
debug.debugFile = open(sys.argv[1], "w", buffering=1)
from orca import orca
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

Orca::Orca(const ScreenReader & /*reader*/)
    : m_folder(madeFolder())
    , m_process("env",
                {"GSETTINGS_BACKEND=memory", "/usr/bin/python3", "-c", launcher, m_folder + "/debug.log", m_folder})
    , m_log(m_folder + "/debug.log")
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
    ::kill(m_process.id(), SIGKILL);
}

void Orca::read()
{
    if (!m_log.isOpen()) {
        return;
    }
    m_unread += m_log.readAll();
    // "SPEECH OUTPUT: 'text'{voice}" or "... 'text' voice=name{voice}"; a line break in the text goes on in a line
    // of its own, indented.
    static const QRegularExpression said(R"(SPEECH OUTPUT: '(.*)'(?: voice=\S+)?\{.*\}$)",
                                         QRegularExpression::DotMatchesEverythingOption);
    for (qsizetype end = m_unread.indexOf('\n'); end >= 0; end = m_unread.indexOf('\n')) {
        const QString line = QString::fromUtf8(m_unread.first(end));
        m_unread.remove(0, end + 1);
        if (line.contains("SPEECH OUTPUT: '")) {
            m_speaking = line;
        } else if (!m_speaking.isEmpty() && line.startsWith(QString(18, u' '))) {
            m_speaking += u'\n' + line.sliced(18);
        } else {
            continue;
        }
        if (const QRegularExpressionMatch match = said.match(m_speaking); match.hasMatch()) {
            m_said.append(match.captured(1));
            m_speaking.clear();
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
