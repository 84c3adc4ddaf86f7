#pragma once

#include <QString>

// The texts of the main window's list queries. The shop lists take exactly
// one WHERE clause at refresh time (appended by the window); the WF-MAG
// document tree is a template whose "%zamIds%" is replaced by validated ids.
namespace ClientListSql {

// Shop products with their link to a WF-MAG article.
extern const char *const kInventList;
// Condition of the product list for a real category (binds :CatId).
extern const char *const kInventInCategory;
// Condition of the product list for "<Bez kategorii>" (and no category).
extern const char *const kInventWithoutCategory;

// Shop accounts with their default billing data and the contractor link.
extern const char *const kCustList;
extern const char *const kCustLinkedOnly;
extern const char *const kCustUnlinkedOnly;

// The linked WF-MAG contractor (binds :idKontrahenta).
extern const char *const kLnkCustomer;

// Shop orders with their copy and contractor marks.
extern const char *const kOrderList;
extern const char *const kOrderCopiedOnly;
extern const char *const kOrderNotCopiedOnly;

// WF-MAG orders, their sales documents and goods-issue documents.
extern const char *const kOrdersWFMagInfoTemplate;

// The template with every "%zamIds%" (any case) replaced by the positive
// integers of a comma-separated list (nothing else of it reaches the
// statement); empty when there are none.
QString OrdersWFMagInfoSql(const QString &idList);

} // namespace ClientListSql
