/*
 * Turns SQL batch text into a tree of Stmt, Select, TableRef and Expr nodes, or parses a single
 * standalone expression. lex makes one pass over the source and produces Tokens carrying their
 * offsets and line numbers, always ending with an End token. Parser then walks that vector with
 * the cursor m_p by recursive descent. Statements are chosen by their leading keyword, and
 * expressions climb the precedence levels from OR down to primary. Three pieces of state are
 * shared across the descent: m_declared collects lower-cased variable names as DECLAREs are parsed
 * and is checked at every use, m_touches marks a batch that reads or changes data, and m_depth
 * caps nesting at 200. Every error leaves as a SqlError, and syntaxError fixes the line number it
 * reports.
 */
#include "tools/wfmag-sandbox/engine/SqlAst.h"

namespace wfmag::eng {

namespace {

// One lexical unit. pos and end are character offsets into the source, with end one past the last
// character, and they are used to cut DEFAULT and view text back out. line is the 1-based line on
// which the token starts.
struct Token {
    // Quoted covers [bracketed] and "double-quoted" names. Var covers @ and @@ names. For Binary,
    // text holds only the hex digits after 0x. End is the sentinel that closes every token list.
    enum Type { Ident, Quoted, Var, Number, String, NString, Binary, Op, End };
    Type type = End;
    QString text;  // identifier value / literal value / operator
    // Filled only for Ident tokens. isKw compares against it, so quoted names and variables never
    // match a keyword.
    QString upper; // keywords
    int pos = 0, end = 0, line = 1;
    // True only for an Ident whose upper-case form is in reserved(). A quoted name such as
    // [select] is therefore never a keyword and can serve as a name.
    bool keyword = false;
};

// Built once, on the first call, as a function-local static. A word in this set cannot be a bare
// name through isName, although word() still accepts it where option names are expected.
const QSet<QString> &reserved()
{
    static const QSet<QString> words = [] {
        QSet<QString> s;
        const char *list[] = {"ADD",
                              "ALL",
                              "ALTER",
                              "AND",
                              "ANY",
                              "AS",
                              "ASC",
                              "BEGIN",
                              "BETWEEN",
                              "BREAK",
                              "BY",
                              "CASCADE",
                              "CASE",
                              "CAST",
                              "CHECK",
                              "CLOSE",
                              "CLUSTERED",
                              "COALESCE",
                              "COLLATE",
                              "COLUMN",
                              "COMMIT",
                              "CONSTRAINT",
                              "CONTINUE",
                              "CONVERT",
                              "CREATE",
                              "CROSS",
                              "CURRENT",
                              "CURRENT_TIMESTAMP",
                              "CURSOR",
                              "DEALLOCATE",
                              "DECLARE",
                              "DEFAULT",
                              "DELETE",
                              "DESC",
                              "DISTINCT",
                              "DROP",
                              "ELSE",
                              "END",
                              "ESCAPE",
                              "EXCEPT",
                              "EXEC",
                              "EXECUTE",
                              "EXISTS",
                              "FETCH",
                              "FOR",
                              "FOREIGN",
                              "FROM",
                              "FULL",
                              "FUNCTION",
                              "GOTO",
                              "GRANT",
                              "GROUP",
                              "HAVING",
                              "IDENTITY",
                              "IDENTITY_INSERT",
                              "IF",
                              "IN",
                              "INDEX",
                              "INNER",
                              "INSERT",
                              "INTERSECT",
                              "INTO",
                              "IS",
                              "JOIN",
                              "KEY",
                              "LEFT",
                              "LIKE",
                              "NOCHECK",
                              "NONCLUSTERED",
                              "NOT",
                              "NULL",
                              "NULLIF",
                              "OF",
                              "OFF",
                              "ON",
                              "OPEN",
                              "OR",
                              "ORDER",
                              "OUTER",
                              "OVER",
                              "PERCENT",
                              "PRIMARY",
                              "PRINT",
                              "PROC",
                              "PROCEDURE",
                              "RAISERROR",
                              "REFERENCES",
                              "RETURN",
                              "REVOKE",
                              "RIGHT",
                              "ROLLBACK",
                              "SAVE",
                              "SELECT",
                              "SET",
                              "TABLE",
                              "THEN",
                              "TO",
                              "TOP",
                              "TRAN",
                              "TRANSACTION",
                              "TRIGGER",
                              "TRUNCATE",
                              "UNION",
                              "UNIQUE",
                              "UPDATE",
                              "USE",
                              "VALUES",
                              "VIEW",
                              "WHEN",
                              "WHERE",
                              "WHILE",
                              "WITH"};
        for (const char *w : list)
            s.insert(QString::fromLatin1(w));
        return s;
    }();
    return words;
}

// Declared ahead so that syntaxError can wrap it and adjust the line of the error it raises.
[[noreturn]] void syntaxErrorAt(const Token &t, const Token *prev);

[[noreturn]] void syntaxError(const Token &t, const Token *prev)
{
    try {
        syntaxErrorAt(t, prev);
    } catch (SqlError &e) {
        // e is caught by reference and `throw;` rethrows that same object, so the changed line
        // travels with the rethrown error.
        e.line = t.type == Token::End && prev ? prev->line : t.line;
        throw;
    }
}

// Picks the message form. At End it names the last real token. Reserved words get the keyword
// wording. String literals are cut to their first 128 characters, so a 300-character literal shows
// only 128.
[[noreturn]] void syntaxErrorAt(const Token &t, const Token *prev)
{
    if (t.type == Token::End) {
        // Empty when there was no previous token, that is, when the source held no tokens at all.
        QString near = prev ? prev->text : QString();
        if (prev && prev->keyword)
            raise(156, QStringLiteral("Incorrect syntax near the keyword '%1'.").arg(prev->text), SqlError::Batch);
        raise(102, QStringLiteral("Incorrect syntax near '%1'.").arg(near), SqlError::Batch);
    }
    if (t.keyword)
        raise(156, QStringLiteral("Incorrect syntax near the keyword '%1'.").arg(t.text), SqlError::Batch);
    if (t.type == Token::String || t.type == Token::NString) {
        QString shown = t.text.size() > 128 ? t.text.left(128) : t.text;
        raise(102, QStringLiteral("Incorrect syntax near '%1'.").arg(shown), SqlError::Batch);
    }
    raise(102, QStringLiteral("Incorrect syntax near '%1'.").arg(t.text), SqlError::Batch);
}

// Moves index i through src once while counting lines. Whitespace and comments are skipped, and
// every other construct becomes one Token stamped with its start offset and line. An unclosed
// comment or quote, or an unknown character, raises at once. Otherwise an End token is always
// appended, so the parser can look ahead without a bounds check.
QVector<Token> lex(const QString &src)
{
    QVector<Token> out;
    int i = 0, line = 1;
    const int n = src.size();
    // Returns a null QChar past the end, so two- and three-character lookaheads never read out of
    // range.
    auto at = [&](int k) { return k < n ? src[k] : QChar(); };
    while (i < n) {
        QChar c = src[i];
        // Newlines are tested before isSpace, which would also match '\n' and skip it without
        // counting the line.
        if (c == QLatin1Char('\n')) {
            ++line;
            ++i;
            continue;
        }
        if (c.isSpace()) {
            ++i;
            continue;
        }
        // A line comment runs up to the newline but leaves it in place, so the newline branch
        // still counts the line.
        if (c == QLatin1Char('-') && at(i + 1) == QLatin1Char('-')) {
            while (i < n && src[i] != QLatin1Char('\n'))
                ++i;
            continue;
        }
        if (c == QLatin1Char('/') && at(i + 1) == QLatin1Char('*')) {
            int depth = 1;
            i += 2;
            while (i < n && depth > 0) {
                if (src[i] == QLatin1Char('\n'))
                    ++line;
                if (src[i] == QLatin1Char('/') && at(i + 1) == QLatin1Char('*')) {
                    ++depth;
                    i += 2;
                } else if (src[i] == QLatin1Char('*') && at(i + 1) == QLatin1Char('/')) {
                    --depth;
                    i += 2;
                } else {
                    ++i;
                }
            }
            // depth is still positive only if the source ended inside a comment.
            if (depth > 0)
                raise(113, QStringLiteral("Missing end comment mark '*/'."), SqlError::Batch);
            continue;
        }
        Token t;
        t.pos = i;
        t.line = line;
        // N opens a Unicode literal only when a quote follows directly; otherwise "Name" falls
        // through to the identifier branch. The type is set to NString first, and c is reloaded
        // with the quote so the string branch below handles the body.
        if ((c == QLatin1Char('N') || c == QLatin1Char('n')) && at(i + 1) == QLatin1Char('\'')) {
            ++i;
            t.type = Token::NString;
            c = src[i];
        }
        // Text from the opening character to the closing one; a doubled
        // closing character stands for itself.
        auto delimited = [&](QChar close) {
            // Skips the opening delimiter. As an example, 'it''s' yields it's, and [a]]b] yields
            // a]b.
            ++i;
            QString v;
            while (i < n) {
                if (src[i] == close) {
                    if (at(i + 1) == close) {
                        v += close;
                        i += 2;
                        continue;
                    }
                    ++i;
                    return v;
                }
                // Literals may span lines, so newlines inside them still advance the line count.
                if (src[i] == QLatin1Char('\n'))
                    ++line;
                v += src[i++];
            }
            // Reached only when the source ended before the closing character. The message shows
            // the text collected so far.
            raise(105, QStringLiteral("Unclosed quotation mark after the character string '%1'.").arg(v), SqlError::Batch);
            return v;
        };
        if (c == QLatin1Char('\'')) {
            // An N-prefixed literal keeps its NString type; only a plain quote becomes String.
            if (t.type != Token::NString)
                t.type = Token::String;
            t.text = delimited(QLatin1Char('\''));
        } else if (c == QLatin1Char('[')) {
            t.type = Token::Quoted;
            t.text = delimited(QLatin1Char(']'));
        } else if (c == QLatin1Char('"')) {
            t.type = Token::Quoted;
            ++i;
            QString v;
            while (i < n && src[i] != QLatin1Char('"'))
                v += src[i++];
            if (i >= n)
                raise(105, QStringLiteral("Unclosed quotation mark after the character string '%1'.").arg(v), SqlError::Batch);
            ++i;
            t.text = v;
        } else if (c == QLatin1Char('0') && (at(i + 1) == QLatin1Char('x') || at(i + 1) == QLatin1Char('X'))) {
            t.type = Token::Binary;
            i += 2;
            int s = i;
            while (i < n && isxdigit(src[i].toLatin1()))
                ++i;
            t.text = src.mid(s, i - s);
        } else if (c.isDigit() || (c == QLatin1Char('.') && at(i + 1).isDigit())) {
            t.type = Token::Number;
            int s = i;
            while (i < n && src[i].isDigit())
                ++i;
            if (at(i) == QLatin1Char('.')) {
                ++i;
                while (i < n && src[i].isDigit())
                    ++i;
            }
            // The exponent is taken only when a digit, or a sign and then a digit, follows the e.
            // "1e5" stays whole, but "1e" gives Number "1" followed by Ident "e".
            if ((at(i) == QLatin1Char('e') || at(i) == QLatin1Char('E'))
                && (at(i + 1).isDigit()
                    || ((at(i + 1) == QLatin1Char('+') || at(i + 1) == QLatin1Char('-')) && at(i + 2).isDigit()))) {
                // Skips the e and either the sign or the first exponent digit. The loop then takes
                // the remaining digits.
                i += 2;
                while (i < n && src[i].isDigit())
                    ++i;
            }
            t.text = src.mid(s, i - s);
        } else if (c == QLatin1Char('@') || c.isLetter() || c == QLatin1Char('_') || c == QLatin1Char('#')) {
            int s = i;
            t.type = c == QLatin1Char('@') ? Token::Var : Token::Ident;
            ++i;
            // A second @ is consumed here so that "@@rowcount" stays a single Var token.
            if (t.type == Token::Var && at(i) == QLatin1Char('@'))
                ++i;
            while (i < n
                   && (src[i].isLetterOrNumber() || src[i] == QLatin1Char('_') || src[i] == QLatin1Char('@')
                       || src[i] == QLatin1Char('#') || src[i] == QLatin1Char('$')))
                ++i;
            t.text = src.mid(s, i - s);
            // Only Ident tokens are checked against the reserved words, so variables never count
            // as keywords.
            if (t.type == Token::Ident) {
                t.upper = t.text.toUpper();
                t.keyword = reserved().contains(t.upper);
            }
        } else {
            // Two-character operators are matched first so that "<=" is not split into "<" and
            // "=". The compound forms such as "+=" are consumed by SET.
            t.type = Token::Op;
            static const char *two[] = {"<>", "!=", "<=", ">=", "!<", "!>", "+=", "-=", "*=", "/="};
            QString pair = src.mid(i, 2);
            bool matched = false;
            for (const char *op : two) {
                if (pair == QLatin1String(op)) {
                    t.text = pair;
                    i += 2;
                    matched = true;
                    break;
                }
            }
            if (!matched) {
                static const QString singles = QStringLiteral("(),.;=<>+-*/%&|^~:");
                // Any other character, for example '?', is a syntax error named by that character.
                if (!singles.contains(c))
                    raise(102, QStringLiteral("Incorrect syntax near '%1'.").arg(c), SqlError::Batch);
                t.text = c;
                ++i;
            }
        }
        t.end = i;
        out.append(t);
    }
    // The sentinel sits at offset n on the final line. fail and syntaxError rely on that line when
    // the input ends early.
    Token e;
    e.type = Token::End;
    e.pos = e.end = n;
    e.line = line;
    out.append(e);
    return out;
}

// Recursive-descent parser over one token vector. Each parse method consumes its own tokens by
// advancing m_p and either returns a node or fails at the current token.
class Parser
{
public:
    // Lexing happens in the initializer, so lexing errors are raised while the Parser is being
    // constructed, before any parsing starts.
    Parser(const QString &src, const QSet<QString> &declared)
        : m_src(src)
        , m_toks(lex(src))
        , m_declared(declared)
    {
    }

