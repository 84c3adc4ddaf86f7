// Order transfer from the shop to WF-MAG and the status feedback.
#include "TIntegratorClass.h"

#include "TMissingArtsTable.h"

bool TIntegratorClass::CopyPendingOrdersToWFMag(TMissingArtsTable *, bool, int &failed, int &copied, QString &error)
{
    // Both counts are zeroed before the refusal, so a caller that reads them after false sees no
    // orders copied or failed.
    failed = 0;
    copied = 0;
    error = QStringLiteral("Przepisywanie zamówień nie jest jeszcze dostępne.");
    return false;
}

bool TIntegratorClass::CopyOrderToWFMag(TMissingArtsTable *, bool, QString &error, qint64)
{
    // Returns false with the same message as the batch form, whatever the order id.
    error = QStringLiteral("Przepisywanie zamówień nie jest jeszcze dostępne.");
    return false;
}

bool TIntegratorClass::CheckOrderProducts(TMissingArtsTable *, bool, qint64) { return false; }
void TIntegratorClass::LockOrder(QString &error, qint64) { error.clear(); }
void TIntegratorClass::UnlockOrder(QString &error, qint64) { error.clear(); }
void TIntegratorClass::AddOrderItemsToWFMag(QString &error, int, qint64) { error.clear(); }
// Gives the default contractor for every order id.
int TIntegratorClass::GetOrderContractorId(int defaultContractorId, qint64) { return defaultContractorId; }
void TIntegratorClass::AddOrderLink(int, qint64) {}
void TIntegratorClass::SetOrderStatus(qint64, qint64) {}

bool TIntegratorClass::UpdateOrderStatusesFromWFMag(bool, QString &error)
{
    // Reports success with error cleared and changes no order status.
    error.clear();
    return true;
}
