#pragma once

#include <QString>
#include <QtGlobal>

class TDM;

// A working session on a data module without anybody at the screen: what the
// client's start-up does before its main window, with no dialog and no
// structure upgrade. Each step returns false and gives the reason (Polish,
// fit to show) through error, which may be null; Open runs them all in order.
// The web API services are created in the data module and signed in by
// SignInWebApi; they stay with the data module (which frees them when it
// ends) unless Close frees them earlier.
class TSession
{
public:
    explicit TSession(TDM *dm);
    Q_DISABLE_COPY(TSession)

    // Every step below; wantedFirm is needed when the operator may use
    // several firms (0: none asked for).
    bool Open(const QString &login, const QString &password, int wantedFirm, QString *error);

    // The connection file of the data module's folder, and TestWFMag.
    bool ConnectWFMag(QString *error);
    // Opens the WF-MAG connection with the parameters the connection class holds.
    bool TestWFMag(QString *error);
    bool SignIn(const QString &login, const QString &password, QString *error);
    // The integrator's WF-MAG objects at exactly the version this build needs.
    bool CheckWFMagStructures(QString *error);
    // The firm the operator may use with the shop (only configured ones): the
    // only one, or wantedFirm among several.
    bool ChooseFirm(int wantedFirm, QString *error);
    bool LoadSettings(QString *error);
    bool OpenShopDatabase(QString *error);
    bool CheckShopStructures(QString *error);
    bool CheckOrderWarehouse(QString *error);
    bool SignInWebApi(QString *error);
    // Frees the web API services when this session created them.
    void Close();

private:
    TDM *m_dm;
    bool m_webApi = false;
};