    // Parses statements until End, skipping stray semicolons. Only the first statement is parsed
    // with firstInBatch set, which lets a bare procedure name run without EXEC only at the start
    // of a batch.
    std::shared_ptr<Batch> batch()
    {
        auto b = std::make_shared<Batch>();
        bool first = true;
        while (!atEnd()) {
            if (isOp(";")) {
                ++m_p;
                continue;
            }
            b->stmts.append(statement(first));
            first = false;
        }
        // Copied only after every statement is parsed, because any statement, nested ones
        // included, may set m_touches.
        b->touchesData = m_touches;
        return b;
    }

    // The whole input must be one expression. For "1 2", expr stops before 2, and that leftover
    // token fails.
    ExprP standaloneExpr()
    {
        ExprP e = expr();
        if (!atEnd())
            fail();
        return e;
    }

private:
    // Held by reference, so the source string must outlive the Parser. The entry points below keep
    // it alive for the whole parse.
    const QString &m_src;
    QVector<Token> m_toks;
    // Index of the current token. Parsing never moves past the End sentinel on purpose, and peek
    // clamps lookahead to it.
    int m_p = 0;
    // Lower-cased variable names. The set starts from the caller's names and grows with every
    // DECLARE, so later statements in the same batch see earlier declarations.
    QSet<QString> m_declared;
    // Set by data-changing statements, EXEC, BEGIN TRAN, object DDL and any table read without a
    // NOLOCK or READUNCOMMITTED hint.
    bool m_touches = false;
    // One nesting counter shared by statement, expr and tableSource. Passing 200 raises the
    // "nested too deeply" error.
    int m_depth = 0;

    const Token &cur() const { return m_toks[m_p]; }
    // Lookahead beyond the list returns the End token, so chains like isOp(".", 3) near the end
    // fail to match instead of reading out of bounds.
    const Token &peek(int k = 1) const { return m_toks[std::min<int>(m_p + k, m_toks.size() - 1)]; }
    bool atEnd() const { return cur().type == Token::End; }
    // Passes the previous token so that an error at End can name the last real token and its line.
    [[noreturn]] void fail() const { syntaxError(cur(), m_p > 0 ? &m_toks[m_p - 1] : nullptr); }

    // Matches unquoted identifiers by their upper-case text, whether or not the word is reserved.
    // This lets words such as TRY, WORK, OUTPUT and PRECISION be recognized too.
    bool isKw(const char *kw, int k = 0) const
    {
        const Token &t = peek(k);
        return t.type == Token::Ident && t.upper == QLatin1String(kw);
    }
    bool isOp(const char *op, int k = 0) const
    {
        const Token &t = peek(k);
        return t.type == Token::Op && t.text == QLatin1String(op);
    }
    bool acceptKw(const char *kw)
    {
        if (isKw(kw)) {
            ++m_p;
            return true;
        }
        return false;
    }
    bool acceptOp(const char *op)
    {
        if (isOp(op)) {
            ++m_p;
            return true;
        }
        return false;
    }
    void expectKw(const char *kw)
    {
        if (!acceptKw(kw))
            fail();
    }
    void expectOp(const char *op)
    {
        if (!acceptOp(op))
            fail();
    }
    // A usable bare name: an unreserved identifier or any quoted name.
    bool isName(int k = 0) const
    {
        const Token &t = peek(k);
        return (t.type == Token::Ident && !t.keyword) || t.type == Token::Quoted;
    }
    QString name()
    {
        if (!isName())
            fail();
        return m_toks[m_p++].text;
    }
    // Identifier or keyword used as a name (option names and the like).
    QString word()
    {
        if (cur().type != Token::Ident && cur().type != Token::Quoted)
            fail();
        return m_toks[m_p++].text;
    }

