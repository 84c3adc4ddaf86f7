/*
 * Serves a small HTML administration panel for the sandbox shop. handle records every call in
 * SandboxState and deals with /login and /logout itself. Every other path needs a session cookie
 * whose token maps to a user in the shared session map; signed-in requests get the start page, an
 * edit page or a 404 page. editPage reads one category, product, user or order row with prepared
 * positional queries on the named database connection and shows it, with its related rows, as
 * tables inside a form with no inputs. All use of the shared call list and session map happens
 * under SandboxState's mutex, and every page is wrapped through htmlDocument by page or loginPage.
 */
#include "tools/shop-sandbox/AdminPanel.h"

#include "tools/shop-sandbox/SandboxState.h"

#include <QMutexLocker>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUrlQuery>

namespace shopsandbox {

namespace {

// Date-times come out as "yyyy-MM-dd HH:mm" and skip escaping, since that text holds only digits,
// dashes, a space and a colon; every other value is turned into text and HTML-escaped.
QString esc(const QVariant &v)
{
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    return v.toString().toHtmlEscaped();
}

QString row(const QString &label, const QVariant &value)
{
    // Both the label and the value are escaped, so callers pass raw text, including strings
    // already formatted by money or yesNo.
    return QStringLiteral("<tr><th>%1</th><td>%2</td></tr>\n").arg(label.toHtmlEscaped(), esc(value));
}

// Amounts as the panel shows them: two decimals.
QString money(const QVariant &v)
{
    // A null amount gives an empty cell rather than 0.00, while 49 becomes "49.00".
    return v.isNull() ? QString() : QString::number(v.toDouble(), 'f', 2);
}

QString yesNo(const QVariant &v)
{
    // Any non-zero number reads as Tak; null, or text that is not a number, converts to 0 and
    // reads as Nie.
    return v.toInt() ? QStringLiteral("Tak") : QStringLiteral("Nie");
}

QString htmlDocument(const QString &title, const QString &body)
{
    // The title is escaped but the body is inserted as given, so every caller must escape its own
    // content; filling both markers in one arg call leaves any "%1" inside the body untouched.
    return QStringLiteral(
               "<!DOCTYPE html>\n<html lang=\"pl\"><head><meta charset=\"utf-8\"><title>%1 – SOTE panel</title></head>\n"
               "<body>\n%2</body></html>\n")
        .arg(title.toHtmlEscaped(), body);
}

// Form fields of an application/x-www-form-urlencoded body.
QUrlQuery formFields(const QByteArray &body)
{
    // QUrlQuery does not treat '+' as a space, so each '+' is turned into %20 first; a real plus
    // sign arrives as %2B and still decodes to '+'.
    QByteArray b = body;
    b.replace('+', "%20");
    return QUrlQuery(QString::fromLatin1(b));
}

} // namespace

AdminPanel::AdminPanel(const QString &connectionName, const SandboxConfig &config, SandboxState &state)
    : m_connectionName(connectionName)
    , m_config(config)
    , m_state(state)
{
}

// Walks the Cookie header split on ';', trims each pair and compares its name with CookieName; the
// first such cookie whose token maps to a non-empty user wins, and an empty string means not
// signed in, as with an empty header.
QString AdminPanel::signedInUser(const HttpRequest &request) const
{
    const QList<QByteArray> cookies = request.header("cookie").split(';');
    for (const QByteArray &c : cookies) {
        const QByteArray kv = c.trimmed();
        const int eq = kv.indexOf('=');
        // eq > 0 rejects pairs with no '=' and pairs with an empty name.
        if (eq > 0 && kv.left(eq) == CookieName) {
            QMutexLocker lock(&m_state.mutex);
            const QString user = m_state.panelSessions.value(QString::fromLatin1(kv.mid(eq + 1)));
            if (!user.isEmpty())
                return user;
        }
    }
    return {};
}

HttpResponse AdminPanel::loginPage(const QString &message, int status) const
{
    QString body = QStringLiteral("<h1>Panel administracyjny sklepu</h1>\n");
    // The message is escaped; with an empty message only the heading and the form are shown.
    if (!message.isEmpty())
        body += QStringLiteral("<p class=\"error\">%1</p>\n").arg(message.toHtmlEscaped());
    // The form posts username and password to /backend.php/login, where handle checks them against
    // the sandbox configuration.
    body += QStringLiteral("<form method=\"post\" action=\"/backend.php/login\" name=\"login_form\">\n"
                           "<label>Użytkownik <input type=\"text\" name=\"username\" value=\"\"></label>\n"
                           "<label>Hasło <input type=\"password\" name=\"password\" value=\"\"></label>\n"
                           "<input type=\"submit\" name=\"commit\" value=\"Zaloguj\">\n"
                           "</form>\n");
    HttpResponse r;
    r.status = status;
    r.body = htmlDocument(QStringLiteral("Logowanie"), body).toUtf8();
    return r;
}

HttpResponse AdminPanel::page(const QString &title, const QString &body, int status) const
{
    const QString frame = QStringLiteral("<div id=\"header\">Panel administracyjny | <a href=\"/backend.php/\">Start</a> | "
                                         "<a href=\"/backend.php/logout\">Wyloguj</a></div>\n<h1>%1</h1>\n")
                              .arg(title.toHtmlEscaped())
                          + body;
    HttpResponse r;
    r.status = status;
    r.body = htmlDocument(title, frame).toUtf8();
    // Pages built here are marked no-store; login pages are not.
    r.addHeader("Cache-Control", "no-store");
    return r;
}

HttpResponse AdminPanel::handle(const QString &path, const HttpRequest &request)
{
    {
        QMutexLocker lock(&m_state.mutex);
        // The call log is bounded: once it holds MaxRecordedCalls entries, the oldest is dropped
        // before appending an entry such as "GET /login"; an empty path is logged as "/".
        if (m_state.panelCalls.size() >= SandboxState::MaxRecordedCalls)
            m_state.panelCalls.removeFirst();
        m_state.panelCalls.append(QString::fromLatin1(request.method) + QLatin1Char(' ')
                                  + (path.isEmpty() ? QStringLiteral("/") : path));
    }
    if (path == QLatin1String("/login")) {
        if (request.method == "POST") {
            const QUrlQuery form = formFields(request.body);
            const QString user = form.queryItemValue(QStringLiteral("username"), QUrl::FullyDecoded);
            const QString password = form.queryItemValue(QStringLiteral("password"), QUrl::FullyDecoded);
            // An empty username is refused outright, so an empty configured user can never be
            // matched by an empty form field; a wrong password gives the login page again with its
            // error.
            if (user.isEmpty() || user != m_config.panelUser || password != m_config.panelPassword)
                return loginPage(QStringLiteral("Nieprawidłowa nazwa użytkownika lub hasło."));
            // Each successful login gets a new token, and tokens from earlier logins of the same
            // user stay in the map.
            const QString token = SandboxState::newToken();
            {
                QMutexLocker lock(&m_state.mutex);
                m_state.panelSessions.insert(token, user);
            }
            HttpResponse r = HttpResponse::redirect("/backend.php/");
            // The cookie is HttpOnly on Path=/ and carries no expiry, so it lasts only for the
            // browser session.
            r.addHeader("Set-Cookie", QByteArray(CookieName) + '=' + token.toLatin1() + "; Path=/; HttpOnly");
            return r;
        }
        // Any other method on the login path goes straight to the start page when already signed
        // in.
        if (!signedInUser(request).isEmpty())
            return HttpResponse::redirect("/backend.php/");
        return loginPage(QString());
    }
    if (path == QLatin1String("/logout")) {
        // Logout needs no valid session: every cookie under the panel's name has its token removed
        // from the map, known or not, and the reply then clears the cookie with Max-Age=0.
        const QList<QByteArray> cookies = request.header("cookie").split(';');
        {
            QMutexLocker lock(&m_state.mutex);
            for (const QByteArray &c : cookies) {
                const QByteArray kv = c.trimmed();
                if (kv.startsWith(QByteArray(CookieName) + '='))
                    m_state.panelSessions.remove(QString::fromLatin1(kv.mid(int(qstrlen(CookieName)) + 1)));
            }
        }
        HttpResponse r = HttpResponse::redirect("/backend.php/login");
        r.addHeader("Set-Cookie", QByteArray(CookieName) + "=; Path=/; Max-Age=0");
        return r;
    }

    // Every remaining path needs a signed-in user; anyone else is sent to the login page.
    const QString user = signedInUser(request);
    if (user.isEmpty())
        return HttpResponse::redirect("/backend.php/login");

    if (path.isEmpty() || path == QLatin1String("/")) {
        return page(QStringLiteral("Start"),
                    QStringLiteral("<p>Zalogowano jako <b>%1</b>.</p>\n<ul>\n"
                                   "<li>Produkty</li><li>Kategorie</li><li>Klienci</li><li>Zamówienia</li>\n</ul>\n")
                        .arg(user.toHtmlEscaped()));
    }
    // Matches e.g. "/product/edit/id/42/" to kind "product" and id 42; at most 18 digits keeps the
    // id below the qint64 limit of about 9.22e18, so toLongLong cannot overflow. The method is not
    // checked, so a POST of the edit form lands here too.
    static const QRegularExpression editPath(QStringLiteral("^/(category|product|user|order)/edit/id/(\\d{1,18})/?$"));
    const QRegularExpressionMatch m = editPath.match(path);
    if (m.hasMatch())
        return editPage(m.captured(1), m.captured(2).toLongLong());
    return page(QStringLiteral("Nie znaleziono"), QStringLiteral("<p>Strona nie istnieje.</p>\n"), 404);
}

HttpResponse AdminPanel::editPage(const QString &kind, qint64 id)
{
    // Looks up the named connection without opening it; it is opened here when closed, and a
    // failed open gives a 500 page.
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    if (!db.isOpen() && !db.open())
        return page(QStringLiteral("Błąd"), QStringLiteral("<p>Brak połączenia z bazą danych.</p>\n"), 500);
    QSqlQuery q(db);
    // Binds the values positionally in list order and returns true only when the query runs and
    // has a first row, leaving q on that row for the value reads that follow.
    auto fetch = [&](const QString &sql, const QVariantList &values) {
        q.prepare(sql);
        for (const QVariant &v : values)
            q.addBindValue(v);
        return q.exec() && q.next();
    };
    auto notFound = [&](const QString &what) {
        return page(QStringLiteral("Nie znaleziono"), QStringLiteral("<p>%1 o id %2 nie istnieje.</p>\n").arg(what).arg(id), 404);
    };
    // The form posts back to the same edit path.
    QString body = QStringLiteral("<form method=\"post\" action=\"/backend.php/%1/edit/id/%2\" id=\"edit_form\">\n<table>\n")
                       .arg(kind)
                       .arg(id);

    if (kind == QLatin1String("category")) {
        // The LEFT JOIN keeps top-level categories, whose parent name is then empty; the product
        // count comes from a subquery over the category links.
        if (!fetch(
                QStringLiteral(
                    "SELECT c.*, p.opt_name AS parent_name, (SELECT COUNT(*) FROM st_product_has_category h WHERE h.category_id = c.id) AS products "
                    "FROM st_category c LEFT JOIN st_category p ON p.id = c.parent_id WHERE c.id = ?"),
                {id}))
            return notFound(QStringLiteral("Kategoria"));
        body += row(QStringLiteral("Id"), q.value("id")) + row(QStringLiteral("Nazwa"), q.value("opt_name"))
                + row(QStringLiteral("Kategoria nadrzędna"), q.value("parent_name"))
                + row(QStringLiteral("Opis"), q.value("opt_description"))
                + row(QStringLiteral("Strona główna"), yesNo(q.value("main_page")))
                + row(QStringLiteral("Liczba produktów"), q.value("products"));
        body += QStringLiteral("</table>\n</form>\n");
        // page escapes the title itself, so the raw name is passed.
        return page(QStringLiteral("Edycja kategorii: %1").arg(q.value("opt_name").toString()), body);
    }
    if (kind == QLatin1String("product")) {
        // The LEFT JOINs keep products that lack a producer, availability or tax row; those cells
        // are simply empty.
        if (!fetch(
                QStringLiteral(
                    "SELECT p.*, pr.opt_name AS producer, a.opt_availability_name AS availability, t.vat_name "
                    "FROM st_product p LEFT JOIN st_producer pr ON pr.id = p.producer_id "
                    "LEFT JOIN st_availability a ON a.id = p.availability_id LEFT JOIN st_tax t ON t.id = p.tax_id WHERE p.id = ?"),
                {id}))
            return notFound(QStringLiteral("Produkt"));
        const QString name = q.value("opt_name").toString();
        body +=
            row(QStringLiteral("Id"), q.value("id")) + row(QStringLiteral("Kod"), q.value("code"))
            + row(QStringLiteral("Nazwa"), name) + row(QStringLiteral("Cena netto"), money(q.value("price")))
            + row(QStringLiteral("Cena brutto"), money(q.value("price_brutto"))) + row(QStringLiteral("VAT"), q.value("vat_name"))
            + row(QStringLiteral("Producent"), q.value("producer")) + row(QStringLiteral("Stan magazynowy"), q.value("stock"))
            + row(QStringLiteral("Dostępność"), q.value("availability"))
            + row(QStringLiteral("Aktywny"), yesNo(q.value("active"))) + row(QStringLiteral("Opis"), q.value("opt_description"));
        // Category names are listed with the default link first, then by name, and joined with ",
        // "; a failed query leaves the cell empty.
        QStringList categories;
        QSqlQuery c(db);
        c.prepare(QStringLiteral("SELECT c.opt_name FROM st_product_has_category h JOIN st_category c ON c.id = h.category_id "
                                 "WHERE h.product_id = ? ORDER BY h.is_default DESC, c.opt_name"));
        c.addBindValue(id);
        if (c.exec()) {
            while (c.next())
                categories << c.value(0).toString();
        }
        body += row(QStringLiteral("Kategorie"), categories.join(QStringLiteral(", ")));
        body += QStringLiteral("</table>\n</form>\n");
        return page(QStringLiteral("Edycja produktu: %1").arg(name), body);
    }
    if (kind == QLatin1String("user")) {
        if (!fetch(QStringLiteral("SELECT * FROM sf_guard_user WHERE id = ?"), {id}))
            return notFound(QStringLiteral("Klient"));
        const QString login = q.value("username").toString();
        body += row(QStringLiteral("Id"), q.value("id")) + row(QStringLiteral("Login"), login)
                + row(QStringLiteral("Aktywny"), yesNo(q.value("is_active")))
                + row(QStringLiteral("Potwierdzony"), yesNo(q.value("is_confirm")))
                + row(QStringLiteral("Ostatnie logowanie"), q.value("last_login"));
        body += QStringLiteral(
            "</table>\n<h2>Dane adresowe</h2>\n<table>\n<tr><th>Rodzaj</th><th>Imię i nazwisko</th><th>Firma</th><th>NIP</th><th>Adres</th></tr>\n");
        QSqlQuery p(db);
        p.prepare(QStringLiteral(
            "SELECT * FROM st_user_data WHERE sf_guard_user_id = ? ORDER BY is_billing DESC, is_default DESC, id"));
        p.addBindValue(id);
        if (p.exec()) {
            while (p.next()) {
                // The first arg call fills %1 to %9, which leaves %10 and %11 as the lowest
                // markers, so the second call fills them with code and town. House 12 with flat 3
                // gives "12/3"; with an empty flat the slash is left out.
                body +=
                    QStringLiteral("<tr><td>%1%2</td><td>%3 %4</td><td>%5</td><td>%6</td><td>%7 %8%9, %10 %11</td></tr>\n")
                        .arg(p.value("is_billing").toInt() ? QStringLiteral("Dane bilingowe") : QStringLiteral("Dane dostawy"),
                             p.value("is_default").toInt() ? QStringLiteral(" (domyślne)") : QString(), esc(p.value("name")),
                             esc(p.value("surname")), esc(p.value("company")), esc(p.value("vat_number")), esc(p.value("street")),
                             esc(p.value("house")),
                             p.value("flat").toString().isEmpty() ? QString() : QStringLiteral("/") + esc(p.value("flat")))
                        .arg(esc(p.value("code")), esc(p.value("town")));
            }
        }
        body += QStringLiteral("</table>\n</form>\n");
        return page(QStringLiteral("Edycja klienta: %1").arg(login), body);
    }
    // order
    if (!fetch(
            QStringLiteral(
                "SELECT o.*, s.opt_name AS status, d.name AS delivery, d.cost AS delivery_cost, c.shortcut AS currency, "
                "u.username, b.name AS b_name, b.surname AS b_surname, b.company AS b_company, b.vat_number AS b_vat, "
                "b.street AS b_street, b.house AS b_house, b.code AS b_code, b.town AS b_town "
                "FROM st_order o LEFT JOIN st_order_status s ON s.id = o.order_status_id "
                "LEFT JOIN st_order_delivery d ON d.id = o.order_delivery_id LEFT JOIN st_order_currency c ON c.id = o.order_currency_id "
                "LEFT JOIN sf_guard_user u ON u.id = o.sf_guard_user_id "
                "LEFT JOIN st_order_user_data_billing b ON b.id = o.order_user_data_billing_id WHERE o.id = ?"),
            {id}))
        return notFound(QStringLiteral("Zamówienie"));
    const QString number = q.value("number").toString();
    // A null username from the LEFT JOIN marks an order with no account and shows "(bez
    // rejestracji)". The buyer's name parts are trimmed only at the ends, and the value pairs
    // money's amount with the currency shortcut, e.g. 64 gives "64.00" followed by the shortcut.
    body += row(QStringLiteral("Numer"), number) + row(QStringLiteral("Status"), q.value("status"))
            + row(QStringLiteral("Klient"),
                  q.value("username").isNull() ? QStringLiteral("(bez rejestracji)") : q.value("username").toString())
            + row(QStringLiteral("Zamawiający"),
                  QStringLiteral("%1 %2 %3")
                      .arg(q.value("b_name").toString(), q.value("b_surname").toString(), q.value("b_company").toString())
                      .trimmed())
            + row(QStringLiteral("NIP"), q.value("b_vat"))
            + row(QStringLiteral("Adres"), QStringLiteral("%1 %2, %3 %4")
                                               .arg(q.value("b_street").toString(), q.value("b_house").toString(),
                                                    q.value("b_code").toString(), q.value("b_town").toString()))
            + row(QStringLiteral("Dostawa"), q.value("delivery"))
            + row(QStringLiteral("Koszt dostawy"), money(q.value("delivery_cost")))
            + row(QStringLiteral("Wartość"),
                  QStringLiteral("%1 %2").arg(money(q.value("opt_total_amount")), q.value("currency").toString()))
            + row(QStringLiteral("Zapłacone"), yesNo(q.value("opt_is_payed")))
            + row(QStringLiteral("Opis"), q.value("description")) + row(QStringLiteral("Utworzone"), q.value("created_at"));
    body += QStringLiteral(
        "</table>\n<h2>Produkty</h2>\n<table>\n<tr><th>Kod</th><th>Nazwa</th><th>Ilość</th><th>Cena netto</th><th>VAT</th></tr>\n");
    QSqlQuery l(db);
    // Order lines are listed in id order.
    l.prepare(QStringLiteral("SELECT * FROM st_order_product WHERE order_id = ? ORDER BY id"));
    l.addBindValue(id);
    if (l.exec()) {
        while (l.next())
            body += QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td><td>%4</td><td>%5</td></tr>\n")
                        .arg(esc(l.value("code")), esc(l.value("name")), esc(l.value("quantity")), money(l.value("price")),
                             esc(l.value("vat")));
    }
    body += QStringLiteral("</table>\n</form>\n");
    return page(QStringLiteral("Edycja zamówienia: %1").arg(number), body);
}

} // namespace shopsandbox
