#pragma once

#include "core/erp/SqlRun.h"

#include <QHash>
#include <QSqlQueryModel>
#include <QString>
#include <QVector>

#include <functional>

class TLookupList;

// One column of a list: what it shows and how it sorts.
struct TListColumn {
    enum Kind {
        Text,     // the field as text
        Integer,  // right-aligned number
        Currency, // two decimals with thousands separators, right-aligned
        Check,    // a check box: 1 checked ("Tak"), 0 unchecked ("Nie"), null unchecked
        Link,     // picture only: 57 linked, 58 not linked
        DateTime, // date and time
        Date      // date only
    };
    QString caption;
    QString field; // field of the query row (for lookups: the key field)
    Kind kind = Text;
    int width = 100;     // default width in pixels
    bool hidden = false; // present but not shown
    bool fixedWidth = false;
    bool customizable = true;      // offered in the column chooser
    TLookupList *lookup = nullptr; // shows lookup->Value(row[field], lookupField)
    QString lookupField;
    // SQL expression the list is ordered by when the column is sorted; a fixed
    // text of the program, never outside input. Empty: the field itself.
    QString sortExpression;
    QString linkedText;   // tooltip of a Link column for 57
    QString unlinkedText; // and for 58
};

// A read-only list over a shop query, read lazily: the database keeps the
// result and the grid asks for the rows it shows. Columns are defined by the
// program (their order, captions, kinds and lookups); sorting re-runs the
// query ordered by the column, so a long list never has to be read whole.
class TSqlListModel : public QSqlQueryModel
{
    Q_OBJECT
public:
    // Runs sql with params on query; false with the query's error otherwise.
    using Runner = std::function<bool(QSqlQuery &query, const QString &sql, const SqlParams &params)>;

    TSqlListModel(const QVector<TListColumn> &columns, Runner runner, QObject *parent = nullptr);

    // The refreshing mark: 1 while the list is being refreshed.
    int Tag = 0;

    const QVector<TListColumn> &Columns() const { return m_columns; }
    int ColumnOf(const QString &field) const;

    // Runs the base text with an optional WHERE condition; false (error set
    // to the database's message) when it fails, and the list stays closed.
    bool Open(const QString &baseSql, const QString &where, const SqlParams &params, QString *error);
    void Close();
    bool IsOpen() const { return m_open; }
    // The statement last run (with its ORDER BY), for inspection.
    const QString &StatementText() const { return m_statement; }

    // A field of a row of the query ("" = not there).
    QVariant Value(int row, const QString &field) const;
    qint64 Id(int row) const; // the row's "id"; -1 when there is none
    // The row whose "id" equals id (fetching up to it), -1 when there is none.
    int RowOfId(qint64 id);

    int SortColumn() const { return m_sortColumn; }
    Qt::SortOrder SortOrder() const { return m_sortOrder; }
    // Orders by the column (-1: the query's own order) and runs again when open.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;

    // Mime type of dragged rows: their ids, one per line.
    static const char *const kRowIdsMime;

private:
    int fieldIndex(const QString &field) const;
    QVariant rawValue(int row, int fieldIdx) const;
    QString statement() const;
    bool run(QString *error);

    QVector<TListColumn> m_columns;
    Runner m_runner;
    bool m_open = false;
    QString m_baseSql, m_where, m_statement;
    SqlParams m_params;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    mutable QHash<QString, int> m_fieldIndex;
    QVector<int> m_columnField; // column -> field index of the query record
};
