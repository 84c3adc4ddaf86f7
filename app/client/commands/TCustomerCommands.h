#pragma once

#include "core/shell/IOperatorMessages.h"

#include <QObject>
#include <QString>

class TDM;
class TSoteSOAPCustomer;
class TfAppMain;

// The commands of the Customers page: link a shop customer to an existing
// WF-MAG contractor, remove that link, add the customer to WF-MAG as a new
// contractor (and link it), and open the customer's admin page. Created on
// the main window, which owns it; each command runs through the window's
// action, so only while its rule holds and never inside another command.
class TCustomerCommands : public QObject
{
    Q_OBJECT
public:
    explicit TCustomerCommands(TfAppMain *window);

    void Link();
    void Unlink();
    void AddToWFMag();
    void ShowOnWWW();

    // "Ulica i lokal" of a new contractor: street, a space, house, and "/"
    // and flat when there is a flat ("/" only after a house).
    static QString StreetWithNumber(const QString &street, const QString &house, const QString &flat);

private:
    // The data module's customer service (null when there is none).
    TSoteSOAPCustomer *customerService() const;
    MessageBoxAnswer box(const QString &text, MessageBoxStyle style, const QString &caption);
    void linkError(const QString &error);

    TfAppMain *m_window;
    TDM *m_dm;
};

// Creates the commands on the window and installs their actions.
TCustomerCommands *InstallCustomerCommands(TfAppMain *window);
