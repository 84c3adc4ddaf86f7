#pragma once

#include <QString>

// The operation log: optional, configured in OLNK5_log.ini beside the program
// (section "Log": "FileName", empty = off; "MaxKBSize", default 300). Each entry
// opens, appends and closes the file; above the size limit the oldest fifth of
// the lines is dropped first. Logging never disturbs the caller.
class TOperationLog
{
public:
    // Reads (and on a first start creates) the settings file in folder.
    void LoadSettings(const QString &folder);

    void WriteLog(const QString &text) const;

    const QString &FileName() const { return m_fileName; }
    int MaxKBSize() const { return m_maxKBSize; }

    static QString SettingsFileName() { return QStringLiteral("OLNK5_log.ini"); }

    // Qt's own messages (warnings of the database drivers and the like) go to
    // log as entries "[Qt] ..." instead of the error output; a fatal message
    // is written to the error output as well. nullptr hands them back to the
    // handler that had them before.
    // log must outlive the capture.
    static void CaptureQtMessages(const TOperationLog *log);

private:
    QString m_fileName;
    int m_maxKBSize = 300;
};
