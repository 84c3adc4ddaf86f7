/*
 * Writes timestamped entries to an optional operation log whose file and size limit come from a
 * settings ini, and can route Qt's own messages into that log. LoadSettings must run first: until
 * it sets a file name, WriteLog does nothing. Each WriteLog call trims an oversized file, then
 * opens the file, appends one entry and closes it.
 */
#include "core/shell/TOperationLog.h"

#include "core/shell/IniFile.h"
#include "core/shell/Platform.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>

#include <QtGlobal>

#include <atomic>
#include <cmath>
#include <cstdio>

namespace {

// Atomic because Qt may deliver messages from any thread; while it is non-null, qtMessageToLog
// sends messages to this log.
std::atomic<const TOperationLog *> capturingLog{nullptr};
QtMessageHandler handlerBefore = nullptr;

void qtMessageToLog(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (const TOperationLog *log = capturingLog.load())
        log->WriteLog(QStringLiteral("[Qt] ") + message);
    // Fatal messages reach stderr even while captured, since Qt ends the program right after them.
    if (type == QtFatalMsg || !capturingLog.load()) {
        std::fputs(qPrintable(message), stderr);
        std::fputc('\n', stderr);
    }
}

} // namespace

void TOperationLog::CaptureQtMessages(const TOperationLog *log)
{
    const bool capturing = capturingLog.load() != nullptr;
    capturingLog.store(log);
    // The previous handler is saved only on the switch from off to on, so moving the capture from
    // one log to another still restores the original handler.
    if (log && !capturing)
        handlerBefore = qInstallMessageHandler(qtMessageToLog);
    else if (!log && capturing)
        qInstallMessageHandler(handlerBefore);
}

void TOperationLog::LoadSettings(const QString &folder)
{
    m_fileName.clear();
    m_maxKBSize = 300;
    const QString path = QDir(folder).filePath(SettingsFileName());
    // An empty settings file is created first so the template below has a place to go; if the file
    // still does not exist, the log stays off.
    if (!QFile::exists(path)) {
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write("\r\n");
    }
    if (!QFile::exists(path))
        return; // the log stays off

    IniFile ini(path);
    if (!ini.load())
        return;
    const QString section = QStringLiteral("Log");
    // "make_line" is what an absent key reads as, which marks a settings file that has not been
    // filled in yet.
    const QString fileName = ini.value(section, QStringLiteral("FileName"), QStringLiteral("make_line"));
    bool ok = false;
    const int maxKB = ini.value(section, QStringLiteral("MaxKBSize"), QStringLiteral("300")).toInt(&ok);
    // A MaxKBSize that is not an integer falls back to 300.
    m_maxKBSize = ok ? maxKB : 300;
    if (fileName == QLatin1String("make_line")) {
        // First start: leave a template to fill in; the log stays off.
        ini.setValue(section, QStringLiteral("FileName"), QString());
        ini.setValue(section, QStringLiteral("MaxKBSize"), QString::number(m_maxKBSize));
        ini.save();
        return;
    }
    m_fileName = fileName;
}

void TOperationLog::WriteLog(const QString &text) const
{
    if (m_fileName.isEmpty())
        return;
    QFileInfo info(m_fileName);
    if (info.exists() && info.size() > qint64(m_maxKBSize) * 1024) {
        QFile in(m_fileName);
        if (in.open(QIODevice::ReadOnly)) {
            // Entries end in "\r\n" but only '\n' is split on, so each line keeps its '\r', and
            // writing it back with "\n" restores CRLF. The empty piece after the final newline is
            // dropped so it is neither counted nor written.
            QList<QByteArray> lines = in.readAll().split('\n');
            in.close();
            if (!lines.isEmpty() && lines.last().isEmpty())
                lines.removeLast();
            // round half to even, as the log always did
            const int drop = int(std::nearbyint(lines.size() * 0.2));
            lines = lines.mid(drop);
            QSaveFile out(m_fileName);
            // Writes in place when no temporary file can be made beside the log.
            out.setDirectWriteFallback(true);
            if (out.open(QIODevice::WriteOnly)) {
                for (const QByteArray &l : lines) {
                    out.write(l);
                    out.write("\n");
                }
                out.commit();
            }
        }
    }
    if (!info.exists())
        QDir().mkpath(info.absolutePath());
    // A new log is readable by its owner only (it names orders, customers and
    // settings); an existing one keeps its mode, also when it is trimmed.
    QFile f(m_fileName);
    if (!Platform::OpenPrivateFile(f, QIODevice::WriteOnly | QIODevice::Append))
        return;
    const QDateTime now = QDateTime::currentDateTime();
    const QLocale locale = QLocale::system();
    // The system locale's short date, followed by a 24-hour time.
    const QString stamp =
        locale.toString(now.date(), QLocale::ShortFormat) + QLatin1Char(' ') + now.time().toString(QStringLiteral("HH:mm:ss"));
    // Entries use "\r\n" line ends and are written as UTF-8.
    QString entry = QStringLiteral("*** ") + stamp + QStringLiteral(" ***\r\n") + text + QStringLiteral("\r\n");
    f.write(entry.toUtf8());
}
