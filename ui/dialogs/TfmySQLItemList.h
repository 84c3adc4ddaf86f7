#pragma once

#include <QDialog>
#include <QSqlDatabase>
#include <QVariant>

class QPushButton;
class QSqlQueryModel;
class QTableView;

// "Wybierz": one column of names from a list in the shop database, for
// choosing one row's id. The query must return the columns id and name; its
// text is always a fixed text of the program, never anything typed.
class TfmySQLItemList : public QDialog
{
    Q_OBJECT
public:
    // Opens sql on the shop connection and focuses the row whose id is
    // focusId (the first row when there is none). A query that fails is
    // shown in an error box; the list stays empty and "Wybierz" disabled.
    TfmySQLItemList(QWidget *owner, const QSqlDatabase &shop, qint64 focusId, const QString &title, const QString &sql);

    // id and name of the focused row (invalid / empty without one).
    QVariant FocusedId() const;
    QString FocusedName() const;

    QSqlQueryModel *myQryObjects() const { return m_objects; }

    QTableView *cxGrdObjects = nullptr;
    QPushButton *cxBtnSelect = nullptr;
    QPushButton *cxBtnCancel = nullptr;

    static const char *const kFormName;  // "fmySQLItemList"
    static const char *const kDesignSql; // the statuses, until the caller's text replaces it

private:
    void open(const QSqlDatabase &shop, const QString &sql);
    void focusId(qint64 id);
    void choose();

    QSqlQueryModel *m_objects;
};