    // Variables are matched case-insensitively by lower-casing them. Names starting with @@ skip
    // the declaration check. After DECLARE @x, a use of @X passes, while an undeclared @y raises.
    QString useVar(const Token &t)
    {
        QString v = t.text.toLower();
        if (!v.startsWith(QLatin1String("@@")) && !m_declared.contains(v))
            raise(137, QStringLiteral("Must declare the scalar variable \"%1\".").arg(t.text), SqlError::Batch);
        return v;
    }

    // Reads one to four dot-separated parts. Consecutive dots give an empty part, so db..t yields
    // ["db", "", "t"], and a fifth part fails.
    QStringList multipartName()
    {
        QStringList parts;
        if (!isName())
            fail();
        parts << name();
        while (isOp(".")) {
            ++m_p;
            if (isOp(".")) {
                parts << QString();
                continue;
            }
            parts << name();
        }
        if (parts.size() > 4)
            fail();
        return parts;
    }

    // ------------------------------------------------------------ statements

    StmtP statement(bool firstInBatch)
    {
        // The guard decrements in its destructor, so the counter is restored even when an error
        // propagates out of a nested parse.
        struct Depth {
            int &d;
            explicit Depth(int &x)
                : d(x)
            {
                ++d;
            }
            ~Depth() { --d; }
        } guard(m_depth);
        // One limit counts statements, expressions and table sources together, so deep nesting of
        // any mix raises once the total passes 200.
        if (m_depth > 200)
            raise(
                191,
                QStringLiteral(
                    "Some part of your SQL statement is nested too deeply. Rewrite the query or break it up into smaller queries."),
                SqlError::Batch);
        // The line is captured before the sub-parser moves m_p, so each statement records the line
        // of its first token.
        const Token &t = cur();
        int line = t.line;
        StmtP s;
        // Most branches leave the keyword for the sub-parser to consume itself. EXEC, PRINT,
        // RAISERROR, RETURN, USE and TRUNCATE consume it here.
        if (t.type == Token::Ident && t.keyword) {
            const QString &k = t.upper;
            if (k == QLatin1String("SELECT"))
                s = selectStmt();
            else if (k == QLatin1String("INSERT"))
                s = insertStmt();
            else if (k == QLatin1String("UPDATE"))
                s = updateStmt();
            else if (k == QLatin1String("DELETE"))
                s = deleteStmt();
            else if (k == QLatin1String("DECLARE"))
                s = declareStmt();
            else if (k == QLatin1String("SET"))
                s = setStmt();
            else if (k == QLatin1String("IF"))
                s = ifStmt();
            else if (k == QLatin1String("WHILE"))
                s = whileStmt();
            else if (k == QLatin1String("BEGIN"))
                s = beginStmt();
            else if (k == QLatin1String("COMMIT") || k == QLatin1String("ROLLBACK"))
                s = endTranStmt();
            else if (k == QLatin1String("EXEC") || k == QLatin1String("EXECUTE")) {
                // EXEC is consumed here because execStmt also handles the bare-name form, which
                // has no keyword.
                ++m_p;
                s = execStmt();
            } else if (k == QLatin1String("CREATE"))
                s = createStmt();
            else if (k == QLatin1String("DROP"))
                s = dropStmt();
            else if (k == QLatin1String("ALTER"))
                s = alterStmt();
            else if (k == QLatin1String("PRINT")) {
                ++m_p;
                s = std::make_shared<Stmt>();
                s->kind = Stmt::Print;
                s->expr = expr();
            } else if (k == QLatin1String("RAISERROR")) {
                ++m_p;
                s = std::make_shared<Stmt>();
                s->kind = Stmt::Raiserror;
                expectOp("(");
                QVector<ExprP> args;
                do {
                    args.append(expr());
                } while (acceptOp(","));
                expectOp(")");
                // At least three arguments are needed, as in RAISERROR('m', 16, 1). Any WITH
                // options are read as words and dropped.
                if (args.size() < 3)
                    fail();
                if (acceptKw("WITH")) {
                    do {
                        word();
                    } while (acceptOp(","));
                }
                s->values.append(args);
            } else if (k == QLatin1String("RETURN")) {
                ++m_p;
                s = std::make_shared<Stmt>();
                s->kind = Stmt::Return;
                // The return value is optional. It is left out at End, at a semicolon, or when the
                // next statement begins, so "RETURN SELECT 1" returns nothing and SELECT starts a
                // new statement.
                if (!atEnd() && !isOp(";") && !isStatementStart())
                    s->expr = expr();
            } else if (k == QLatin1String("USE")) {
                ++m_p;
                s = std::make_shared<Stmt>();
                s->kind = Stmt::Use;
                s->option = name();
            } else if (k == QLatin1String("TRUNCATE")) {
                ++m_p;
                expectKw("TABLE");
                s = std::make_shared<Stmt>();
                s->kind = Stmt::Truncate;
                s->target = tableName();
                m_touches = true;
            } else {
                fail();
            }
        } else if (isOp("(") && isKw("SELECT", 1)) {
            s = selectStmt();
        } else if (firstInBatch && isName()) {
            s = execStmt();
        } else {
            fail();
        }
        s->line = line;
        return s;
    }

    // Used to tell where optional trailing parts end. END and ELSE are included because they close
    // blocks and IF branches without being statements themselves.
    bool isStatementStart() const
    {
        static const char *starts[] = {"SELECT", "INSERT",   "UPDATE", "DELETE",  "DECLARE", "SET",      "IF",       "BEGIN",
                                       "COMMIT", "ROLLBACK", "EXEC",   "EXECUTE", "CREATE",  "DROP",     "ALTER",    "PRINT",
                                       "RETURN", "USE",      "END",    "ELSE",    "WHILE",   "TRUNCATE", "RAISERROR"};
        for (const char *k : starts)
            if (isKw(k))
                return true;
        return false;
    }

    StmtP selectStmt()
    {
        auto s = std::make_shared<Stmt>();
        s->kind = Stmt::SelectS;
        s->select = select();
        return s;
    }

    TableRefP tableName()
    {
        auto r = std::make_shared<TableRef>();
        r->line = cur().line;
        r->parts = multipartName();
        return r;
    }

    // INTO is optional. A parenthesis that is not followed by SELECT opens a column list, so in
    // INSERT t (SELECT ...) the parenthesis is the row source. The rows then come from VALUES,
    // DEFAULT VALUES or a SELECT; anything else fails.
    StmtP insertStmt()
    {
        expectKw("INSERT");
        acceptKw("INTO");
        auto s = std::make_shared<Stmt>();
        s->kind = Stmt::Insert;
        s->target = tableName();
        m_touches = true;
        if (isOp("(") && !isKw("SELECT", 1)) {
            ++m_p;
            do {
                s->columns << name();
            } while (acceptOp(","));
            expectOp(")");
        }
        if (acceptKw("VALUES")) {
            do {
                expectOp("(");
                QVector<ExprP> row;
                do {
                    if (acceptKw("DEFAULT"))
                        row.append(nullptr);
                    else
                        row.append(expr());
                } while (acceptOp(","));
                expectOp(")");
                s->values.append(row);
            } while (acceptOp(","));
        } else if (acceptKw("DEFAULT")) {
            expectKw("VALUES");
            s->defaultValues = true;
        } else if (isKw("SELECT") || (isOp("(") && isKw("SELECT", 1))) {
            s->select = select();
        } else {
            fail();
        }
        return s;
    }

    // Each SET item assigns either a declared variable or a column. Only the last part of a column
    // name is kept, so t.a = 1 is stored under "a". FROM adds a join source list and WHERE a
    // filter.
    StmtP updateStmt()
    {
        expectKw("UPDATE");
        auto s = std::make_shared<Stmt>();
        s->kind = Stmt::Update;
        s->target = tableName();
        m_touches = true;
        // Hints follow the target name, for example UPDATE t WITH (ROWLOCK) SET ...
        tableHints(s->target.get());
        expectKw("SET");
        do {
            if (cur().type == Token::Var) {
                QString v = useVar(m_toks[m_p++]);
                expectOp("=");
                s->sets.append({v, expr()});
            } else {
                QStringList parts = multipartName();
                expectOp("=");
                s->sets.append({parts.last(), expr()});
            }
        } while (acceptOp(","));
        if (acceptKw("FROM"))
            s->from = fromList();
        if (acceptKw("WHERE"))
            s->where = expr();
        return s;
    }

