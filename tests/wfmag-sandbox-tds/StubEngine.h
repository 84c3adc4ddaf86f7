#pragma once

// A minimal stand-in for the sandbox's T-SQL engine, for protocol cases that
// the real engine cannot provoke on demand (waiting on another session's
// transaction, very large answers, a scripted echo of the parameters exactly
// as they arrived from the wire). It understands a handful of fixed batches:
//   "SELECT @a, @b, ..."           one row echoing the parameters, typed as received
//                                  ((max) types as text, ntext, image)
//   "select 1"                     one int column
//   "raise <n> <text>"             error n, severity 16, with text
//   "multi"                        three result sets
//   "select rows <n>"              n rows: int, nvarchar(4000) of 3000 x + "żółć" + number, varchar(100)
//   "begin [transaction]" / "commit" / "rollback" a transaction; other sessions' "locked" waits for it
//   "select locked"                 one row, unless another session holds a transaction
//   "dml <n>"                       a statement that changed n rows
//   "dml_then_select"               3 rows changed, then a one-row result set
//   "select trancount"              this session's transaction count
// Procedures (RPC) answer one result set (none when the name contains
// "bezwyniku"), set every output parameter to the number of parameters and
// return status 3.

#include "tools/wfmag-sandbox/engine/SqlEngine.h"

#include <QSet>

namespace wfmag::test {

class StubEngine : public Engine
{
public:
    bool createDatabase(const QString &name, QString *error = nullptr) override;
    QStringList databases() const override { return m_databases; }
    bool hasDatabase(const QString &name) const override;
    void registerProcedure(const QString &, const ProcedureDef &) override {}
    std::unique_ptr<Session> connect(const QString &database, const QString &login) override;

    QSet<const Session *> inTransaction;

private:
    QStringList m_databases{QStringLiteral("master"), QStringLiteral("WFMAG_DEMO")};
};

} // namespace wfmag::test
