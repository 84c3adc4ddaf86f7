/*
 * Hides the differences between operating systems: which ANSI code page to use and how text is
 * converted with it, the roaming settings folder, the build version, the browser rendering
 * registry value, protection against memory dumps, and opening files with owner-only rights.
 * EncodeAnsi and DecodeAnsi look up the code page name again on every call. Code page 1250 always
 * goes through the program's own table; any other page uses the Windows converter or Qt's.
 */
#include "core/shell/Platform.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QStringConverter>

#include <optional>

#include "core/shell/CodePage1250.h"

#ifdef Q_OS_WIN
#include <windows.h>
#endif
#ifdef Q_OS_LINUX
#include <sys/prctl.h>
#include <sys/resource.h>
#endif

namespace Platform {

namespace {

bool isCodePage1250(const QByteArray &name)
{
    // Names match without regard to case, so "CP1250" and "Windows-1250" both count.
    const QByteArray n = name.toLower();
    return n == "windows-1250" || n == "cp1250";
}

#ifndef Q_OS_WIN
// Code pages other than 1250 that OLNK5_ANSI_CODEPAGE may name: those Qt
// converts itself (UTF-8, ISO-8859-1 and the like).
std::optional<QStringConverter::Encoding> otherEncoding(const QByteArray &name)
{
    return QStringConverter::encodingForName(name.constData());
}
#endif

} // namespace

QByteArray AnsiCodePageName()
{
#ifdef Q_OS_WIN
    // GetACP gives a number such as 1250, which becomes "windows-1250" so that isCodePage1250 can
    // route it to the built-in table.
    return "windows-" + QByteArray::number(uint(GetACP()));
#else
    const QByteArray fromEnv = qgetenv("OLNK5_ANSI_CODEPAGE").trimmed();
    // A name is accepted only when it is a 1250 alias or Qt knows it; anything else falls back to
    // windows-1250. This is what lets EncodeAnsi and DecodeAnsi dereference otherEncoding without
    // a check.
    if (!fromEnv.isEmpty() && (isCodePage1250(fromEnv) || otherEncoding(fromEnv)))
        return fromEnv;
    return QByteArrayLiteral("windows-1250");
#endif
}

QByteArray EncodeAnsi(const QString &text)
{
    const QByteArray name = AnsiCodePageName();
    if (isCodePage1250(name))
        return CodePage1250::Encode(text);
#ifdef Q_OS_WIN
    // Empty input returns at once; otherwise the first call measures the output and the second
    // fills a buffer of exactly that size.
    if (text.isEmpty())
        return QByteArray();
    const auto *wide = reinterpret_cast<const wchar_t *>(text.utf16());
    const int size = WideCharToMultiByte(CP_ACP, 0, wide, int(text.size()), nullptr, 0, nullptr, nullptr);
    QByteArray out(size, Qt::Uninitialized);
    WideCharToMultiByte(CP_ACP, 0, wide, int(text.size()), out.data(), size, nullptr, nullptr);
    return out;
#else
    QStringEncoder encoder(*otherEncoding(name));
    return encoder.encode(text);
#endif
}

QString DecodeAnsi(const QByteArray &bytes)
{
    const QByteArray name = AnsiCodePageName();
    if (isCodePage1250(name))
        return CodePage1250::Decode(bytes);
#ifdef Q_OS_WIN
    if (bytes.isEmpty())
        return QString();
    const int size = MultiByteToWideChar(CP_ACP, 0, bytes.constData(), int(bytes.size()), nullptr, 0);
    QString out(size, Qt::Uninitialized);
    MultiByteToWideChar(CP_ACP, 0, bytes.constData(), int(bytes.size()), reinterpret_cast<wchar_t *>(out.data()), size);
    return out;
#else
    QStringDecoder decoder(*otherEncoding(name));
    return decoder.decode(bytes);
#endif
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
    // Backslashes become slashes and one trailing slash is added, so "C:\Data\Roaming" gives
    // "C:/Data/Roaming/" and callers can append a file name directly.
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
    // Writes only when the value is missing or differs, so an already correct value leaves the
    // registry untouched.
    if (!key.contains(name) || key.value(name).toInt() != 8000)
        key.setValue(name, 8000);
#endif
}

bool KeepSecretsInProcess()
{
#ifdef Q_OS_LINUX
    const rlimit noCore{0, 0};
    // Sets both the soft and hard core limits to zero. setrlimit runs before prctl so both calls
    // are always attempted; the result is true only when both succeed.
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
    // The owner-only permissions apply only when this open creates the file.
    return file.open(mode, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
#endif
}

} // namespace Platform
