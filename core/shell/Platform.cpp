#include "Platform.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTextCodec>

#ifdef Q_OS_WIN
#include <windows.h>
#endif
#ifdef Q_OS_LINUX
#include <sys/prctl.h>
#include <sys/resource.h>
#endif

namespace Platform {

QByteArray AnsiCodePageName()
{
#ifdef Q_OS_WIN
    return "windows-" + QByteArray::number(uint(GetACP()));
#else
    const QByteArray fromEnv = qgetenv("OLNK5_ANSI_CODEPAGE").trimmed();
    if (!fromEnv.isEmpty() && QTextCodec::codecForName(fromEnv))
        return fromEnv;
    return QByteArrayLiteral("windows-1250");
#endif
}

static QTextCodec *ansiCodec()
{
    QTextCodec *c = QTextCodec::codecForName(AnsiCodePageName());
    return c ? c : QTextCodec::codecForName("windows-1250");
}

QByteArray EncodeAnsi(const QString &text)
{
    return ansiCodec()->fromUnicode(text);
}

QString DecodeAnsi(const QByteArray &bytes)
{
    return ansiCodec()->toUnicode(bytes);
}

QString RoamingAppDataFolder()
{
#ifdef Q_OS_WIN
    QString dir = qEnvironmentVariable("APPDATA");
#else
    QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
#endif
    if (dir.isEmpty())
        return QString();
    dir.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir;
}

QString BuildVersion()
{
    return QStringLiteral(OLNK5_VERSION_STRING);
}

void SetBrowserEmulationMode()
{
#ifdef Q_OS_WIN
    QSettings key(
        QStringLiteral(
            "HKEY_CURRENT_USER\\Software\\Microsoft\\Internet Explorer\\Main\\FeatureControl\\FEATURE_BROWSER_EMULATION"),
        QSettings::NativeFormat);
    const QString name = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    if (!key.contains(name) || key.value(name).toInt() != 8000)
        key.setValue(name, 8000);
#endif
}

bool KeepSecretsInProcess()
{
#ifdef Q_OS_LINUX
    const rlimit noCore{0, 0};
    const bool limited = setrlimit(RLIMIT_CORE, &noCore) == 0;
    return prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0 && limited;
#else
    return true;
#endif
}

bool OpenPrivateFile(QFile &file, QIODevice::OpenMode mode)
{
#ifdef Q_OS_WIN
    return file.open(mode);
#else
    return file.open(mode, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
#endif
}

} // namespace Platform
