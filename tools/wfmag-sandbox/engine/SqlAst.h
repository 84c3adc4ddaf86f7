#pragma once

// Parsed T-SQL batches of the sandbox engine.

#include "tools/wfmag-sandbox/engine/SqlValue.h"

#include <QSet>

#include <memory>

namespace wfmag::eng {

struct Expr;
struct Select;
struct TableRef;
struct Stmt;
using ExprP = std::shared_ptr<Expr>;
using SelectP = std::shared_ptr<Select>;
using TableRefP = std::shared_ptr<TableRef>;
using StmtP = std::shared_ptr<Stmt>;

// A type as written; resolved against the database's user types when it runs.
struct TypeSpec {
    QString name;    // lower case, without schema
    QString written; // as written, for messages
    int a = -2;      // first argument (-1 = max, -2 = none)
    int b = -2;
    bool castDefault = false; // default length 30 (CAST/CONVERT) instead of 1
};

struct Expr {
    enum Kind {
        Const,
        Var,
        Global,
        Column,
        Neg,
        BitNot,
        Arith,
        BitOp,
        Cmp,
        And,
        Or,
        Not,
        IsNull,
        InList,
        InSelect,
        Exists,
        Between,
        Like,
        Case,
        Cast,
        Func,
        Aggregate,
        Subquery
    };
    Kind kind = Const;
    Val value;             // Const
    QString name;          // variable (lower case, with @), function (lower case), column (as written)
    QString qualifier;     // column's table alias or name, lower case ("" = none)
    char op = 0;           // Arith: + - * / %  BitOp: & | ^
    int cmp = 0;           // Cmp: 0 =, 1 <>, 2 <, 3 <=, 4 >, 5 >=
    bool negate = false;   // NOT IN / NOT LIKE / NOT BETWEEN / IS NOT NULL
    bool distinct = false; // aggregate DISTINCT
    bool star = false;     // COUNT(*)
    QVector<ExprP> args;
    SelectP sub;
    TypeSpec castType;
    ExprP caseOperand;
    QVector<QPair<ExprP, ExprP>> whens;
    ExprP elseExpr;
    int line = 1;

    // Variable binding, cached per batch run and declaration count.
    mutable quint64 varFrame = 0;
    mutable int varSerial = -1;
    mutable void *varSlot = nullptr;

    // Column binding, cached per schema generation.
    // IN with a long list of constants and variables, all of text or all
    // integers: the keys or the numbers of its values, made once per
    // statement run (inSetStamp); none when the list does not have that form.
    struct InSet {
        QSet<QString> keys; // text
        QSet<qint64> ints;  // integers
        bool integral = false;
        bool hasNull = false;
    };
    mutable quint64 inSetStamp = 0;
    mutable std::shared_ptr<const InSet> inSet;

    mutable quint64 bindGen = 0;
    mutable int bindDepth = 0;
    mutable int bindIndex = -1;
    mutable QString boundName;
};

struct SelectItem {
    ExprP expr;
    QString alias;
    bool star = false;
    QString starQualifier; // lower case
    QString assignVar;     // "@x" for SELECT @x = ...
};

struct TableRef {
    enum Kind { Table, Derived, Join };
    Kind kind = Table;
    QStringList parts; // server, database, schema, name as written (empty parts allowed)
    QString alias;     // lower case; empty = the table's name
    bool nolock = false;
    SelectP derived;
    enum JoinType { Inner, Left, Right, Full, Cross };
    JoinType joinType = Inner;
    TableRefP left, right;
    ExprP on;
    int line = 1;
};

struct SelectCore {
    bool distinct = false;
    ExprP top;
    bool topPercent = false;
    QVector<SelectItem> items;
    QVector<TableRefP> from;
    ExprP where;
    QVector<ExprP> groupBy;
    ExprP having;
    bool aggregate = false; // uses aggregates or GROUP BY
};

struct OrderItem {
    ExprP expr;
    bool desc = false;
};

struct Select {
    QVector<SelectCore> cores;
    QVector<bool> unionAll; // between core k and k+1
    QVector<OrderItem> orderBy;
    bool assigns = false; // SELECT @x = ...
};

struct VarDecl {
    QString name; // lower case with @
    TypeSpec type;
    ExprP init;
};

struct ExecArg {
    QString name; // "@p" when passed by name (lower case)
    ExprP expr;   // null = DEFAULT
    bool output = false;
    QString outVar; // variable receiving an output value
};

struct ColumnSpec {
    QString name;
    TypeSpec type;
    int nullable = -1; // -1 = not said, 0 = NOT NULL, 1 = NULL
    bool identity = false;
    qint64 seed = 1, increment = 1;
    QString defaultText; // T-SQL of the default
    bool primaryKey = false;
    QString constraintName;
};

struct Stmt {
    enum Kind {
        SelectS,
        Insert,
        Update,
        Delete,
        Declare,
        SetVar,
        SetOption,
        If,
        Block,
        BeginTran,
        CommitTran,
        RollbackTran,
        Exec,
        CreateTable,
        CreateView,
        CreateType,
        DropObject,
        AlterAddDefault,
        Print,
        Return,
        Use,
        Truncate,
        While,
        Raiserror,
        Nop
    };
    Kind kind = Nop;
    int line = 1;
    SelectP select;
    TableRefP target;
    QString targetAlias;
    QStringList columns;
    QVector<QVector<ExprP>> values;
    bool defaultValues = false;
    QVector<QPair<QString, ExprP>> sets; // UPDATE: column or @var = expr
    QVector<TableRefP> from;             // UPDATE/DELETE ... FROM
    ExprP where;
    QVector<VarDecl> decls;
    QString var;
    ExprP expr;
    QString option;
    bool on = false;
    QVector<StmtP> body; // Block; If: body[0] then, body[1] else
    // EXEC
    QString procName;
    QString retVar;
    QVector<ExecArg> args;
    // CREATE TABLE / VIEW / TYPE, DROP
    QVector<ColumnSpec> colSpecs;
    QString pkName;
    QStringList pkCols;
    QString viewText;
    bool encrypted = false;
    TypeSpec baseType;
    bool notNull = false;
    QString objectType; // DROP: "view", "table", "type", "procedure"
    QVector<QStringList> dropNames;
    bool ifExists = false;
};

struct Batch {
    QVector<StmtP> stmts;
    bool touchesData = false; // reads or writes tables without NOLOCK
    quint64 checkedGen = 0;   // schema generation whose column names were checked
};

// Parses a batch; throws SqlError (102, 156, 137, ...) for a batch that
// cannot run. declared: names of pre-declared variables (lower case).
std::shared_ptr<Batch> parseBatch(const QString &sql, const QSet<QString> &declared);
// Parses one expression (column defaults).
ExprP parseExpression(const QString &sql);

} // namespace wfmag::eng
