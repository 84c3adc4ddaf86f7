#pragma once

// Values of the WF-MAG sandbox engine's contract, as the tests build them for
// parameters (the way the ODBC driver passes them).

#include "tools/wfmag-sandbox/engine/SqlEngine.h"

namespace wfmagvalues {

using wfmag::SqlType;
using wfmag::Value;

inline Value intV(qint64 v, SqlType t = SqlType::Int)
{
    Value r;
    r.type.type = t;
    r.isNull = false;
    r.data = v;
    return r;
}

inline Value floatV(double v)
{
    Value r;
    r.type.type = SqlType::Float;
    r.isNull = false;
    r.data = v;
    return r;
}

inline Value textV(const QString &v)
{
    Value r;
    r.type.type = SqlType::NVarChar;
    r.type.length = qMax(1, int(v.size()));
    r.isNull = false;
    r.data = v;
    return r;
}

inline Value nullV(SqlType t = SqlType::Int)
{
    Value r;
    r.type.type = t;
    r.isNull = true;
    return r;
}

} // namespace wfmagvalues