    // The first FROM is optional noise. A second FROM starts a join source list, as in DELETE FROM
    // t FROM t JOIN u ON ...
    StmtP deleteStmt()
    {
        expectKw("DELETE");
        acceptKw("FROM");
        auto s = std::make_shared<Stmt>();
        s->kind = Stmt::Delete;
        s->target = tableName();
        m_touches = true;
        tableHints(s->target.get());
        if (acceptKw("FROM"))
            s->from = fromList();
        if (acceptKw("WHERE"))
            s->where = expr();
        return s;
    }

    // name is the last part, lower-cased, while written keeps the original spelling. a holds the
    // length or precision, with -1 for MAX, and b holds the scale. For example, decimal(10,2)
    // gives a=10 and b=2, and varchar(max) gives a=-1. castDefault records whether the type was
    // parsed inside CAST or CONVERT.
    TypeSpec typeSpec(bool inCast = false)
    {
        TypeSpec t;
        t.castDefault = inCast;
        QStringList parts = multipartName();
        t.written = parts.join(QLatin1Char('.'));
        t.name = parts.last().toLower();
        if (t.name == QLatin1String("double") && isKw("PRECISION"))
            ++m_p;
        if (acceptOp("(")) {
            // MAX is not reserved, so it arrives as a plain identifier.
            if (cur().type == Token::Ident && cur().upper == QLatin1String("MAX")) {
                t.a = -1;
                ++m_p;
            } else if (cur().type == Token::Number) {
                t.a = m_toks[m_p++].text.toInt();
            } else {
                fail();
            }
            if (acceptOp(",")) {
                if (cur().type != Token::Number)
                    fail();
                t.b = m_toks[m_p++].text.toInt();
            }
            expectOp(")");
        }
        return t;
    }

    // Each name is lower-cased, and table and cursor variables are rejected. The name enters
    // m_declared only after its initializer is parsed, so DECLARE @a int = @a raises "must
    // declare". A repeat, such as a second @a in the same list or an earlier DECLARE, raises the
    // duplicate error.
    StmtP declareStmt()
    {
        expectKw("DECLARE");
        auto s = std::make_shared<Stmt>();
        s->kind = Stmt::Declare;
        do {
            if (cur().type != Token::Var)
                fail();
            VarDecl d;
            d.name = m_toks[m_p++].text.toLower();
            acceptKw("AS");
            if (isKw("TABLE") || isKw("CURSOR"))
                fail();
            d.type = typeSpec();
            if (acceptOp("="))
                d.init = expr();
            if (m_declared.contains(d.name))
                raise(
                    134,
                    QStringLiteral(
                        "The variable name '%1' has already been declared. Variable names must be unique within a query batch or stored procedure.")
                        .arg(m_toks[m_p - 1].text),
                    SqlError::Batch);
            m_declared.insert(d.name);
            s->decls.append(d);
        } while (acceptOp(","));
        return s;
    }

    // Handles three forms: assignment to a variable, SET TRANSACTION, and named options switched
    // ON or OFF or given a value.
    StmtP setStmt()
    {
        expectKw("SET");
        auto s = std::make_shared<Stmt>();
        if (cur().type == Token::Var) {
            s->kind = Stmt::SetVar;
            s->var = useVar(m_toks[m_p++]);
            QString op = cur().text;
            if (cur().type != Token::Op
                || !(op == QLatin1String("=") || op == QLatin1String("+=") || op == QLatin1String("-=")
                     || op == QLatin1String("*=") || op == QLatin1String("/=")))
                fail();
            ++m_p;
            s->expr = expr();
            // Compound assignment is rewritten as plain arithmetic. SET @x += 2 becomes expr
            // Arith('+', Var @x, 2), with op taken from the first character of the operator.
            if (op != QLatin1String("=")) {
                auto v = std::make_shared<Expr>();
                v->kind = Expr::Var;
                v->name = s->var;
                auto a = std::make_shared<Expr>();
                a->kind = Expr::Arith;
                a->op = op[0].toLatin1();
                a->args = {v, s->expr};
                s->expr = a;
            }
            return s;
        }
        s->kind = Stmt::SetOption;
        // Everything up to the next statement or semicolon is skipped, and the option is recorded
        // only as "isolation".
        if (acceptKw("TRANSACTION")) {
            // SET TRANSACTION ISOLATION LEVEL ...: accepted, one level for all.
            while (!atEnd() && !isOp(";") && !isStatementStart())
                ++m_p;
            s->option = QStringLiteral("isolation");
            return s;
        }
        if (acceptKw("IDENTITY_INSERT")) {
            s->option = QStringLiteral("identity_insert");
            s->target = tableName();
        } else {
            // Options are lower-cased and joined with commas. SET NOCOUNT, XACT_ABORT ON gives
            // option "nocount,xact_abort" with on set to true.
            QStringList options;
            do {
                options << word().toLower();
            } while (acceptOp(","));
            s->option = options.join(QLatin1Char(','));
            static const QSet<QString> valued = {"dateformat", "language", "datefirst",        "lock_timeout",
                                                 "textsize",   "rowcount", "deadlock_priority"};
            // Matches only when exactly one option was named, because the joined string is what is
            // looked up. The value must be a single primary, such as the 10 in SET ROWCOUNT 10.
            if (valued.contains(s->option)) {
                // SET option value: one value, possibly negative.
                acceptOp("-");
                if (atEnd() || cur().type == Token::Op)
                    fail();
                s->expr = primary();
                return s;
            }
        }
        if (acceptKw("ON"))
            s->on = true;
        else if (acceptKw("OFF"))
            s->on = false;
        else
            fail();
        return s;
    }

    // body[0] holds the THEN branch and body[1] the ELSE branch, if there is one. Semicolons are
    // skipped after the condition. Before ELSE they are skipped only when ELSE follows, so "IF c
    // SELECT 1; ELSE SELECT 2" parses, while a semicolon followed by anything else ends the IF.
    StmtP ifStmt()
    {
        expectKw("IF");
        auto s = std::make_shared<Stmt>();
        s->kind = Stmt::If;
        s->expr = expr();
        while (acceptOp(";")) {
        }
        s->body.append(statement(false));
        while (isOp(";") && isKw("ELSE", 1))
            ++m_p;
        if (acceptKw("ELSE")) {
            while (acceptOp(";")) {
            }
            s->body.append(statement(false));
        }
        return s;
    }

    // The loop body is one statement; several statements need a BEGIN...END block.
    StmtP whileStmt()
    {
        expectKw("WHILE");
        auto s = std::make_shared<Stmt>();
        s->kind = Stmt::While;
        s->expr = expr();
        s->body.append(statement(false));
        return s;
    }

    // BEGIN TRAN optionally takes a name, skipped unless it starts a statement: BEGIN TRAN t1
    // skips t1. BEGIN TRY and BEGIN DISTRIBUTED fail. Otherwise this is a block that collects
    // statements until END, and reaching End first is a syntax error.
    StmtP beginStmt()
    {
        expectKw("BEGIN");
        auto s = std::make_shared<Stmt>();
        if (acceptKw("TRAN") || acceptKw("TRANSACTION")) {
            s->kind = Stmt::BeginTran;
            m_touches = true; // only one session at a time holds a transaction
            if (isName() && !isStatementStart())
                ++m_p;
            return s;
        }
        if (isKw("TRY") || isKw("DISTRIBUTED"))
            fail();
        s->kind = Stmt::Block;
        while (!isKw("END")) {
            if (atEnd())
                fail();
            if (acceptOp(";"))
                continue;
            s->body.append(statement(false));
        }
        expectKw("END");
        return s;
    }

    // The type comes from the keyword. A transaction name is skipped only after TRAN, TRANSACTION
    // or WORK, so COMMIT t1 does not consume t1.
    StmtP endTranStmt()
    {
        auto s = std::make_shared<Stmt>();
        s->kind = isKw("COMMIT") ? Stmt::CommitTran : Stmt::RollbackTran;
        ++m_p;
        if (acceptKw("TRAN") || acceptKw("TRANSACTION") || acceptKw("WORK")) {
            if (isName() && !isStatementStart())
                ++m_p;
        }
        return s;
    }

