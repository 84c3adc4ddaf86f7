#pragma once

#include <QDialog>

class QPushButton;
class QTableView;
class TDM;
class TMissingArtsTable;

// "Nie połączone artykuły": the lines of an order being copied to WF-MAG
// whose products are not linked to a WF-MAG article (or whose article is
// missing from the order warehouse). "Połącz" links the focused product to an
// article chosen in the article picker and closes with OK, so the order is
// examined again; "Anuluj" gives the copy up.
class TfUnattachedInvent : public QDialog
{
    Q_OBJECT
public:
    TfUnattachedInvent(QWidget *owner, TDM *dm, TMissingArtsTable *missing);
    ~TfUnattachedInvent() override;

    // soteID of the focused row; 0 when none.
    qint64 FocusedProductId() const;
    // "Połącz": the article picker for the focused product.
    void Link();

    QTableView *cxGrdArtsDBTV = nullptr;
    QPushButton *cxBtnLink = nullptr;
    QPushButton *cxBtnCancel = nullptr;

    static const char *const kFormName;

private:
    void updateButtons();

    TDM *m_dm;
    TMissingArtsTable *m_missing;
};
