#pragma once

#include <QSqlDatabase>
#include <QString>

// The WF-MAG firm the program works in.
class TWFMagFirmClass
{
public:
    TWFMagFirmClass(int firmId, const QSqlDatabase &connection);

    int FirmId() const { return m_firmId; }
    void SetFirmId(int id);
    // nazwa_pelna of the firm, read on first use and cached; empty on errors
    // (the next call tries again).
    QString FirmName();

private:
    int m_firmId = 0;
    QSqlDatabase m_connection;
    QString m_firmName;
};

// The firm counts and the firm choice rule of the start-up.
namespace FirmQueries {

// Firms with MAG = 1 the operator has rights to (only configured: with a
// settings row for the shop). -1 when the query fails.
int CountFirms(const QSqlDatabase &connection, const QString &shopId, int operatorId, bool onlyConfigured);
// The first of those firms; 0 when none or on any error.
int FirstFirmId(const QSqlDatabase &connection, const QString &shopId, int operatorId, bool onlyConfigured);
// Firms with MAG = 1 and a settings row for the shop, whatever the rights.
int CountConfiguredFirms(const QSqlDatabase &connection, const QString &shopId);

// The firm list of the firm dialog (ID_FIRMY, NAZWA, NAZWA_PELNA); :SHOPID to bind.
QString FirmListSql(int operatorId, bool onlyConfigured);

struct FirmChoice {
    enum Outcome {
        FirmChosen, // firmId holds the one firm
        ShowDialog, // several firms, or the count failed: let the operator pick
        Stop,       // show message (error icon, caption) and stop the start-up
    };
    Outcome outcome = Stop;
    int firmId = 0;
    QString message;
    QString caption;
};

// client = true restricts the choice to configured firms.
FirmChoice ChooseFirm(const QSqlDatabase &connection, const QString &shopId, int operatorId, bool client);

} // namespace FirmQueries