    // Reads an optional "@ret =" and the procedure name, then comma-separated arguments. Each
    // argument may be named with "@p =" and may be DEFAULT, a variable marked OUTPUT, a bare word
    // taken as a string, or an expression with an optional OUTPUT after it.
    StmtP execStmt()
    {
        auto s = std::make_shared<Stmt>();
        s->kind = Stmt::Exec;
        m_touches = true;
        if (cur().type == Token::Var && isOp("=", 1)) {
            s->retVar = useVar(m_toks[m_p]);
            m_p += 2;
        }
        if (isOp("("))
            fail(); // EXEC ('...') is not supported
        QStringList parts = multipartName();
        s->procName = parts.join(QLatin1Char('.'));
        // With nothing more in the statement, the call has no arguments.
        if (atEnd() || isOp(";") || isStatementStart())
            return s;
        do {
            ExecArg a;
            if (cur().type == Token::Var && isOp("=", 1)) {
                a.name = m_toks[m_p].text.toLower();
                m_p += 2;
            }
            if (acceptKw("DEFAULT")) {
                // A DEFAULT argument is stored with no expression set, and only its name, if one
                // was given.
                s->args.append(a);
                continue;
            }
            // @v OUTPUT is checked before general expressions, because OUTPUT is not an operator
            // and expr would stop in front of it. The variable is checked as declared, then stored
            // both as the argument value and as the output target.
            if (cur().type == Token::Var && (isKw("OUTPUT", 1) || isKw("OUT", 1))) {
                a.outVar = useVar(m_toks[m_p]);
                auto v = std::make_shared<Expr>();
                v->kind = Expr::Var;
                v->name = a.outVar;
                a.expr = v;
                a.output = true;
                m_p += 2;
            } else if (isName() && (isOp(",", 1) || peek(1).type == Token::End || isOp(";", 1))) {
                // EXEC p abc: a bare word is a character string.
                auto c = make(Expr::Const);
                c->value = strVal(cur().text, true);
                a.expr = c;
                ++m_p;
            } else {
                a.expr = expr();
                if (acceptKw("OUTPUT") || acceptKw("OUT")) {
                    // OUTPUT after an expression is accepted only when that expression is a plain
                    // variable.
                    if (a.expr->kind != Expr::Var)
                        fail();
                    a.output = true;
                    a.outVar = a.expr->name;
                }
            }
            s->args.append(a);
        } while (acceptOp(","));
        return s;
    }

    // Skips index and constraint options that carry no meaning here. Parentheses are counted, so
    // WITH (A = (1), B = 2) is skipped as a whole, and reaching End inside the list fails.
    void skipWithOptions()
    {
        // WITH FILLFACTOR = n (older scripts)
        if (isKw("WITH") && peek(1).type == Token::Ident && peek(1).upper == QLatin1String("FILLFACTOR")) {
            m_p += 2;
            expectOp("=");
            if (cur().type != Token::Number)
                fail();
            ++m_p;
            return;
        }
        // WITH (PAD_INDEX = OFF, ...) of indexes and constraints.
        if (acceptKw("WITH")) {
            expectOp("(");
            int depth = 1;
            while (depth > 0) {
                if (atEnd())
                    fail();
                if (isOp("("))
                    ++depth;
                else if (isOp(")"))
                    --depth;
                ++m_p;
            }
        }
    }

    void skipFileGroup()
    {
        // ON [PRIMARY] / TEXTIMAGE_ON [PRIMARY]
        while (true) {
            // ON accepts any identifier, reserved or not, so both ON PRIMARY and ON [PRIMARY] are
            // skipped. The loop allows ON and TEXTIMAGE_ON in either order.
            if (isKw("ON") && (peek(1).type == Token::Quoted || (peek(1).type == Token::Ident))) {
                m_p += 2;
                continue;
            }
            if (cur().type == Token::Ident && cur().upper == QLatin1String("TEXTIMAGE_ON")) {
                ++m_p;
                word();
                continue;
            }
            break;
        }
    }

    // Reads a parenthesized column list. ASC and DESC are accepted and dropped.
    QStringList keyColumns()
    {
        QStringList cols;
        expectOp("(");
        do {
            cols << name();
            if (!acceptKw("ASC"))
                acceptKw("DESC");
        } while (acceptOp(","));
        expectOp(")");
        return cols;
    }

    // Returns the source text from the start of token `from` to the end of token `to - 1`, keeping
    // the original spacing and comments; `to` must be greater than `from`. For DEFAULT
    // (getdate()), the tokens ( getdate ( ) ) give "(getdate())".
    QString defaultTextAt(int from, int to) const { return m_src.mid(m_toks[from].pos, m_toks[to - 1].end - m_toks[from].pos); }

    // Handles CREATE TABLE, VIEW and TYPE. Any other object type fails.
    StmtP createStmt()
    {
        expectKw("CREATE");
        auto s = std::make_shared<Stmt>();
        if (acceptKw("TABLE")) {
            s->kind = Stmt::CreateTable;
            s->target = tableName();
            m_touches = true;
            expectOp("(");
            do {
                // A table-level UNIQUE constraint has its columns parsed and discarded. A
                // table-level PRIMARY KEY sets pkName and pkCols, overwriting any key stored
                // earlier.
                if (isKw("CONSTRAINT") || isKw("PRIMARY") || isKw("UNIQUE")) {
                    QString cname;
                    if (acceptKw("CONSTRAINT"))
                        cname = name();
                    if (acceptKw("PRIMARY")) {
                        expectKw("KEY");
                        if (!acceptKw("CLUSTERED"))
                            acceptKw("NONCLUSTERED");
                        s->pkName = cname;
                        s->pkCols = keyColumns();
                    } else if (acceptKw("UNIQUE")) {
                        if (!acceptKw("CLUSTERED"))
                            acceptKw("NONCLUSTERED");
                        keyColumns();
                    } else {
                        fail();
                    }
                    skipWithOptions();
                    skipFileGroup();
                    continue;
                }
                ColumnSpec c;
                c.name = name();
                c.type = typeSpec();
                // Column options may come in any order and any number until a token that is none
                // of them.
                while (true) {
                    if (acceptKw("NOT")) {
                        expectKw("NULL");
                        c.nullable = 0;
                    } else if (acceptKw("NULL")) {
                        c.nullable = 1;
                    } else if (acceptKw("IDENTITY")) {
                        c.identity = true;
                        if (acceptOp("(")) {
                            // Seed and increment may be negative, as in IDENTITY(-1, -1).
                            c.seed = signedNumber();
                            expectOp(",");
                            c.increment = signedNumber();
                            expectOp(")");
                        }
                    } else if (acceptKw("CONSTRAINT")) {
                        c.constraintName = name();
                    } else if (acceptKw("DEFAULT")) {
                        // The DEFAULT expression is parsed only to check it and to find where it
                        // ends; what is kept is its source text.
                        int from = m_p;
                        expr();
                        c.defaultText = defaultTextAt(from, m_p);
                    } else if (acceptKw("PRIMARY")) {
                        expectKw("KEY");
                        if (!acceptKw("CLUSTERED"))
                            acceptKw("NONCLUSTERED");
                        c.primaryKey = true;
                        // A column-level key uses the CONSTRAINT name only if CONSTRAINT came
                        // before PRIMARY KEY in the column's options.
                        s->pkName = c.constraintName;
                        s->pkCols = QStringList{c.name};
                    } else if (acceptKw("COLLATE")) {
                        word();
                    } else if (cur().type == Token::Ident && cur().upper == QLatin1String("ROWGUIDCOL")) {
                        ++m_p;
                    } else {
                        break;
                    }
                }
                s->colSpecs.append(c);
            } while (acceptOp(","));
            expectOp(")");
            skipFileGroup();
            return s;
        }
        if (acceptKw("VIEW")) {
            s->kind = Stmt::CreateView;
            s->target = tableName();
            m_touches = true;
            if (acceptKw("WITH")) {
                do {
                    QString opt = word().toUpper();
                    if (opt == QLatin1String("ENCRYPTION"))
                        s->encrypted = true;
                    else if (opt != QLatin1String("SCHEMABINDING") && opt != QLatin1String("VIEW_METADATA"))
                        fail();
                } while (acceptOp(","));
            }
            expectKw("AS");
            // viewText keeps the SELECT exactly as written after AS, for example "SELECT a FROM
            // t".
            int from = m_p;
            s->select = select();
            s->viewText = defaultTextAt(from, m_p);
            return s;
        }
        // TYPE is not a reserved word, so it is matched as a plain identifier.
        if (cur().type == Token::Ident && cur().upper == QLatin1String("TYPE")) {
            ++m_p;
            s->kind = Stmt::CreateType;
            m_touches = true;
            s->target = tableName();
            expectKw("FROM");
            s->baseType = typeSpec();
            if (acceptKw("NOT")) {
                expectKw("NULL");
                s->notNull = true;
            } else {
                acceptKw("NULL");
            }
            return s;
        }
        fail();
    }

