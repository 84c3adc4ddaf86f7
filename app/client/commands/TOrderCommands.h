#pragma once

#include <QObject>
#include <QString>

class TDM;
class TMissingArtsTable;
class TfAppMain;

// The commands of the Orders page: copy the focused order to WF-MAG by hand
// (the engine asks the operator through the window: its messages and the
// "Nie połączone artykuły" dialog) and open the order's admin page. Created
// on the main window, which owns it.
class TOrderCommands : public QObject
{
    Q_OBJECT
public:
    explicit TOrderCommands(TfAppMain *window);

    void CopyToWFMag();
    void ShowOnWWW();

    // The number WF-MAG gave the newest order copied from a shop order
    // (empty when there is none or it cannot be read).
    QString WFMagOrderNumber(qint64 shopOrderId) const;
    static const char *const kOrderNumberSql;

    // The "Nie połączone artykuły" dialog over the order lines that cannot
    // be copied; true when the operator linked one (the order is examined
    // again).
    bool ShowMissingArticles(TMissingArtsTable *missing);

private:
    TfAppMain *m_window;
    TDM *m_dm;
};

// Creates the commands on the window, installs their actions and the dialog
// the window shows for an order's unlinked products.
TOrderCommands *InstallOrderCommands(TfAppMain *window);
