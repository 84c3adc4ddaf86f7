/*
 * Serves the sandbox's SOAP web API. handle checks one HTTP request, parses the envelope, and
 * confirms the operation belongs to the requested service. It then consumes any delays or faults
 * planned in the shared SandboxState, converts members into typed Args, checks the session, opens
 * the database, and calls the operation's member-function handler. The handler's Result is turned
 * into a response envelope. Every response built through handle's finish lambda is appended to
 * SandboxState's call log. All access to shared state happens under m_state.mutex. Handlers run
 * SQL on the connection named at construction, through short-lived Stmt objects or, in
 * updateOrderStatus, through statements kept in m_kept between calls.
 */
#include "tools/shop-sandbox/WebApiService.h"

#include "tools/shop-sandbox/SandboxState.h"

#include <QDateTime>
#include <QFileInfo>
#include <QMutexLocker>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace shopsandbox {

using soap::OutMember;
using soap::OutStruct;
using soap::Type;
using Result = WebApiService::Result;

namespace {

// These are short aliases used in the member tables of implemented().
constexpr Type S = Type::String;
constexpr Type L = Type::Long;
constexpr Type D = Type::Double;

// A prepared statement with positional values; remembers its error.
struct Stmt {
    // Builds a query on the given connection.
    explicit Stmt(const QSqlDatabase &db)
        : q(db)
    {
    }
    // Prepares the statement again on every call, so one Stmt can run several statements one after
    // another. Each run discards the previous result set. Values bind to the "?" placeholders in
    // order.
    bool run(const QString &sql, const QVariantList &values = {})
    {
        q.prepare(sql);
        for (const QVariant &v : values)
            q.addBindValue(v);
        return q.exec();
    }
    // Steps to the next row of the last SELECT, and at() reads a column of that row by name.
    bool row() { return q.next(); }
    QVariant at(const char *column) const { return q.value(QLatin1String(column)); }
    QString error() const { return q.lastError().text(); }
    QSqlQuery q;
};

// Gives a Server fault carrying the driver's text for the statement's last error.
Result dbFault(const Stmt &s)
{
    return Result::fault(soap::FaultServer, QStringLiteral("Błąd bazy danych: %1").arg(s.error()));
}

// Builds a result holding one Long member. For example, single("AddProductResponse", "id", 42)
// becomes a return structure with <id xsi:type="xsd:long">42</id>.
Result single(const QString &type, const char *member, qint64 value)
{
    Result r;
    r.resultType = type;
    r.members.append({QLatin1String(member), Type::Long, value});
    return r;
}

// Gives a typed null, so the column is bound as SQL NULL. The same value would also be left out of
// a response by writeStruct.
QVariant nullInt()
{
    return QVariant(QMetaType::fromType<int>());
}

// Decodes standard Base64 strictly; false when the text is not Base64.
bool decodeBase64(const QString &text, QByteArray *out)
{
    // Line breaks, spaces and tabs are removed before the strict decode, so Base64 wrapped over
    // several lines is accepted. Characters outside Latin-1 become '?' and make the decode fail.
    // Callers treat an empty result in their own way.
    QByteArray compact = text.toLatin1();
    compact.replace('\n', QByteArray()).replace('\r', QByteArray()).replace(' ', QByteArray()).replace('\t', QByteArray());
    const auto decoded = QByteArray::fromBase64Encoding(compact, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return false;
    *out = *decoded;
    return true;
}

// The file name alone, whatever folders the sender put in front of it.
QString baseName(const QString &name)
{
    // Backslashes become slashes first, so "C:\img\a.jpg" and "img/a.jpg" both give "a.jpg". A
    // name ending in a separator gives an empty string.
    QString n = name;
    n.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return QFileInfo(n).fileName();
}

// The table name is pasted into the SQL text, and every caller in this file passes a fixed name. A
// failing query counts as "not there".
bool exists(const QSqlDatabase &db, const char *table, qint64 id)
{
    Stmt s(db);
    return s.run(QStringLiteral("SELECT id FROM %1 WHERE id = ?").arg(QLatin1String(table)), {id}) && s.row();
}

// Sets the text/xml content type used by every SOAP answer.
HttpResponse soapResponse(int status, const QByteArray &body)
{
    HttpResponse r;
    r.status = status;
    r.contentType = "text/xml; charset=utf-8";
    r.body = body;
    return r;
}

} // namespace

WebApiService::WebApiService(const QString &connectionName, const SandboxConfig &config, SandboxState &state)
    : m_connectionName(connectionName)
    , m_config(config)
    , m_state(state)
{
}

// Looks the connection up by name without opening it; handle decides when to open it.
QSqlDatabase WebApiService::db() const
{
    return QSqlDatabase::database(m_connectionName, false);
}

const QHash<QString, QStringList> &WebApiService::serviceOperations()
{
    // Maps each service to the operations it accepts. Names are compared exactly, including case,
    // as in "getProductCategoryList". Operations listed here but missing from implemented() get a
    // NotImplemented fault.
    static const QHash<QString, QStringList> ops{
        {QStringLiteral("webapi"), {"doLogin", "noop"}},
        {QStringLiteral("product"),
         {"AddProduct",
          "UpdateProduct",
          "UpdateProductByCode",
          "GetProduct",
          "GetProductByCode",
          "DeleteProduct",
          "GetProductList",
          "CountProduct",
          "AssignProductToCategory",
          "RemoveProductFromCategory",
          "GetAvailabilityList",
          "GetAvailability",
          "AddAvailability",
          "UpdateAvailability",
          "CountAvailability",
          "DeleteAvailability",
          "GetProductImageList",
          "GetProductImage",
          "AddProductImage",
          "CountProductImage",
          "DeleteProductImage",
          "AddTax",
          "UpdateTax",
          "DeleteTax",
          "GetTaxList"}},
        {QStringLiteral("category"),
         {"AddCategory", "UpdateCategory", "GetCategory", "DeleteCategory", "GetCategoryList", "CountCategory",
          "GetCategoryChildrens", "getProductCategoryList"}},
        {QStringLiteral("producer"),
         {"AddProducer", "UpdateProducer", "GetProducer", "DeleteProducer", "CountProducer", "GetProducerList"}},
        {QStringLiteral("user"),
         {"AddUser", "UpdateUser", "GetUser", "DeleteUser", "GetUserList", "CountUser", "GetUserProfileList", "AddUserProfile",
          "UpdateUserProfile", "DeleteUserProfile", "GetUserProfile", "CountUserProfile"}},
        {QStringLiteral("order"),
         {"GetOrderList", "GetOrder", "GetOrderCount", "GetOrderProductList", "GetOrderStatusList", "UpdateOrderStatus",
          "GetOrderPayment", "SetOrderPaymentStatus"}},
    };
    return ops;
}

const QHash<QString, WebApiService::Operation> &WebApiService::implemented()
{
    // Rebuilt on each call, but only read while the static table below is first initialised.
    const QPair<QString, Type> hash{QStringLiteral("_session_hash"), S};
    // For each handled operation, lists the members the handler reads together with their expected
    // types, followed by the handler itself. handle ignores members not listed here. Every entry
    // includes _session_hash, and noop also takes "hash".
    static const QHash<QString, Operation> ops{
        {"doLogin", {{{"username", S}, {"password", S}, hash}, &WebApiService::doLogin}},
        {"noop", {{{"hash", S}, hash}, &WebApiService::noop}},
        {"AddProduct",
         {{{"name", S},
           {"code", S},
           {"price", D},
           {"category_id", L},
           {"producer_id", L},
           {"active", L},
           {"description", S},
           {"tax_id", L},
           {"stock", L},
           {"availability_id", L},
           hash},
          &WebApiService::addProduct}},
        {"UpdateProduct",
         {{{"id", L},
           {"name", S},
           {"price", D},
           {"code", S},
           {"category_id", L},
           {"producer_id", L},
           {"active", L},
           {"description", S},
           {"tax_id", L},
           {"stock", L},
           {"availability_id", L},
           hash},
          &WebApiService::updateProduct}},
        {"DeleteProduct", {{{"id", L}, hash}, &WebApiService::deleteProduct}},
        {"AssignProductToCategory", {{{"id", L}, {"category_id", L}, hash}, &WebApiService::assignProductToCategory}},
        {"RemoveProductFromCategory", {{{"id", L}, {"category_id", L}, hash}, &WebApiService::removeProductFromCategory}},
        {"AddProductImage",
         {{{"product_id", L}, {"image", S}, {"image_filename", S}, {"is_default", L}, hash}, &WebApiService::addProductImage}},
        {"AddTax", {{{"vat", D}, {"vat_name", S}, {"is_default", L}, hash}, &WebApiService::addTax}},
        {"GetTaxList", {{{"_offset", L}, {"_limit", L}, hash}, &WebApiService::getTaxList}},
        {"AddCategory",
         {{{"name", S}, {"parent_id", L}, {"image", S}, {"image_filename", S}, {"description", S}, {"main_page", L}, hash},
          &WebApiService::addCategory}},
        {"UpdateCategory",
         {{{"id", L}, {"name", S}, {"image", S}, {"image_filename", S}, {"description", S}, {"main_page", L}, hash},
          &WebApiService::updateCategory}},
        {"DeleteCategory", {{{"id", L}, hash}, &WebApiService::deleteCategory}},
        {"AddProducer", {{{"name", S}, {"image", S}, hash}, &WebApiService::addProducer}},
        {"GetUserProfile", {{{"id", L}, hash}, &WebApiService::getUserProfile}},
        {"GetOrder", {{{"id", L}, hash}, &WebApiService::getOrder}},
        {"UpdateOrderStatus", {{{"id", L}, {"order_status_id", L}, hash}, &WebApiService::updateOrderStatus}},
    };
    return ops;
}

bool WebApiService::isService(const QString &service)
{
    return serviceOperations().contains(service);
}

bool WebApiService::sessionValid(const QString &hash)
{
    // Sessions map a token to its last use time. The comparison with sessionDuration * 1000 treats
    // the stored times as milliseconds and the duration as seconds.
    QMutexLocker lock(&m_state.mutex);
    auto it = m_state.sessions.find(hash);
    if (hash.isEmpty() || it == m_state.sessions.end())
        return false;
    const qint64 now = m_state.nowLocked();
    // For example, with sessionDuration 1800 and a last use 1,801,000 ms ago, the session is
    // erased and the call is refused.
    if (now - it.value() > m_state.sessionDuration * 1000) {
        m_state.sessions.erase(it);
        return false;
    }
    // Each successful check restarts the session's idle time.
    it.value() = now;
    return true;
}

// The order of checks decides which fault a request gets. The method and content type are checked
// first, then the envelope, SOAPAction and service, then any planned fault, then the handler
// table, the member types, the session and the database.
HttpResponse WebApiService::handle(const QString &service, const HttpRequest &request)
{
    // Fills in the log entry as the checks go, so a refused call still records what was known
    // about it.
    RecordedCall call;
    call.service = service;
    call.soapAction = QString::fromUtf8(request.header("soapaction"));

    // Every SOAP answer passes through here. It stores the status and fault code in the call log
    // under the mutex, then builds the response.
    auto finish = [&](int status, const QByteArray &body, const QString &faultCode) {
        call.httpStatus = status;
        call.faultCode = faultCode;
        QMutexLocker lock(&m_state.mutex);
        // A long-running sandbox keeps only the most recent requests.
        if (m_state.calls.size() >= SandboxState::MaxRecordedCalls)
            m_state.calls.removeFirst();
        m_state.calls.append(call);
        return soapResponse(status, body);
    };
    // Every SOAP fault is sent with HTTP 500 and logged with its fault code.
    auto fault = [&](const QString &code, const QString &message) { return finish(500, soap::writeFault(code, message), code); };

    // This is the only rejection that bypasses finish, so requests with other methods are never
    // added to the call log.
    if (request.method != "POST") {
        HttpResponse r = HttpResponse::text(405, QStringLiteral("Usługa SOAP przyjmuje wyłącznie żądania POST."));
        r.addHeader("Allow", "POST");
        return r;
    }
    // Only the start of the lowercased header is compared. "text/xml; charset=utf-8" passes, while
    // "application/soap+xml" gets a Client fault.
    if (!request.header("content-type").toLower().startsWith("text/xml"))
        return fault(QLatin1String(soap::FaultClient), QStringLiteral("Nieobsługiwany typ treści \"%1\"; wymagany text/xml.")
                                                           .arg(QString::fromUtf8(request.header("content-type"))));

    soap::Request req;
    soap::Fault parseFault;
    // On failure, req.operation is filled only if parsing got as far as the operation element.
    if (!soap::parseRequest(request.body, &req, &parseFault)) {
        call.operation = req.operation;
        return fault(parseFault.code, parseFault.message);
    }
    call.operation = req.operation;
    // Members are copied into the log before the SOAPAction check, so a call refused for its
    // header still shows what it sent.
    for (const soap::Member &m : req.members)
        call.members.append({m.name, m.type, m.value, m.nil});

    // The trimmed header must equal the constant exactly, surrounding quotes included.
    if (call.soapAction.trimmed() != QLatin1String(soap::SoapAction))
        return fault(QLatin1String(soap::FaultClient),
                     QStringLiteral("Niepoprawny nagłówek SOAPAction \"%1\".").arg(call.soapAction));
    // For an unknown service, value() gives an empty list, so every operation is refused.
    if (!serviceOperations().value(service).contains(req.operation))
        return fault(QLatin1String(soap::FaultOperation),
                     QStringLiteral("Usługa \"%1\" nie zna operacji \"%2\".").arg(service, req.operation));

    // Planned faults and delays replace or hold back the answer.
    int delayMs = 0;
    // Planned faults are looked for after the service check, so they also hit operations that have
    // no handler yet.
    std::optional<SandboxState::PlannedFault> injected;
    {
        QMutexLocker lock(&m_state.mutex);
        // Takes only the first delay whose operation is empty (matching any call) or equal to this
        // one, and removes it, so each delay applies to a single call.
        for (int i = 0; i < m_state.delays.size(); ++i) {
            if (m_state.delays[i].operation.isEmpty() || m_state.delays[i].operation == req.operation) {
                delayMs = m_state.delays[i].milliseconds;
                m_state.delays.removeAt(i);
                break;
            }
        }
        // Takes only the first matching fault. Its remaining count drops by one per use and it is
        // removed at zero, so a fault planned with remaining 2 answers two calls.
        for (int i = 0; i < m_state.faults.size(); ++i) {
            auto &f = m_state.faults[i];
            if (f.operation.isEmpty() || f.operation == req.operation) {
                injected = f;
                // The copy in injected was taken before the decrement; it is only read for its
                // kind and message.
                if (--f.remaining <= 0)
                    m_state.faults.removeAt(i);
                break;
            }
        }
    }
    // Attaches the consumed delay to every answer produced from here on. Rejections returned
    // earlier carry no delay.
    auto delayed = [delayMs](HttpResponse r) {
        r.delayMs = delayMs;
        return r;
    };
    // An empty planned message falls back to a generic one.
    if (injected) {
        const QString message = injected->message.isEmpty() ? QStringLiteral("Wewnętrzny błąd sklepu.") : injected->message;
        switch (injected->kind) {
        case FaultKind::SoapFault: return delayed(fault(QLatin1String(soap::FaultServer), message));
        case FaultKind::Http500: {
            // Logged as status 500 with "HTTP 500" in place of a fault code. The answer itself is
            // plain text, not an envelope.
            finish(500, {}, QStringLiteral("HTTP 500"));
            HttpResponse r = HttpResponse::text(500, message);
            return delayed(r);
        }
        case FaultKind::EmptyBody: {
            // Logged as a successful 200; the body built by finish is then cleared, so the client
            // receives nothing.
            HttpResponse r = finish(200, {}, QString());
            r.body.clear();
            return delayed(r);
        }
        // Sends an empty "<op>Response" with no return element.
        case FaultKind::NoResult: return delayed(finish(200, soap::writeEmptyResponse(req.operation), QString()));
        }
    }

    // Operations that are accepted by the service but have no handler end here.
    const auto op = implemented().constFind(req.operation);
    if (op == implemented().constEnd())
        return delayed(fault(QLatin1String(soap::FaultNotImplemented),
                             QStringLiteral("Operacja \"%1\" nie jest obsługiwana.").arg(req.operation)));

    // Members: known ones must carry their own type and a valid value.
    Args args;
    for (const soap::Member &m : req.members) {
        // Members not listed for the operation are skipped silently.
        const auto known = std::find_if(op->members.begin(), op->members.end(),
                                        [&](const QPair<QString, Type> &d) { return d.first == m.name; });
        if (known == op->members.end())
            continue;
        // The xsi:type is optional. When given, it must name exactly the expected XML Schema type:
        // "xsd:int" on a Long member is refused.
        if (!m.type.isEmpty() && m.type != soap::typeName(known->second))
            return delayed(
                fault(QLatin1String(soap::FaultType), QStringLiteral("Element \"%1\" ma typ \"%2\", oczekiwano \"%3\".")
                                                          .arg(m.name, m.type, soap::typeName(known->second))));
        // A member seen a second time is refused, so an earlier value cannot be silently
        // overridden.
        if (args.has(m.name))
            return delayed(fault(QLatin1String(soap::FaultClient), QStringLiteral("Element \"%1\" powtórzony.").arg(m.name)));
        // A nil member is not stored, so handlers see it as absent. For example, updateProduct
        // leaves that column unchanged.
        if (m.nil)
            continue;
        QVariant value;
        if (!soap::convertValue(known->second, m.value, &value))
            return delayed(
                fault(QLatin1String(soap::FaultType), QStringLiteral("Niepoprawna wartość \"%1\" elementu \"%2\" (%3).")
                                                          .arg(m.value.left(64), m.name, soap::typeName(known->second))));
        args.m_values.insert(m.name, value);
    }

    // Operations of the webapi service skip this check; noop validates its own "hash" member
    // instead.
    if (service == QLatin1String("webapi") ? false : !sessionValid(args.str(QStringLiteral("_session_hash"))))
        return delayed(fault(QLatin1String(soap::FaultSession),
                             QStringLiteral("Sesja wygasła lub jest nieprawidłowa. Zaloguj się ponownie.")));

    QSqlDatabase database = db();
    // A closed connection means statements kept in m_kept belong to a dead connection, so they are
    // dropped before reopening.
    if (!database.isOpen())
        m_kept.clear();
    // Only non-webapi services open the database, since doLogin and noop never touch it.
    if (service != QLatin1String("webapi") && !database.isOpen() && !database.open())
        return delayed(fault(QLatin1String(soap::FaultServer),
                             QStringLiteral("Brak połączenia z bazą danych: %1").arg(database.lastError().text())));

    // Calls the handler through the member-function pointer from implemented(). Its Result is
    // either a fault, an array, or one structure.
    const Result result = (this->*(op->handler))(args);
    if (!result.faultCode.isEmpty())
        return delayed(fault(result.faultCode, result.faultMessage));
    if (result.isArray)
        return delayed(finish(200, soap::writeArrayResponse(req.operation, result.resultType, result.items), QString()));
    return delayed(finish(200, soap::writeResponse(req.operation, result.resultType, result.members), QString()));
}

// --- session ---------------------------------------------------------------

Result WebApiService::doLogin(const Args &a)
{
    // Login is refused when the configured user name is empty, so clearing it in the configuration
    // disables the API.
    if (a.str(QStringLiteral("username")) != m_config.webApiUser || m_config.webApiUser.isEmpty()
        || a.str(QStringLiteral("password")) != m_config.webApiPassword)
        return Result::fault(soap::FaultAuth, QStringLiteral("Nieprawidłowy login lub hasło."));
    // The new token starts with the current time, and sessionValid later measures idle time from
    // there.
    const QString hash = SandboxState::newToken();
    {
        QMutexLocker lock(&m_state.mutex);
        m_state.sessions.insert(hash, m_state.nowLocked());
    }
    Result r;
    r.resultType = QStringLiteral("doLoginResponse");
    r.members.append({QStringLiteral("hash"), Type::String, hash});
    return r;
}

Result WebApiService::noop(const Args &a)
{
    // Validates and refreshes the session named by "hash", not the one in _session_hash.
    if (!sessionValid(a.str(QStringLiteral("hash"))))
        return Result::fault(soap::FaultSession, QStringLiteral("Sesja wygasła lub jest nieprawidłowa. Zaloguj się ponownie."));
    Result r;
    r.resultType = QStringLiteral("noopResponse");
    QMutexLocker lock(&m_state.mutex);
    // Reports the server's current time and the session length.
    r.members.append({QStringLiteral("time"), Type::DateTime, QDateTime::fromMSecsSinceEpoch(m_state.nowLocked())});
    r.members.append({QStringLiteral("duration"), Type::Long, m_state.sessionDuration});
    return r;
}

// --- products --------------------------------------------------------------

Result WebApiService::addProduct(const Args &a)
{
    const QSqlDatabase d = db();
    // The name and code are trimmed before the required checks, so "  " counts as missing.
    const QString name = a.str(QStringLiteral("name")).trimmed();
    const QString code = a.str(QStringLiteral("code")).trimmed();
    if (name.isEmpty())
        return Result::fault(soap::FaultValidation, QStringLiteral("Nazwa produktu jest wymagana."));
    if (code.isEmpty())
        return Result::fault(soap::FaultValidation, QStringLiteral("Kod produktu jest wymagany."));
    // Product codes are unique: a code already in use is refused before anything is written.
    Stmt s(d);
    if (!s.run(QStringLiteral("SELECT id FROM st_product WHERE code = ?"), {code}))
        return dbFault(s);
    if (s.row())
        return Result::fault(soap::FaultValidation, QStringLiteral("Produkt o kodzie \"%1\" już istnieje.").arg(code));

    // An id of 0 or less, or an absent one, means "none"; a positive id must exist.
    const qint64 categoryId = a.i64(QStringLiteral("category_id"));
    if (categoryId > 0 && !exists(d, "st_category", categoryId))
        return Result::fault(soap::FaultValidation, QStringLiteral("Kategoria o id %1 nie istnieje.").arg(categoryId));
    const qint64 producerId = a.i64(QStringLiteral("producer_id"));
    if (producerId > 0 && !exists(d, "st_producer", producerId))
        return Result::fault(soap::FaultValidation, QStringLiteral("Producent o id %1 nie istnieje.").arg(producerId));
    const qint64 availabilityId = a.i64(QStringLiteral("availability_id"));
    if (availabilityId > 0 && !exists(d, "st_availability", availabilityId))
        return Result::fault(soap::FaultValidation, QStringLiteral("Dostępność o id %1 nie istnieje.").arg(availabilityId));

    // Both start as typed NULLs and stay NULL when neither an explicit nor a default tax rate is
    // found.
    QVariant taxId = nullInt();
    QVariant vat = QVariant(QMetaType::fromType<double>());
    // An explicit tax_id must exist. Otherwise, the default rate with the lowest id is used, if
    // any.
    if (a.has(QStringLiteral("tax_id"))) {
        if (!s.run(QStringLiteral("SELECT id, vat FROM st_tax WHERE id = ?"), {a.i64(QStringLiteral("tax_id"))}))
            return dbFault(s);
        if (!s.row())
            return Result::fault(soap::FaultValidation,
                                 QStringLiteral("Stawka VAT o id %1 nie istnieje.").arg(a.i64(QStringLiteral("tax_id"))));
    } else if (!s.run(QStringLiteral("SELECT id, vat FROM st_tax WHERE is_default = 1 ORDER BY id LIMIT 1"))) {
        return dbFault(s);
    } else {
        s.row();
    }
    // The check is true only when one of the lookups above left s on a row.
    if (s.q.isValid()) {
        taxId = s.at("id");
        vat = s.at("vat").toDouble();
    }
    // For example, with price 19.99 and vat 23: 1999 cents × 123 / 100 = 2458.77, which rounds to
    // 2459, giving a gross of 24.59. A NULL rate acts as 0, so the gross is just the price in
    // whole cents.
    const double price = a.dbl(QStringLiteral("price"));
    // In whole cents, halves away from zero, as MySQL rounds DECIMAL values.
    const double gross = std::round(double(std::llround(price * 100.0)) * (100.0 + vat.toDouble()) / 100.0) / 100.0;

    // The net price is stored as given, without rounding. Stock defaults to 0 and active falls
    // back to 1, and any non-zero value is stored as 1.
    if (!s.run(QStringLiteral("INSERT INTO st_product (code, opt_name, opt_description, price, price_brutto, opt_vat, tax_id, "
                              "producer_id, availability_id, stock, active, created_at, updated_at) "
                              "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, NOW(), NOW())"),
               {code, name, a.str(QStringLiteral("description")), price, gross, vat, taxId,
                producerId > 0 ? QVariant(producerId) : nullInt(), availabilityId > 0 ? QVariant(availabilityId) : nullInt(),
                a.has(QStringLiteral("stock")) ? QVariant(a.i64(QStringLiteral("stock"))) : QVariant(0),
                a.i64(QStringLiteral("active"), 1) ? 1 : 0}))
        return dbFault(s);
    // Read before the next statement runs, because that statement replaces the last insert id.
    const qint64 id = s.q.lastInsertId().toLongLong();
    // The category given at creation becomes the product's main category.
    if (categoryId > 0
        && !s.run(QStringLiteral("INSERT INTO st_product_has_category (product_id, category_id, is_default) VALUES (?, ?, 1)"),
                  {id, categoryId}))
        return dbFault(s);
    return single(QStringLiteral("AddProductResponse"), "id", id);
}

Result WebApiService::updateProduct(const Args &a)
{
    const QSqlDatabase d = db();
    const qint64 id = a.i64(QStringLiteral("id"));
    // A missing product gives a NotFound fault, not a validation fault.
    if (!exists(d, "st_product", id))
        return Result::fault(soap::FaultNotFound, QStringLiteral("Produkt o id %1 nie istnieje.").arg(id));
    Stmt s(d);
    // Collects one assignment and one value per member that was sent; members that were not sent
    // keep their current values.
    QStringList sets;
    QVariantList values;
    if (a.has(QStringLiteral("name"))) {
        sets << QStringLiteral("opt_name = ?");
        values << a.str(QStringLiteral("name"));
    }
    // The code is checked against other products only, so resending the product's own code is
    // accepted.
    if (a.has(QStringLiteral("code"))) {
        const QString code = a.str(QStringLiteral("code")).trimmed();
        if (code.isEmpty())
            return Result::fault(soap::FaultValidation, QStringLiteral("Kod produktu jest wymagany."));
        // Every check above the UPDATE is a read, so a refused call leaves the product unchanged.
        if (!s.run(QStringLiteral("SELECT id FROM st_product WHERE code = ? AND id <> ?"), {code, id}))
            return dbFault(s);
        if (s.row())
            return Result::fault(soap::FaultValidation, QStringLiteral("Produkt o kodzie \"%1\" już istnieje.").arg(code));
        sets << QStringLiteral("code = ?");
        values << code;
    }
    if (a.has(QStringLiteral("price"))) {
        sets << QStringLiteral("price = ?");
        values << a.dbl(QStringLiteral("price"));
    }
    if (a.has(QStringLiteral("description"))) {
        sets << QStringLiteral("opt_description = ?");
        values << a.str(QStringLiteral("description"));
    }
    if (a.has(QStringLiteral("producer_id"))) {
        const qint64 producerId = a.i64(QStringLiteral("producer_id"));
        if (producerId > 0 && !exists(d, "st_producer", producerId))
            return Result::fault(soap::FaultValidation, QStringLiteral("Producent o id %1 nie istnieje.").arg(producerId));
        sets << QStringLiteral("producer_id = ?");
        // A producer_id of 0 or less clears the producer.
        values << (producerId > 0 ? QVariant(producerId) : nullInt());
    }
    if (a.has(QStringLiteral("active"))) {
        sets << QStringLiteral("active = ?");
        values << (a.i64(QStringLiteral("active")) ? 1 : 0);
    }
    if (a.has(QStringLiteral("tax_id"))) {
        const qint64 taxId = a.i64(QStringLiteral("tax_id"));
        if (!s.run(QStringLiteral("SELECT vat FROM st_tax WHERE id = ?"), {taxId}))
            return dbFault(s);
        if (!s.row())
            return Result::fault(soap::FaultValidation, QStringLiteral("Stawka VAT o id %1 nie istnieje.").arg(taxId));
        // Changing tax_id also copies the rate into opt_vat, which the price_brutto expression
        // below reads.
        sets << QStringLiteral("tax_id = ?") << QStringLiteral("opt_vat = ?");
        values << taxId << s.at("vat").toDouble();
    }
    if (a.has(QStringLiteral("stock"))) {
        sets << QStringLiteral("stock = ?");
        values << a.i64(QStringLiteral("stock"));
    }
    if (a.has(QStringLiteral("availability_id"))) {
        const qint64 availabilityId = a.i64(QStringLiteral("availability_id"));
        if (availabilityId > 0 && !exists(d, "st_availability", availabilityId))
            return Result::fault(soap::FaultValidation, QStringLiteral("Dostępność o id %1 nie istnieje.").arg(availabilityId));
        sets << QStringLiteral("availability_id = ?");
        values << (availabilityId > 0 ? QVariant(availabilityId) : nullInt());
    }
    const qint64 categoryId = a.i64(QStringLiteral("category_id"));
    // Unlike in addProduct, a category_id of 0 is looked up and refused.
    if (a.has(QStringLiteral("category_id")) && !exists(d, "st_category", categoryId))
        return Result::fault(soap::FaultValidation, QStringLiteral("Kategoria o id %1 nie istnieje.").arg(categoryId));

    // These are always appended, so even a call that changes nothing refreshes price_brutto and
    // updated_at. For example, price 10 at opt_vat 23 gives ROUND(12.3, 2) = 12.30.
    sets << QStringLiteral("price_brutto = ROUND(price * (1 + IFNULL(opt_vat, 0) / 100), 2)")
         << QStringLiteral("updated_at = NOW()");
    values << id;
    // MySQL applies the assignments left to right, so the gross price uses the new net price and rate.
    if (!s.run(QStringLiteral("UPDATE st_product SET %1 WHERE id = ?").arg(sets.join(QStringLiteral(", "))), values))
        return dbFault(s);
    // Runs after the product row has been updated.
    if (a.has(QStringLiteral("category_id"))) {
        // The given category becomes the product's main category.
        if (!s.run(QStringLiteral(
                       "INSERT IGNORE INTO st_product_has_category (product_id, category_id, is_default) VALUES (?, ?, 0)"),
                   {id, categoryId})
            || !s.run(
                QStringLiteral("UPDATE st_product_has_category SET is_default = IF(category_id = ?, 1, 0) WHERE product_id = ?"),
                {categoryId, id}))
            return dbFault(s);
    }
    // Always answers _update = 1 once the statements have succeeded.
    return single(QStringLiteral("UpdateProductResponse"), "_update", 1);
}

Result WebApiService::deleteProduct(const Args &a)
{
    const qint64 id = a.i64(QStringLiteral("id"));
    Stmt s(db());
    if (!s.run(QStringLiteral("DELETE FROM st_product WHERE id = ?"), {id}))
        return dbFault(s);
    // Deleting no row means the id was unknown.
    if (s.q.numRowsAffected() < 1)
        return Result::fault(soap::FaultNotFound, QStringLiteral("Produkt o id %1 nie istnieje.").arg(id));
    return single(QStringLiteral("DeleteProductResponse"), "_delete", 1);
}

Result WebApiService::assignProductToCategory(const Args &a)
{
    const QSqlDatabase d = db();
    const qint64 id = a.i64(QStringLiteral("id"));
    const qint64 categoryId = a.i64(QStringLiteral("category_id"));
    if (!exists(d, "st_product", id))
        return Result::fault(soap::FaultNotFound, QStringLiteral("Produkt o id %1 nie istnieje.").arg(id));
    if (!exists(d, "st_category", categoryId))
        return Result::fault(soap::FaultNotFound, QStringLiteral("Kategoria o id %1 nie istnieje.").arg(categoryId));
    Stmt s(d);
    // COUNT(*) sees the product's assignments before this insert, so the first category a product
    // gets becomes its main one and later ones are added as secondary.
    if (!s.run(QStringLiteral("INSERT IGNORE INTO st_product_has_category (product_id, category_id, is_default) "
                              "SELECT ?, ?, IF(COUNT(*) = 0, 1, 0) FROM st_product_has_category WHERE product_id = ?"),
               {id, categoryId, id}))
        return dbFault(s);
    return single(QStringLiteral("AssignProductToCategoryResponse"), "_update", 1);
}

Result WebApiService::removeProductFromCategory(const Args &a)
{
    const QSqlDatabase d = db();
    const qint64 id = a.i64(QStringLiteral("id"));
    const qint64 categoryId = a.i64(QStringLiteral("category_id"));
    if (!exists(d, "st_product", id))
        return Result::fault(soap::FaultNotFound, QStringLiteral("Produkt o id %1 nie istnieje.").arg(id));
    Stmt s(d);
    if (!s.run(QStringLiteral("DELETE FROM st_product_has_category WHERE product_id = ? AND category_id = ?"), {id, categoryId}))
        return dbFault(s);
    // This is 0 when the pair did not exist, which is not treated as an error. The category itself
    // is never checked.
    const qint64 removed = s.q.numRowsAffected();
    // A product left without its main category gets the first remaining one.
    if (removed > 0
        && !s.run(
            QStringLiteral(
                "UPDATE st_product_has_category SET is_default = 1 WHERE product_id = ? "
                "AND NOT EXISTS (SELECT 1 FROM (SELECT id FROM st_product_has_category WHERE product_id = ? AND is_default = 1) x) "
                "ORDER BY id LIMIT 1"),
            {id, id}))
        return dbFault(s);
    // Returns the number of removed assignments.
    return single(QStringLiteral("RemoveProductFromCategoryResponse"), "_delete", removed);
}

Result WebApiService::addProductImage(const Args &a)
{
    const QSqlDatabase d = db();
    const qint64 productId = a.i64(QStringLiteral("product_id"));
    if (!exists(d, "st_product", productId))
        return Result::fault(soap::FaultNotFound, QStringLiteral("Produkt o id %1 nie istnieje.").arg(productId));
    QByteArray data;
    // An image that decodes to nothing is refused here, unlike in addCategory.
    if (!decodeBase64(a.str(QStringLiteral("image")), &data) || data.isEmpty())
        return Result::fault(soap::FaultValidation, QStringLiteral("Element \"image\" nie zawiera obrazka w Base64."));
    // Folders are stripped from the given name, so a name made only of folders counts as missing.
    QString fileName = baseName(a.str(QStringLiteral("image_filename")));
    if (fileName.isEmpty())
        return Result::fault(soap::FaultValidation, QStringLiteral("Nazwa pliku obrazka jest wymagana."));
    const bool isDefault = a.i64(QStringLiteral("is_default")) != 0;
    Stmt s(d);
    // A new default image first clears the default flag on the product's other images, leaving one
    // default.
    if (isDefault && !s.run(QStringLiteral("UPDATE st_product_image SET is_default = 0 WHERE product_id = ?"), {productId}))
        return dbFault(s);
    if (!s.run(QStringLiteral(
                   "INSERT INTO st_product_image (product_id, image_filename, image_data, is_default, created_at, updated_at) "
                   "VALUES (?, ?, ?, ?, NOW(), NOW())"),
               {productId, fileName, data, isDefault ? 1 : 0}))
        return dbFault(s);
    // Captured before the opt_image update, which would replace the last insert id.
    const qint64 id = s.q.lastInsertId().toLongLong();
    // The product's opt_image follows its default image's file name.
    if (isDefault && !s.run(QStringLiteral("UPDATE st_product SET opt_image = ? WHERE id = ?"), {fileName, productId}))
        return dbFault(s);
    return single(QStringLiteral("AddProductImageResponse"), "id", id);
}

Result WebApiService::addTax(const Args &a)
{
    if (!a.has(QStringLiteral("vat")))
        return Result::fault(soap::FaultValidation, QStringLiteral("Stawka VAT (vat) jest wymagana."));
    const double vat = a.dbl(QStringLiteral("vat"));
    // The accepted range is 0 up to but not including 100: 23 passes, and 100 or -1 is refused.
    if (vat < 0 || vat >= 100)
        return Result::fault(soap::FaultValidation, QStringLiteral("Niepoprawna stawka VAT %1.").arg(vat));
    const bool isDefault = a.i64(QStringLiteral("is_default")) != 0;
    Stmt s(db());
    // A new default rate clears the flag on every other rate first.
    if (isDefault && !s.run(QStringLiteral("UPDATE st_tax SET is_default = 0")))
        return dbFault(s);
    if (!s.run(QStringLiteral(
                   "INSERT INTO st_tax (vat, vat_name, is_default, created_at, updated_at) VALUES (?, ?, ?, NOW(), NOW())"),
               {vat, a.str(QStringLiteral("vat_name")), isDefault ? 1 : 0}))
        return dbFault(s);
    return single(QStringLiteral("AddTaxResponse"), "id", s.q.lastInsertId().toLongLong());
}

Result WebApiService::getTaxList(const Args &a)
{
    const qint64 offset = std::max<qint64>(0, a.i64(QStringLiteral("_offset")));
    // A negative offset becomes 0. A limit of 0 or less, or none at all, means no limit.
    const qint64 limit = a.i64(QStringLiteral("_limit"));
    Stmt s(db());
    // MySQL accepts OFFSET only after a LIMIT, so "no limit" is bound as the largest qint64. For
    // example, _offset 5 with no _limit gives LIMIT 9223372036854775807 OFFSET 5.
    if (!s.run(QStringLiteral(
                   "SELECT id, vat, vat_name, is_default, created_at, updated_at FROM st_tax ORDER BY id LIMIT ? OFFSET ?"),
               {limit > 0 ? limit : std::numeric_limits<qint64>::max(), offset}))
        return dbFault(s);
    Result r;
    r.isArray = true;
    r.resultType = QStringLiteral("GetTaxListResponse");
    while (s.row()) {
        // Each row becomes one item in the order given here. NULL columns are left out of the item
        // by writeStruct.
        r.items.append({{QStringLiteral("created_at"), Type::DateTime, s.at("created_at")},
                        {QStringLiteral("updated_at"), Type::DateTime, s.at("updated_at")},
                        {QStringLiteral("id"), Type::Long, s.at("id")},
                        {QStringLiteral("vat"), Type::Double, s.at("vat").toDouble()},
                        {QStringLiteral("vat_name"), Type::String, s.at("vat_name")},
                        {QStringLiteral("is_default"), Type::Long, s.at("is_default")}});
    }
    return r;
}

// --- categories and producers ---------------------------------------------

Result WebApiService::addCategory(const Args &a)
{
    const QSqlDatabase d = db();
    const QString name = a.str(QStringLiteral("name")).trimmed();
    if (name.isEmpty())
        return Result::fault(soap::FaultValidation, QStringLiteral("Nazwa kategorii jest wymagana."));
    // A parent_id of 0 or less makes a top-level category, stored with a NULL parent.
    const qint64 parentId = a.i64(QStringLiteral("parent_id"));
    if (parentId > 0 && !exists(d, "st_category", parentId))
        return Result::fault(soap::FaultValidation, QStringLiteral("Kategoria nadrzędna o id %1 nie istnieje.").arg(parentId));
    // These stay typed NULLs when no image is sent or the image decodes to nothing.
    QVariant image = QVariant(QMetaType::fromType<QByteArray>());
    QVariant imageName = QVariant(QMetaType::fromType<QString>());
    if (a.has(QStringLiteral("image"))) {
        QByteArray data;
        if (!decodeBase64(a.str(QStringLiteral("image")), &data))
            return Result::fault(soap::FaultValidation, QStringLiteral("Element \"image\" nie zawiera obrazka w Base64."));
        if (!data.isEmpty()) {
            image = data;
            const QString file = baseName(a.str(QStringLiteral("image_filename")));
            // An image sent without a usable file name gets the fixed name "kategoria.jpg".
            imageName = file.isEmpty() ? QStringLiteral("kategoria.jpg") : file;
        }
    }
    Stmt s(d);
    // The INSERT … SELECT with MAX always yields one row. <=> also matches NULL parents, so
    // top-level siblings are counted too. Siblings at positions 0, 1 and 2 give the new category
    // position 3, and no siblings give IFNULL(NULL + 1, 0) = 0.
    if (!s.run(
            QStringLiteral(
                "INSERT INTO st_category (parent_id, opt_name, opt_description, opt_image, image_data, main_page, "
                "is_active, position, created_at, updated_at) "
                "SELECT ?, ?, ?, ?, ?, ?, 1, IFNULL(MAX(position) + 1, 0), NOW(), NOW() FROM st_category WHERE parent_id <=> ?"),
            {parentId > 0 ? QVariant(parentId) : nullInt(), name, a.str(QStringLiteral("description")), imageName, image,
             a.i64(QStringLiteral("main_page")) ? 1 : 0, parentId > 0 ? QVariant(parentId) : nullInt()}))
        return dbFault(s);
    // Returns the id of the new category.
    return single(QStringLiteral("AddCategoryResponse"), "id", s.q.lastInsertId().toLongLong());
}

Result WebApiService::updateCategory(const Args &a)
{
    const QSqlDatabase d = db();
    const qint64 id = a.i64(QStringLiteral("id"));
    // The parent cannot be changed here; only the listed fields and updated_at are touched.
    if (!exists(d, "st_category", id))
        return Result::fault(soap::FaultNotFound, QStringLiteral("Kategoria o id %1 nie istnieje.").arg(id));
    QStringList sets;
    QVariantList values;
    if (a.has(QStringLiteral("name"))) {
        const QString name = a.str(QStringLiteral("name")).trimmed();
        if (name.isEmpty())
            return Result::fault(soap::FaultValidation, QStringLiteral("Nazwa kategorii jest wymagana."));
        sets << QStringLiteral("opt_name = ?");
        values << name;
    }
    if (a.has(QStringLiteral("description"))) {
        sets << QStringLiteral("opt_description = ?");
        values << a.str(QStringLiteral("description"));
    }
    if (a.has(QStringLiteral("main_page"))) {
        sets << QStringLiteral("main_page = ?");
        values << (a.i64(QStringLiteral("main_page")) ? 1 : 0);
    }
    // An image that decodes to nothing clears image_data to NULL.
    if (a.has(QStringLiteral("image"))) {
        QByteArray data;
        if (!decodeBase64(a.str(QStringLiteral("image")), &data))
            return Result::fault(soap::FaultValidation, QStringLiteral("Element \"image\" nie zawiera obrazka w Base64."));
        sets << QStringLiteral("image_data = ?");
        values << (data.isEmpty() ? QVariant(QMetaType::fromType<QByteArray>()) : QVariant(data));
    }
    // Set independently of image, so a file name can change without new image data and may become
    // empty.
    if (a.has(QStringLiteral("image_filename"))) {
        sets << QStringLiteral("opt_image = ?");
        values << baseName(a.str(QStringLiteral("image_filename")));
    }
    // Always present, so the SET list is never empty even when no field was sent.
    sets << QStringLiteral("updated_at = NOW()");
    values << id;
    Stmt s(d);
    if (!s.run(QStringLiteral("UPDATE st_category SET %1 WHERE id = ?").arg(sets.join(QStringLiteral(", "))), values))
        return dbFault(s);
    return single(QStringLiteral("UpdateCategoryResponse"), "_update", 1);
}

Result WebApiService::deleteCategory(const Args &a)
{
    const qint64 id = a.i64(QStringLiteral("id"));
    Stmt s(db());
    // Subcategories and product assignments go with the category.
    if (!s.run(QStringLiteral("DELETE FROM st_category WHERE id = ?"), {id}))
        return dbFault(s);
    // Deleting no row means the id was unknown.
    if (s.q.numRowsAffected() < 1)
        return Result::fault(soap::FaultNotFound, QStringLiteral("Kategoria o id %1 nie istnieje.").arg(id));
    return single(QStringLiteral("DeleteCategoryResponse"), "_delete", 1);
}

Result WebApiService::addProducer(const Args &a)
{
    const QString name = a.str(QStringLiteral("name")).trimmed();
    if (name.isEmpty())
        return Result::fault(soap::FaultValidation, QStringLiteral("Nazwa producenta jest wymagana."));
    // A missing or empty image is stored as NULL.
    QVariant image = QVariant(QMetaType::fromType<QByteArray>());
    if (a.has(QStringLiteral("image"))) {
        QByteArray data;
        if (!decodeBase64(a.str(QStringLiteral("image")), &data))
            return Result::fault(soap::FaultValidation, QStringLiteral("Element \"image\" nie zawiera obrazka w Base64."));
        if (!data.isEmpty())
            image = data;
    }
    Stmt s(db());
    if (!s.run(
            QStringLiteral("INSERT INTO st_producer (opt_name, image_data, created_at, updated_at) VALUES (?, ?, NOW(), NOW())"),
            {name, image}))
        return dbFault(s);
    return single(QStringLiteral("AddProducerResponse"), "id", s.q.lastInsertId().toLongLong());
}

// --- customers and orders ----------------------------------------------------

Result WebApiService::getUserProfile(const Args &a)
{
    const qint64 id = a.i64(QStringLiteral("id"));
    Stmt s(db());
    // Reads every column, then copies only the listed ones into the response. NULL columns are
    // left out.
    if (!s.run(QStringLiteral("SELECT * FROM st_user_data WHERE id = ?"), {id}))
        return dbFault(s);
    if (!s.row())
        return Result::fault(soap::FaultNotFound, QStringLiteral("Profil użytkownika o id %1 nie istnieje.").arg(id));
    Result r;
    r.resultType = QStringLiteral("GetUserProfileResponse");
    // These columns are sent as xsd:long.
    for (const char *m : {"id", "sf_guard_user_id", "countries_id", "is_billing", "is_default"})
        r.members.append({QLatin1String(m), Type::Long, s.at(m)});
    // These columns are sent as xsd:string.
    for (const char *m : {"name", "surname", "street", "house", "flat", "code", "town", "phone", "company", "vat_number"})
        r.members.append({QLatin1String(m), Type::String, s.at(m)});
    return r;
}

Result WebApiService::getOrder(const Args &a)
{
    const qint64 id = a.i64(QStringLiteral("id"));
    Stmt s(db());
    QString sql = QStringLiteral(
        "SELECT o.created_at, o.updated_at, o.id, o.number, o.is_confirmed, o.sf_guard_user_id, o.order_status_id");
    for (const char *prefix : {"delivery", "billing"}) {
        // The alias is the prefix's first letter plus "d": "delivery" gives dd and "billing" gives
        // bd, with ddc and bdc for their country joins.
        const QString alias = QLatin1String(prefix).left(1) + QLatin1String("d");
        sql +=
            QStringLiteral(", IFNULL(%1.country, %1c.opt_name) AS order_user_data_%2_country").arg(alias, QLatin1String(prefix));
        for (const char *f : {"name", "surname", "street", "house", "flat", "code", "town", "phone", "company", "vat_number"})
            sql += QStringLiteral(", %1.%2 AS order_user_data_%3_%2").arg(alias, QLatin1String(f), QLatin1String(prefix));
    }
    sql += QStringLiteral(
        ", del.name AS order_delivery_name, del.cost AS order_delivery_cost"
        ", cur.name AS order_currency_name, cur.exchange AS order_currency_exchange, cur.shortcut AS order_currency_shortcut"
        " FROM st_order o"
        " LEFT JOIN st_order_user_data_delivery dd ON dd.id = o.order_user_data_delivery_id"
        " LEFT JOIN st_countries ddc ON ddc.id = dd.countries_id"
        " LEFT JOIN st_order_user_data_billing bd ON bd.id = o.order_user_data_billing_id"
        " LEFT JOIN st_countries bdc ON bdc.id = bd.countries_id"
        " LEFT JOIN st_order_delivery del ON del.id = o.order_delivery_id"
        " LEFT JOIN st_order_currency cur ON cur.id = o.order_currency_id"
        " WHERE o.id = ?");
    if (!s.run(sql, {id}))
        return dbFault(s);
    if (!s.row())
        return Result::fault(soap::FaultNotFound, QStringLiteral("Zamówienie o id %1 nie istnieje.").arg(id));
    Result r;
    r.resultType = QStringLiteral("GetOrderResponse");
    const QSqlRecord rec = s.q.record();
    for (int i = 0; i < rec.count(); ++i) {
        const QString name = rec.fieldName(i);
        Type type = Type::String;
        QVariant value = s.q.value(i);
        // Each column's type is derived from its name. "_at" gives DateTime, and "id", "_id"
        // columns and is_confirmed give Long. order_delivery_cost is Double and everything else is
        // String. For example, order_status_id becomes Long while number and
        // order_currency_exchange become String.
        if (name.endsWith(QLatin1String("_at")))
            type = Type::DateTime;
        else if (name == QLatin1String("id") || name.endsWith(QLatin1String("_id")) || name == QLatin1String("is_confirmed"))
            type = Type::Long;
        else if (name == QLatin1String("order_delivery_cost"))
            type = Type::Double;
        // Non-null values are turned into plain doubles or strings, matching the declared type;
        // NULLs stay null and are left out.
        if (type == Type::Double && !value.isNull())
            value = value.toDouble();
        if (type == Type::String && !value.isNull())
            value = value.toString();
        r.members.append({name, type, value});
    }
    return r;
}

QSqlQuery *WebApiService::runKept(const QString &sql, const QVariantList &values, QString *error)
{
    // Keeps one prepared query per distinct SQL text. operator[] creates an empty slot on first
    // use, and the query is then prepared on the current connection. The returned pointer stays
    // owned by m_kept until that entry is erased or handle clears the map.
    std::unique_ptr<QSqlQuery> &q = m_kept[sql];
    if (!q) {
        q = std::make_unique<QSqlQuery>(db());
        // A statement that fails to prepare is not kept, so the next call tries again.
        if (!q->prepare(sql)) {
            *error = q->lastError().text();
            m_kept.erase(sql);
            return nullptr;
        }
    }
    // Values bind by position, replacing those of the previous execution.
    for (int k = 0; k < values.size(); ++k)
        q->bindValue(k, values[k]);
    // On success, the query is returned with its result ready to read.
    if (q->exec())
        return q.get();
    *error = q->lastError().text();
    // A statement that fails to execute is dropped as well, so the next call prepares it afresh.
    m_kept.erase(sql);
    return nullptr;
}

Result WebApiService::updateOrderStatus(const Args &a)
{
    const qint64 id = a.i64(QStringLiteral("id"));
    const qint64 statusId = a.i64(QStringLiteral("order_status_id"));
    // The same checks and the same update as ever, on statements kept from
    // call to call. The update runs first, guarded by the status check, so
    // that a call that changes a status is one round trip; the checks run
    // (in their order, answering first) only when it failed or changed no
    // row, to tell why.
    QString error;
    // The status check is inside the UPDATE, so an unknown status changes no row.
    QSqlQuery *update = runKept(QStringLiteral("UPDATE st_order SET order_status_id = ?, updated_at = NOW() WHERE id = ? "
                                               "AND EXISTS (SELECT 1 FROM st_order_status s WHERE s.id = ?)"),
                                {statusId, id, statusId}, &error);
    // Zero affected rows can mean an unknown order, an unknown status, or a row that already held
    // these values.
    if (!update || update->numRowsAffected() < 1) {
        // This local lambda hides the file-level exists(). Its query errors are ignored and count
        // as "not found".
        auto exists = [&](const QString &sql, qint64 key) {
            QString ignored;
            QSqlQuery *q = runKept(sql, {key}, &ignored);
            // Reads at most the first row.
            const bool found = q && q->next();
            // Releases the kept SELECT's result set, so the statement can run again on a later
            // call.
            if (q)
                q->finish();
            return found;
        };
        if (!exists(QStringLiteral("SELECT id FROM st_order WHERE id = ?"), id))
            return Result::fault(soap::FaultNotFound, QStringLiteral("Zamówienie o id %1 nie istnieje.").arg(id));
        if (!exists(QStringLiteral("SELECT id FROM st_order_status WHERE id = ?"), statusId))
            return Result::fault(soap::FaultValidation, QStringLiteral("Status zamówienia o id %1 nie istnieje.").arg(statusId));
        // Reached only when both rows exist but the UPDATE itself failed.
        if (!update)
            return Result::fault(soap::FaultServer, QStringLiteral("Błąd bazy danych: %1").arg(error));
        // Both there: the row already held these values.
    }
    // Also answers _update = 1 when the order already had this status.
    return single(QStringLiteral("UpdateOrderStatusResponse"), "_update", 1);
}

} // namespace shopsandbox