    // Accepts one optional leading minus followed by a number token. A fractional token such as
    // 1.5 converts to 0 under QString::toLongLong.
    qint64 signedNumber()
    {
        bool negative = acceptOp("-");
        if (cur().type != Token::Number)
            fail();
        qint64 v = m_toks[m_p++].text.toLongLong();
        return negative ? -v : v;
    }

    // Drops a view, table or type, optionally with IF EXISTS, for one or more names separated by
    // commas.
    StmtP dropStmt()
    {
        expectKw("DROP");
        auto s = std::make_shared<Stmt>();
        s->kind = Stmt::DropObject;
        if (acceptKw("VIEW"))
            s->objectType = QStringLiteral("view");
        else if (acceptKw("TABLE"))
            s->objectType = QStringLiteral("table");
        else if (cur().type == Token::Ident && cur().upper == QLatin1String("TYPE")) {
            ++m_p;
            s->objectType = QStringLiteral("type");
        } else
            fail();
        m_touches = true;
        if (isKw("IF") && isKw("EXISTS", 1)) {
            m_p += 2;
            s->ifExists = true;
        }
        do {
            s->dropNames.append(multipartName());
        } while (acceptOp(","));
        return s;
    }

    // Only one ALTER form is accepted. Existing fields are reused for it: pkName holds the
    // constraint name, viewText holds the default's source text, and option holds the target
    // column.
    StmtP alterStmt()
    {
        // ALTER TABLE t ADD [CONSTRAINT n] DEFAULT (expr) FOR col
        expectKw("ALTER");
        expectKw("TABLE");
        auto s = std::make_shared<Stmt>();
        s->kind = Stmt::AlterAddDefault;
        s->target = tableName();
        m_touches = true;
        if (acceptKw("WITH")) {
            if (!acceptKw("NOCHECK") && !acceptKw("CHECK"))
                fail();
        }
        expectKw("ADD");
        if (acceptKw("CONSTRAINT"))
            s->pkName = name();
        expectKw("DEFAULT");
        int from = m_p;
        expr();
        s->viewText = defaultTextAt(from, m_p);
        expectKw("FOR");
        s->option = name();
        return s;
    }

    // ------------------------------------------------------------ SELECT

    SelectP select()
    {
        auto sel = std::make_shared<Select>();
        sel->cores.append(selectCoreMaybeParen(sel.get()));
        while (acceptKw("UNION")) {
            sel->unionAll.append(acceptKw("ALL"));
            sel->cores.append(selectCoreMaybeParen(sel.get()));
        }
        if (acceptKw("ORDER")) {
            expectKw("BY");
            do {
                OrderItem o;
                o.expr = expr();
                if (acceptKw("DESC"))
                    o.desc = true;
                else
                    acceptKw("ASC");
                sel->orderBy.append(o);
            } while (acceptOp(","));
        }
        return sel;
    }

    // Allows a core in a UNION chain to be wrapped in parentheses.
    SelectCore selectCoreMaybeParen(Select *owner)
    {
        if (isOp("(") && isKw("SELECT", 1)) {
            ++m_p;
            SelectCore c = selectCore(owner);
            expectOp(")");
            return c;
        }
        return selectCore(owner);
    }

    // Reads DISTINCT or ALL, then TOP, the select list and the optional FROM, WHERE, GROUP BY and
    // HAVING clauses. The core is marked aggregate when it has grouping, HAVING or an aggregate in
    // its items.
    SelectCore selectCore(Select *owner)
    {
        expectKw("SELECT");
        SelectCore c;
        if (acceptKw("DISTINCT"))
            c.distinct = true;
        else
            acceptKw("ALL");
        if (acceptKw("TOP")) {
            if (acceptOp("(")) {
                c.top = expr();
                expectOp(")");
            } else {
                // Without parentheses, TOP takes only a numeric literal, as in TOP 10.
                if (cur().type != Token::Number)
                    fail();
                c.top = primary();
            }
            if (acceptKw("PERCENT"))
                c.topPercent = true;
        }
        do {
            SelectItem it;
            if (isOp("*")) {
                ++m_p;
                it.star = true;
            } else if (isName() && isOp(".", 1) && (isOp("*", 2) || (isName(2) && isOp(".", 3) && isOp("*", 4)))) {
                QStringList q;
                q << name();
                while (acceptOp(".")) {
                    if (isOp("*"))
                        break;
                    q << name();
                }
                expectOp("*");
                it.star = true;
                it.starQualifier = q.last().toLower();
            } else if (cur().type == Token::Var && isOp("=", 1) && !cur().text.startsWith(QLatin1String("@@"))) {
                it.assignVar = useVar(cur());
                m_p += 2;
                it.expr = expr();
                owner->assigns = true;
            } else if ((isName() || cur().type == Token::String) && isOp("=", 1)) {
                it.alias = cur().text;
                m_p += 2;
                it.expr = expr();
            } else {
                it.expr = expr();
                if (acceptKw("AS")) {
                    // After AS, reserved words are accepted as aliases as well.
                    if (cur().type == Token::String || isName() || cur().type == Token::Ident)
                        it.alias = m_toks[m_p++].text;
                    else
                        fail();
                } else if (isName() || cur().type == Token::String) {
                    it.alias = m_toks[m_p++].text;
                }
            }
            c.items.append(it);
        } while (acceptOp(","));
        // Checked after the whole list is read: once any item assigns, every item must assign.
        // SELECT @a = 1, b raises. Because the flag lives on the owner, a later UNION core without
        // assignments raises too.
        if (owner->assigns) {
            for (const SelectItem &it : c.items)
                if (it.assignVar.isEmpty())
                    raise(
                        141,
                        QStringLiteral(
                            "A SELECT statement that assigns a value to a variable must not be combined with data-retrieval operations."),
                        SqlError::Batch);
        }
        // SELECT ... INTO is rejected as a syntax error.
        if (isKw("INTO"))
            fail();
        if (acceptKw("FROM"))
            c.from = fromList();
        if (acceptKw("WHERE"))
            c.where = expr();
        if (acceptKw("GROUP")) {
            expectKw("BY");
            do {
                c.groupBy.append(expr());
            } while (acceptOp(","));
            c.aggregate = true;
        }
        if (acceptKw("HAVING")) {
            c.having = expr();
            c.aggregate = true;
        }
        auto hasAgg = [](const ExprP &e) { return containsAggregate(e); };
        for (const SelectItem &it : c.items)
            if (it.expr && hasAgg(it.expr))
                c.aggregate = true;
        return c;
    }

    // Stops at subquery boundaries, because an aggregate inside a subquery belongs to the inner
    // query. For IN (SELECT ...) only the left operand is searched: max(x) IN (SELECT ...) counts,
    // while x IN (SELECT max(y) ...) does not.
    static bool containsAggregate(const ExprP &e)
    {
        if (!e)
            return false;
        if (e->kind == Expr::Aggregate)
            return true;
        if (e->kind == Expr::Subquery || e->kind == Expr::Exists || e->kind == Expr::InSelect) {
            if (e->kind == Expr::InSelect && !e->args.isEmpty())
                return containsAggregate(e->args[0]);
            return false;
        }
        for (const ExprP &a : e->args)
            if (containsAggregate(a))
                return true;
        if (containsAggregate(e->caseOperand) || containsAggregate(e->elseExpr))
            return true;
        for (const auto &w : e->whens)
            if (containsAggregate(w.first) || containsAggregate(w.second))
                return true;
        return false;
    }

    // Comma-separated sources, each of which may be a chain of joins.
    QVector<TableRefP> fromList()
    {
        QVector<TableRefP> list;
        do {
            list.append(joinedTable());
        } while (acceptOp(","));
        return list;
    }

    // Accepts WITH (hint, ...), or a bare (hint, ...) when the first token inside names a known
    // hint. A parenthesis with anything else is left for the caller. NOLOCK and READUNCOMMITTED
    // set nolock, and arguments in parentheses, as in INDEX(x), are skipped.
    void tableHints(TableRef *r)
    {
        bool with = false;
        if (isKw("WITH") && isOp("(", 1)) {
            ++m_p;
            with = true;
        }
        if (!isOp("("))
            return;
        if (!with) {
            // "(nolock)" without WITH: only a hint name may follow.
            if (!(peek(1).type == Token::Ident && isHint(peek(1).upper)))
                return;
        }
        ++m_p;
        do {
            // After the opening parenthesis, an unknown hint name fails instead of being skipped.
            if (cur().type != Token::Ident || !isHint(cur().upper))
                fail();
            if (cur().upper == QLatin1String("NOLOCK") || cur().upper == QLatin1String("READUNCOMMITTED"))
                r->nolock = true;
            ++m_p;
            if (acceptOp("(")) { // INDEX(x)
                while (!acceptOp(")")) {
                    if (atEnd())
                        fail();
                    ++m_p;
                }
            }
        } while (acceptOp(","));
        expectOp(")");
    }

