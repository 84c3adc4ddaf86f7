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

private:
    QString m_fileName;
    int m_maxKBSize = 300;
};
