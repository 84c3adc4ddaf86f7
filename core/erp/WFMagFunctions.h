#pragma once

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

// WF-MAG customer orders are written only through WF-MAG's own procedures,
// and a few read-only lookups. Order functions return the new id (AddOrder),
// 0 when done, -2 article not found, -3 connection not open (nothing sent),
// -9 server error (message = the server's text).
namespace WFMag {

// Day number counted from 28 December 1800 (day 0): whole days of the date
// + 36161 counted from 30 December 1899.
int WFMagDate(const QDateTime &dateTime);

int AddOrder(const QSqlDatabase &connection, int contractorId, int warehouseId, int semaphore, const QDateTime &orderDate,
             const QString &grossOrNet, QString &message);

int AddOrderItem(const QSqlDatabase &connection, int orderId, int articleId, double quantity, double netPrice, double grossPrice,
                 double markUp, const QString &description, QString &message);

// An invalid completion date is sent as null.
int ConfirmOrder(const QSqlDatabase &connection, int orderId, const QString &remarks, const QDateTime &completionDate,
                 double discount, QString &message);

// id_artykulu of the catalogue index in the warehouse; -1 when none or on any error.
int FindArticleId(const QSqlDatabase &connection, const QString &catalogueIndex, int warehouseId);

// The article's sales VAT rate; 22 when none or on any error.
double GetArticleVatRate(const QSqlDatabase &connection, int articleId);

// A firm's option value (interfirmapozycja); invalid on errors.
QVariant GetFirmOption(const QSqlDatabase &connection, int firmId, const QString &optionCode);

// Saves the article's photos into targetFolder (empty = the temporary folder);
// files lists the saved files. message: a query error.
void GetArticlePhotos(const QSqlDatabase &connection, const QString &catalogueIndex, const QString &targetFolder,
                      QString &message, QStringList &files, int firmId);
void GetArticlePhoto(const QSqlDatabase &connection, const QString &targetFolder, int blobId, QString &fileName,
                     QString &errorText, int firmId);

// count(column) from table [WHERE condition]; column and table must be plain
// (optionally dotted or bracketed) identifiers; values of the condition go in
// as named parameters (":name" in condition, name -> value in params).
// 0 when none or on any error.
int CountRecords(const QSqlDatabase &connection, const QString &column, const QString &table, const QString &condition,
                 const QVariantMap &params = {});

// The statement texts, as sent.
extern const char *const kAddOrderSql;
extern const char *const kArticleUnitSql;
extern const char *const kAddOrderItemSql;
extern const char *const kConfirmOrderSql;

} // namespace WFMag