    static bool isHint(const QString &u)
    {
        static const QSet<QString> hints = {"NOLOCK",   "READUNCOMMITTED", "ROWLOCK",      "UPDLOCK",        "HOLDLOCK",
                                            "TABLOCK",  "TABLOCKX",        "PAGLOCK",      "READPAST",       "XLOCK",
                                            "NOWAIT",   "READCOMMITTED",   "SERIALIZABLE", "REPEATABLEREAD", "INDEX",
                                            "NOEXPAND", "FASTFIRSTROW"};
        return hints.contains(u);
    }

    // Reads one source. A parenthesized SELECT becomes a derived table and must have an alias.
    // Parentheses around anything else wrap a join tree, which is returned as it is. A plain table
    // takes hints both before and after an optional alias.
    TableRefP tableSource()
    {
        if (m_depth > 200)
            raise(
                191,
                QStringLiteral(
                    "Some part of your SQL statement is nested too deeply. Rewrite the query or break it up into smaller queries."),
                SqlError::Batch);
        // The counter is raised here by hand, and Undo lowers it again on every return or error.
        ++m_depth;
        struct Undo {
            int &d;
            ~Undo() { --d; }
        } undo{m_depth};
        auto r = std::make_shared<TableRef>();
        r->line = cur().line;
        if (isOp("(")) {
            if (isKw("SELECT", 1)) {
                ++m_p;
                r->kind = TableRef::Derived;
                r->derived = select();
                expectOp(")");
                acceptKw("AS");
                r->alias = name().toLower();
                return r;
            }
            ++m_p;
            TableRefP inner = joinedTable();
            expectOp(")");
            return inner;
        }
        r->kind = TableRef::Table;
        r->parts = multipartName();
        tableHints(r.get());
        if (acceptKw("AS"))
            r->alias = name().toLower();
        else if (isName() && !(cur().type == Token::Ident && (cur().upper == QLatin1String("TEXTIMAGE_ON"))))
            r->alias = name().toLower();
        tableHints(r.get());
        // Only plain tables set m_touches here. Derived and parenthesized sources set it through
        // the tables inside them.
        if (!r->nolock)
            m_touches = true;
        return r;
    }

    // Builds a left-deep tree: a JOIN b ON x JOIN c ON y becomes Join(Join(a, b), c). Only CROSS
    // JOIN takes no ON clause.
    TableRefP joinedTable()
    {
        TableRefP left = tableSource();
        while (true) {
            TableRef::JoinType jt;
            if (acceptKw("JOIN")) {
                jt = TableRef::Inner;
            } else if (isKw("INNER") && isKw("JOIN", 1)) {
                m_p += 2;
                jt = TableRef::Inner;
            } else if (isKw("LEFT") || isKw("RIGHT") || isKw("FULL")) {
                // LEFT, RIGHT and FULL may be followed by OUTER, and JOIN must come next.
                jt = isKw("LEFT") ? TableRef::Left : isKw("RIGHT") ? TableRef::Right : TableRef::Full;
                ++m_p;
                acceptKw("OUTER");
                expectKw("JOIN");
            } else if (isKw("CROSS") && isKw("JOIN", 1)) {
                m_p += 2;
                jt = TableRef::Cross;
            } else {
                break;
            }
            auto j = std::make_shared<TableRef>();
            j->kind = TableRef::Join;
            j->joinType = jt;
            j->left = left;
            j->right = tableSource();
            if (jt != TableRef::Cross) {
                expectKw("ON");
                j->on = expr();
            }
            left = j;
        }
        return left;
    }

    // ------------------------------------------------------------ expressions

    ExprP make(Expr::Kind k)
    {
        auto e = std::make_shared<Expr>();
        e->kind = k;
        e->line = cur().line;
        return e;
    }

public:
    // Every expression, nested ones included, passes through here, so the shared depth limit also
    // bounds deeply parenthesized input.
    ExprP expr()
    {
        // Deep nesting from outside must not exhaust the stack.
        struct Depth {
            int &d;
            explicit Depth(int &x)
                : d(x)
            {
                ++d;
            }
            ~Depth() { --d; }
        } guard(m_depth);
        if (m_depth > 200)
            raise(
                191,
                QStringLiteral(
                    "Some part of your SQL statement is nested too deeply. Rewrite the query or break it up into smaller queries."),
                SqlError::Batch);
        return orExpr();
    }

private:
    // Precedence from lowest to highest is OR, AND, NOT, predicates, additive and bitwise
    // operators, multiplicative operators, then unary. Binary levels associate to the left: a OR b
    // OR c gives Or(Or(a, b), c).
    ExprP orExpr()
    {
        ExprP l = andExpr();
        while (acceptKw("OR")) {
            ExprP e = make(Expr::Or);
            e->args = {l, andExpr()};
            l = e;
        }
        return l;
    }

    ExprP andExpr()
    {
        ExprP l = notExpr();
        while (acceptKw("AND")) {
            ExprP e = make(Expr::And);
            e->args = {l, notExpr()};
            l = e;
        }
        return l;
    }

    // NOT binds looser than predicates, so NOT a = 1 means NOT (a = 1), and NOT NOT x nests twice.
    ExprP notExpr()
    {
        if (acceptKw("NOT")) {
            ExprP e = make(Expr::Not);
            e->args = {notExpr()};
            return e;
        }
        return predicate();
    }

    // At most one comparison is taken per predicate. cmp stores the index in ops, 0 to 5. != maps
    // to 1 (<>), !< to 5 (>=) and !> to 3 (<=), so a !< b becomes a Cmp node with cmp 5.
    ExprP predicate()
    {
        if (isKw("EXISTS")) {
            ++m_p;
            ExprP e = make(Expr::Exists);
            expectOp("(");
            e->sub = select();
            expectOp(")");
            return e;
        }
        ExprP l = additive();
        static const char *ops[] = {"=", "<>", "<", "<=", ">", ">="};
        for (int k = 0; k < 6; ++k) {
            if (isOp(ops[k]) || (k == 1 && isOp("!=")) || (k == 5 && isOp("!<")) || (k == 3 && isOp("!>"))) {
                ++m_p;
                ExprP e = make(Expr::Cmp);
                e->cmp = k;
                e->args = {l, additive()};
                return e;
            }
        }
        if (acceptKw("IS")) {
            ExprP e = make(Expr::IsNull);
            e->negate = acceptKw("NOT");
            expectKw("NULL");
            e->args = {l};
            return e;
        }
        bool negate = false;
        // NOT is consumed here only when IN, LIKE or BETWEEN follows it.
        if (isKw("NOT") && (isKw("IN", 1) || isKw("LIKE", 1) || isKw("BETWEEN", 1))) {
            ++m_p;
            negate = true;
        }
        if (acceptKw("IN")) {
            expectOp("(");
            ExprP e;
            // IN (SELECT ...) keeps the left operand in args[0] and the query in sub. An IN list
            // keeps the left operand first and the list items after it.
            if (isKw("SELECT")) {
                e = make(Expr::InSelect);
                e->sub = select();
                e->args = {l};
            } else {
                e = make(Expr::InList);
                e->args = {l};
                do {
                    e->args.append(expr());
                } while (acceptOp(","));
            }
            expectOp(")");
            e->negate = negate;
            return e;
        }
        // The bounds are parsed at the additive level, so the AND inside BETWEEN is not read as a
        // logical AND. a BETWEEN 1 AND 2 AND b gives And(Between(a, 1, 2), b).
        if (acceptKw("BETWEEN")) {
            ExprP e = make(Expr::Between);
            ExprP lo = additive();
            expectKw("AND");
            e->args = {l, lo, additive()};
            e->negate = negate;
            return e;
        }
        if (acceptKw("LIKE")) {
            ExprP e = make(Expr::Like);
            e->args = {l, additive()};
            // An ESCAPE clause, if present, becomes the third argument.
            if (acceptKw("ESCAPE"))
                e->args.append(additive());
            e->negate = negate;
            return e;
        }
        if (negate)
            fail();
        return l;
    }

    // Bitwise &, | and ^ share this level with + and -, so 1 + 2 & 3 gives BitOp('&', Arith('+',
    // 1, 2), 3).
    ExprP additive()
    {
        ExprP l = multiplicative();
        while (true) {
            if (isOp("+") || isOp("-")) {
                ExprP e = make(Expr::Arith);
                e->op = cur().text[0].toLatin1();
                ++m_p;
                e->args = {l, multiplicative()};
                l = e;
            } else if (isOp("&") || isOp("|") || isOp("^")) {
                ExprP e = make(Expr::BitOp);
                e->op = cur().text[0].toLatin1();
                ++m_p;
                e->args = {l, multiplicative()};
                l = e;
            } else {
                return l;
            }
        }
    }

    ExprP multiplicative()
    {
        ExprP l = unary();
        while (isOp("*") || isOp("/") || isOp("%")) {
            ExprP e = make(Expr::Arith);
            e->op = cur().text[0].toLatin1();
            ++m_p;
            e->args = {l, unary()};
            l = e;
        }
        return l;
    }

    // Minus is folded into numeric, non-null constants: -5 becomes Const -5, not a Neg node, while
    // -(a) stays Neg(a). Unary plus is dropped. ~ becomes BitNot.
    ExprP unary()
    {
        if (acceptOp("-")) {
            ExprP inner = unary();
            if (inner->kind == Expr::Const && isNumeric(inner->value.t.type) && !inner->value.null) {
                inner->value = neg(inner->value);
                return inner;
            }
            ExprP e = make(Expr::Neg);
            e->args = {inner};
            return e;
        }
        if (acceptOp("+"))
            return unary();
        if (acceptOp("~")) {
            ExprP e = make(Expr::BitNot);
            e->args = {unary()};
            return e;
        }
        return primary();
    }

    // A number with an exponent becomes a float, and one with a dot becomes a decimal through
    // string conversion. An integer up to 2147483647 becomes an int, and anything larger, or too
    // long to convert, becomes a decimal. So "3000000000" gives a decimal, "1.50" a decimal and
    // "1e3" a float.
    ExprP numberLiteral(const QString &text)
    {
        ExprP e = make(Expr::Const);
        if (text.contains(QLatin1Char('e')) || text.contains(QLatin1Char('E'))) {
            e->value = floatVal(text.toDouble());
        } else if (text.contains(QLatin1Char('.'))) {
            Val s = strVal(text);
            e->value = convert(s, typeDecimal(0, 0));
        } else {
            bool ok = false;
            qint64 v = text.toLongLong(&ok);
            if (ok && v <= 2147483647LL)
                e->value = intVal(v);
            else
                e->value = convert(strVal(text), typeDecimal(0, 0));
        }
        return e;
    }

    ExprP primary()
    {
        const Token &t = cur();
        switch (t.type) {
        case Token::Number: ++m_p; return numberLiteral(t.text);
        case Token::String:
        case Token::NString: {
            ExprP e = make(Expr::Const);
            // Plain strings pass through toCodePage before they are stored; N-prefixed strings are
            // stored unchanged.
            e->value = strVal(t.type == Token::NString ? t.text : toCodePage(t.text), t.type == Token::NString);
            ++m_p;
            return e;
        }
        case Token::Binary: {
            ExprP e = make(Expr::Const);
            e->value.t.type = SqlType::VarBinary;
            // The length is half the number of hex digits, but never below 1. "0x" gives length 1
            // and "0xABCD" gives 2.
            e->value.t.length = std::max<int>(1, int(t.text.size() / 2));
            e->value.null = false;
            e->value.b = QByteArray::fromHex(t.text.toLatin1());
            ++m_p;
            return e;
        }
        case Token::Var: {
            // @@ names become Global nodes, and others become Var nodes. Either way the stored
            // name is lower-cased by useVar.
            ExprP e = make(t.text.startsWith(QLatin1String("@@")) ? Expr::Global : Expr::Var);
            e->name = useVar(t);
            ++m_p;
            return e;
        }
        case Token::Op:
            if (t.text == QLatin1String("(")) {
                ++m_p;
                if (isKw("SELECT")) {
                    ExprP e = make(Expr::Subquery);
                    e->sub = select();
                    expectOp(")");
                    return e;
                }
                ExprP e = expr();
                expectOp(")");
                return e;
            }
            fail();
        case Token::End: fail();
        default: break;
        }
        // Identifiers and keywords that start expressions.
        if (t.type == Token::Ident && t.keyword) {
            const QString &k = t.upper;
            if (k == QLatin1String("NULL")) {
                ++m_p;
                ExprP e = make(Expr::Const);
                // A bare NULL is a null constant of type int.
                e->value = nullOf(typeInt());
                return e;
            }
            if (k == QLatin1String("CASE"))
                return caseExpr();
            if (k == QLatin1String("CAST")) {
                ++m_p;
                ExprP e = make(Expr::Cast);
                expectOp("(");
                e->args = {expr()};
                expectKw("AS");
                e->castType = typeSpec(true);
                expectOp(")");
                return e;
            }
            if (k == QLatin1String("CONVERT")) {
                ++m_p;
                // Both CAST(x AS type) and CONVERT(type, x[, style]) give a Cast node. For
                // CONVERT, the style is the optional second argument.
                ExprP e = make(Expr::Cast);
                expectOp("(");
                e->castType = typeSpec(true);
                expectOp(",");
                e->args = {expr()};
                if (acceptOp(","))
                    e->args.append(expr());
                expectOp(")");
                return e;
            }
            if (k == QLatin1String("CURRENT_TIMESTAMP")) {
                ++m_p;
                // CURRENT_TIMESTAMP is the same as a getdate call with no arguments.
                ExprP e = make(Expr::Func);
                e->name = QStringLiteral("getdate");
                return e;
            }
            if ((k == QLatin1String("LEFT") || k == QLatin1String("RIGHT") || k == QLatin1String("COALESCE")
                 || k == QLatin1String("NULLIF"))
                && isOp("(", 1))
                return functionCall();
            fail();
        }
        if (isName() && isOp("(", 1))
            return functionCall();
        // The last part is the column name, and the part before it, lower-cased, is the qualifier.
        // db.dbo.t.c gives name c and qualifier t, with the other parts dropped.
        if (isName()) {
            QStringList parts = multipartName();
            ExprP e = make(Expr::Column);
            e->name = parts.last();
            parts.removeLast();
            e->qualifier = parts.isEmpty() ? QString() : parts.last().toLower();
            return e;
        }
        fail();
    }

    // The caller has already checked that the current token is a name followed by "(". Names are
    // lower-cased. COUNT and COUNT_BIG accept *, and other aggregates take one argument with
    // optional DISTINCT or ALL, so sum(*) fails. Other functions take zero or more arguments.
    ExprP functionCall()
    {
        QString fname = cur().text.toLower();
        ++m_p;
        expectOp("(");
        static const QSet<QString> aggregates = {"count", "sum", "min", "max", "avg", "count_big"};
        if (aggregates.contains(fname)) {
            ExprP e = make(Expr::Aggregate);
            e->name = fname;
            if (fname.startsWith(QLatin1String("count")) && acceptOp("*")) {
                e->star = true;
            } else {
                if (acceptKw("DISTINCT"))
                    e->distinct = true;
                else
                    acceptKw("ALL");
                e->args = {expr()};
            }
            expectOp(")");
            return e;
        }
        ExprP e = make(Expr::Func);
        e->name = fname;
        if (!isOp(")")) {
            do {
                e->args.append(expr());
            } while (acceptOp(","));
        }
        expectOp(")");
        return e;
    }

    // With an operand before the first WHEN this is a simple CASE, without one a searched CASE. At
    // least one WHEN is required, and each pair is stored as (when, then).
    ExprP caseExpr()
    {
        expectKw("CASE");
        ExprP e = make(Expr::Case);
        if (!isKw("WHEN"))
            e->caseOperand = expr();
        if (!isKw("WHEN"))
            fail();
        while (acceptKw("WHEN")) {
            ExprP w = expr();
            expectKw("THEN");
            e->whens.append({w, expr()});
        }
        if (acceptKw("ELSE"))
            e->elseExpr = expr();
        expectKw("END");
        return e;
    }
};

} // namespace

// declared lets the caller pass in variables already known, so the batch may use them without
// declaring them itself.
std::shared_ptr<Batch> parseBatch(const QString &sql, const QSet<QString> &declared)
{
    Parser p(sql, declared);
    return p.batch();
}

// Starts with no declared variables, so any variable other than an @@ name raises the "must
// declare" error.
ExprP parseExpression(const QString &sql)
{
    Parser p(sql, {});
    return p.standaloneExpr();
}

} // namespace wfmag::eng
